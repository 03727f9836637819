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
"$bin/framer_bench" --benchmark_min_time=0.3 --benchmark_repetitions=5 \
    --benchmark_out="$work/framer.csv" --benchmark_out_format=csv
# The median of the repetitions and their spread, against the line's own maximum: 115200 baud
# at 10 bits a byte.
awk -F, -v line_bps=11520 '
    /^name,/ { for (i = 1; i <= NF; ++i) column[$i] = i; next }
    !column["bytes_per_second"] { next }
    {
        name = $1; gsub(/"/, "", name); mbps = $column["bytes_per_second"] / 1e6
        if (name ~ /_median$/) median[substr(name, 1, length(name) - 7)] = mbps
        else if (name !~ /_(mean|median|stddev|cv)$/) {
            if (!(name in low) || mbps < low[name]) low[name] = mbps
            if (!(name in high) || mbps > high[name]) high[name] = mbps
            ++runs[name]
        }
    }
    END {
        what["BM_FrameAnswers"] = "well-formed answers"; what["BM_FrameNoise"] = "random noise"
        split("BM_FrameAnswers BM_FrameNoise", order, " ")
        for (i = 1; i <= 2; ++i) {
            b = order[i]
            printf "| Framer throughput on %s, median (min–max) of %d | %.0f MB/s (%.0f–%.0f) | the line'"'"'s maximum: 11.52 KB/s (%.0f× headroom) | ≥ 200 MB/s | %s |\n",
                what[b], runs[b], median[b], low[b], high[b], median[b] * 1e6 / line_bps,
                (median[b] >= 200 ? "yes" : "**no**")
        }
    }' "$work/framer.csv" >>"$rows"

echo "== Receive thread alone, 2 s per case"
"$bin/receive_thread_cpu" 2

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
