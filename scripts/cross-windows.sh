#!/usr/bin/env bash
# Cross-builds protocol/, serial/ and their tests for 64-bit Windows with mingw-w64 and runs
# the tests under wine. The port's own cases talk through COM5 and COM6, which wine maps onto
# the two ends of a pseudo-terminal pair, and through COM12, the first end again.
# Everything it makes, the wine prefix included, stays in build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows

# What the cross build needs; quick and silent when everything is there.
packages=(cmake ninja-build googletest g++-mingw-w64-x86-64-posix socat)
find_wine() { command -v wine || command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true; }
[ -n "$(find_wine)" ] || packages+=(wine64)
scripts/install-deps.sh "${packages[@]}"
wine=$(find_wine)
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")

export WINEPREFIX=$out/wineprefix
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"

socat_pid=
cleanup() {
    [ -z "$socat_pid" ] || kill "$socat_pid" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
}
trap cleanup EXIT
# One server for every wine process of this run, instead of one started per test. Booting
# the prefix first starts its services once: wine processes that start them side by side
# can hang at their exit.
"$wineserver" -p 2>"$out/wineserver.log"
boot=()
[ -f "$WINEPREFIX/system.reg" ] || boot=(-i)
"$wine" wineboot "${boot[@]}" >/dev/null 2>&1

echo "== mingw-w64: configure and build"
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DKABINVOX_WINE="$wine" -DCMAKE_BUILD_TYPE=Debug -DKABINVOX_BUILD_UI=OFF \
    -DKABINVOX_BUILD_TESTS=ON >/dev/null
cmake --build "$out" -j "$(nproc)" --target protocol/all serial/all tools/ctl/all tests/protocol/all tests/serial/all

# The linked COM ports. Without them the port's cases skip themselves.
rm -f "$out/pty-a" "$out/pty-b"
socat pty,raw,echo=0,link="$out/pty-a" pty,raw,echo=0,link="$out/pty-b" 2>"$out/socat.log" &
socat_pid=$!
for _ in $(seq 50); do
    [ -e "$out/pty-a" ] && [ -e "$out/pty-b" ] && break
    sleep 0.1
done
if [ -e "$out/pty-a" ] && [ -e "$out/pty-b" ]; then
    ln -sfn "$out/pty-a" "$WINEPREFIX/dosdevices/com5"
    ln -sfn "$out/pty-b" "$WINEPREFIX/dosdevices/com6"
    ln -sfn "$out/pty-a" "$WINEPREFIX/dosdevices/com12"
    export KABINVOX_TEST_PORT=COM5 KABINVOX_TEST_FAR_PORT=COM6 KABINVOX_TEST_HIGH_PORT=COM12
else
    echo "!! socat made no pseudo-terminal pair (see $out/socat.log):" \
        "the COM port cases are skipped"
fi

# Every case but the passed ones, in full in build/windows/ctest-*.log.
failed=0
for suite in protocol serial; do
    echo "== wine: tests/$suite"
    log=$out/ctest-$suite.log
    status=0
    ctest --test-dir "$out/tests/$suite" -j "$(nproc)" --timeout 120 --output-on-failure \
        >"$log" 2>&1 || status=$?
    grep -v -E '^ *Start |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |^Internal ctest' "$log" || true
    [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
