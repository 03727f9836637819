#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all; ends with one table of figures, each
# beside a reference measured in the same run, and the machine it ran on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=build/bench
bin=$build/bench
export QT_QPA_PLATFORM=offscreen

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKABINVOX_BUILD_BENCHMARKS=ON \
    -DKABINVOX_BUILD_UI=ON -DKABINVOX_BUILD_TESTS=OFF -DKABINVOX_SANITIZE= >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
    framer_bench receive_thread_cpu panel_latency panel_cpu panel_show panel_startup ctl_status \
    flood_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.md

echo "== Framer throughput, 255-byte batches"
"$bin/framer_bench" >>"$rows"

echo "== Receive thread alone, 5 s per case, and 200 stops each on a quiet line and mid-stream"
"$bin/receive_thread_cpu" 5 >>"$rows"

echo "== Latency, answer at the pseudo-terminal → window"
"$bin/panel_latency" >>"$rows"

echo "== CPU of the panel process, 10 s per case"
"$bin/panel_cpu" >>"$rows"

echo "== Start-up and peak memory of the panel executable"
"$bin/panel_show" >>"$rows"
"$bin/panel_startup" >>"$rows"

echo "== kabinvox-ctl status, start → exit"
"$bin/ctl_status" >>"$rows"

echo "== Floods far above the line's rate, 30 s each, and the line's own rate, 10 s"
"$bin/flood_bench" >>"$rows"

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
echo
echo "| Measure | Figure | Reference (same run) | Goal | Met |"
echo "|---|---|---|---|---|"
cat "$rows"
echo
echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(nproc) cores; Linux $(uname -r); $("$compiler" --version | head -1);" \
    "Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo '?'); Release build;" \
    "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)."
