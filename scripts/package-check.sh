#!/usr/bin/env bash
# Builds the Debian package with Debian's hardening flags and checks it as a packager would:
# lintian must find no error and no warning, the AppStream metadata and the .desktop entry must
# validate. Then it installs the package into a fresh Debian 12 root with apt (which brings its
# declared dependencies and nothing else) and starts the panel there headless, as a plain user.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps.sh debootstrap lintian appstream desktop-file-utils
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKABINVOX_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package -j "$(nproc)"
(cd build/package && rm -f kabinvox_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/package/kabinvox_*.deb)
echo "Package: $deb"
dpkg-deb -f "$deb" Package Version Depends

# lintian as a plain user, as it wants, on a copy that user can read, started in the copy's
# folder: lintian changes back to the folder it was started in, and that user cannot enter a
# checkout under /root or in a private folder.
checked=$(mktemp -d /tmp/kabinvox-package.XXXXXX)
trap 'rm -rf "$checked"' EXIT
chmod 755 "$checked"
cp "$deb" "$checked/"
echo "lintian:"
(cd "$checked" && runuser -u nobody -- lintian --fail-on error,warning --display-info --pedantic \
    "$(basename "$deb")")

dpkg-deb -x "$deb" "$checked/tree"
appstreamcli validate-tree --no-net "$checked/tree"
for entry in "$checked"/tree/usr/share/applications/*.desktop; do
    report=$(desktop-file-validate --no-hints "$entry") || { echo "$report" >&2; exit 1; }
    if [ -n "$report" ]; then
        echo "$report" >&2
        exit 1
    fi
done
echo "The package passes lintian, its metainfo and .desktop entry validate."

# A clean root, made once and copied for every check so that each starts from nothing.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
base=build/debian12-base
if [ ! -e "$base/.complete" ]; then
    rm -rf "$base"
    debootstrap --variant=minbase bookworm "$base" "${mirror:-http://deb.debian.org/debian}" >/dev/null
    touch "$base/.complete"
fi
root=build/debian12-root
rm -rf "$root"
cp -a "$base" "$root"
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$checked"
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/kabinvox.deb"
chroot "$root" apt-get update -qq
DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y -qq --no-install-recommends \
    /tmp/kabinvox.deb >/dev/null
chroot "$root" useradd -m panel
# The first start shows the open-failure box for COM1 and waits there: still running after
# three seconds is a panel that started, and it must end on the terminate signal (a kill five
# seconds later is a failure, exit 137).
status=0
chroot "$root" su panel -c 'QT_QPA_PLATFORM=offscreen timeout -k 5 3 kabinvox' || status=$?
if [ "$status" -ne 124 ]; then
    echo "The installed panel did not keep running, or did not end on SIGTERM (exit $status)." >&2
    exit 1
fi
# The command-line program runs there too: a port that is not there is its exit status 3.
status=0
chroot "$root" su panel -c 'kabinvox-ctl --port /dev/kabinvox-no-such-port status' || status=$?
if [ "$status" -ne 3 ]; then
    echo "The installed kabinvox-ctl did not run (exit $status)." >&2
    exit 1
fi
echo "The installed panel and kabinvox-ctl started on a fresh Debian 12 root."
