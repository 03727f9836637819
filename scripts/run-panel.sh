#!/usr/bin/env bash
# Builds the panel and runs it. Without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/gcc --target kabinvox -j "$(nproc)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/gcc/app/kabinvox
fi
echo "No display: running the panel under a virtual display (xvfb-run)."
exec xvfb-run -a -s "-screen 0 1280x1024x24" build/gcc/app/kabinvox
