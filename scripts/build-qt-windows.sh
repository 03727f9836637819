#!/usr/bin/env bash
# Builds QtBase's Core, Gui and Widgets for 64-bit Windows as shared libraries, with the
# windows and offscreen platform plugins, from Debian's own qt6-base source and with Debian's
# mingw-w64 and Qt host tools. Debian ships no Qt for mingw; this is the one the Windows panel
# links and ships.
#
# The result is cached outside the checkout, keyed by the Qt version and this script's flags,
# and reused while it is there. The source and the build tree lie beside it. The prefix is
# printed as the last line of the output.
set -euo pipefail
cd "$(dirname "$0")/.."

qt_version=6.4.2
cache=${KABINVOX_CACHE:-/var/cache/kabinvox}
mingw=x86_64-w64-mingw32
host_cmake=/usr/lib/x86_64-linux-gnu/cmake

# Everything the panel does not use is off, and every library Qt bundles is taken from its
# source: configure would otherwise pick up the host's headers and libraries.
flags=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=$host_cmake
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF
    # The panel's tests click and wait with Qt Test.
    -DFEATURE_testlib=ON
    -DFEATURE_printsupport=OFF
    # Qt 6.4.2's windows platform plugin does not build without OpenGL; "dynamic" loads it
    # only when asked for, and the panel never asks.
    -DINPUT_opengl=dynamic
    -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF
    # The windows plugin of 6.4.2 links DirectWrite 3's font database, which Gui leaves out
    # of its DLL under mingw.
    -DFEATURE_directwrite3=OFF
    # Debian's source lacks the tablet header.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_fontconfig=OFF
    -DFEATURE_glib=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_libb2=OFF
    -DFEATURE_system_textmarkdownreader=OFF
)

# The toolchain: Debian's posix-threads mingw-w64, every find restricted to its sysroot.
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $mingw-gcc-posix)
set(CMAKE_CXX_COMPILER $mingw-g++-posix)
set(CMAKE_RC_COMPILER $mingw-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$mingw)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"

key=$(printf '%s\n' "$qt_version" "${flags[@]}" "$toolchain" | sha256sum | cut -c1-12)
prefix=$cache/qt-$qt_version-mingw-$key
if [ -f "$prefix/.complete" ]; then
    echo "Qt $qt_version for Windows: cached"
    echo "$prefix"
    exit 0
fi

scripts/install-deps.sh cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix qt6-base-dev \
    qt6-base-dev-tools
mkdir -p "$cache"
exec 9>"$cache/qt-build.lock"
flock 9
# Another run may have built it while this one waited.
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
start=$(date +%s)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt_retry() {
    for _ in $(seq 30); do
        "${sudo[@]}" "$@" && return 0
        sleep 10
    done
    return 1
}

# The source: a deb-src entry for the machine's own suite, in a file of ours.
src=$cache/src
dir=$src/qtbase-everywhere-src-$qt_version
if [ ! -f "$dir/.complete" ]; then
    sources=/etc/apt/sources.list.d/kabinvox-src.sources
    if [ ! -f "$sources" ]; then
        debian=/etc/apt/sources.list.d/debian.sources
        uri=$(awk '/^URIs:/ { print $2; exit }' "$debian")
        suite=$(awk '/^Suites:/ { print $2; exit }' "$debian")
        keyring=$(awk '/^Signed-By:/ { print $2; exit }' "$debian")
        printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
            "${uri:-http://deb.debian.org/debian}" "${suite:-bookworm}" \
            "${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}" |
            "${sudo[@]}" tee "$sources" >/dev/null
        apt_retry apt-get update -qq
    fi
    rm -rf "$src"
    mkdir -p "$src"
    # Once more after an update when the source index is missing or old.
    fetch() { (cd "$src" && apt-get source -qq "qt6-base" >"$src/apt-source.log" 2>&1); }
    fetch || { apt_retry apt-get update -qq && fetch; } || {
        cat "$src/apt-source.log" >&2
        exit 1
    }
    unpacked=$(find "$src" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)
    [ -n "$unpacked" ] || {
        echo "apt-get source brought no qt6-base $qt_version" >&2
        exit 1
    }
    mv "$unpacked" "$dir"
    touch "$dir/.complete"
fi

# A build tree left by an interrupted run goes on where it stopped.
build=$cache/build-$key
rm -rf "$prefix"
mkdir -p "$build"
printf '%s' "$toolchain" >"$build/toolchain.cmake"
echo "== Qt $qt_version for Windows: configure (log in $build/configure.log)"
cmake -S "$dir" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${flags[@]}" >"$build/configure.log" 2>&1 || {
    tail -n 40 "$build/configure.log" >&2
    exit 1
}
echo "== Qt $qt_version for Windows: build and install (log in $build/build.log)"
{ cmake --build "$build" -j "$(nproc)" && cmake --install "$build"; } >"$build/build.log" 2>&1 || {
    grep -m 20 -B 2 -A 8 -E 'error|FAILED' "$build/build.log" >&2 || tail -n 40 "$build/build.log" >&2
    exit 1
}
touch "$prefix/.complete"
rm -rf "$build"
echo "Qt $qt_version for Windows built in $(($(date +%s) - start)) s on $(nproc) cores"
echo "$prefix"
