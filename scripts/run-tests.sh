#!/usr/bin/env bash
# Builds and runs every test: the whole suite with g++, a short run of each benchmark program
# among it, again under AddressSanitizer with UndefinedBehaviorSanitizer, the threading tests
# under ThreadSanitizer, the fuzzers for a bounded time with clang, the Windows panel's tests,
# installer and zip under wine, and the Debian package installed on a fresh Debian 12 root.
# Any sanitizer report fails the run. With --quick, only the g++ suite.
set -euo pipefail
[ "$#" -eq 0 ] || [ "$*" = --quick ] || { echo "usage: $0 [--quick]" >&2; exit 2; }
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== g++: the whole suite"
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKABINVOX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc -j "$jobs" --timeout 300
[ "$*" != --quick ] || exit 0

echo "== g++, AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKABINVOX_SANITIZE=address,undefined \
    -DKABINVOX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir build/asan -j "$jobs" --timeout 300

echo "== clang, ThreadSanitizer: the threading tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKABINVOX_SANITIZE=thread -DKABINVOX_BUILD_UI=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build/tsan -L threads -j "$jobs" --timeout 300

echo "== clang, libFuzzer: the fuzzers"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKABINVOX_BUILD_FUZZERS=ON -DKABINVOX_BUILD_UI=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz -L fuzz --timeout 300

echo "== Windows: the whole panel cross-built with mingw-w64, its tests under wine, its installer"
scripts/cross-windows.sh

echo "== the Debian package on a fresh Debian 12 root"
scripts/package-check.sh
