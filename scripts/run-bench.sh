#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all, then writes docs/benchmarks.md: one table
# of figures, each beside a reference measured in the same run, under a header that names the
# machine, its load and the date. The table is printed too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-deps.sh picocom  # the terminal program beside the panel at the line's rate

build=build/bench
bin=$build/bench
export QT_QPA_PLATFORM=offscreen

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKABINVOX_BUILD_BENCHMARKS=ON \
    -DKABINVOX_BUILD_UI=ON -DKABINVOX_BUILD_TESTS=OFF -DKABINVOX_SANITIZE= >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
    framer_bench receive_thread_cpu panel_latency panel_cpu panel_show panel_startup ctl_status \
    ctl_fleet flood_bench network_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.md
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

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

echo "== kabinvox-ctl against 1, 8 and 32 simulated units at once"
"$bin/ctl_fleet" >>"$rows"

echo "== Floods far above the line's rate, 30 s each, and the line's own rate, 10 s"
"$bin/flood_bench" >>"$rows"

echo "== The network ports through ser2net on loopback beside the pseudo-terminal, 10 s per case"
"$bin/network_bench" >>"$rows"

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
page=docs/benchmarks.md
{
    cat <<'TEXT'
# Benchmarks

Written by `scripts/run-bench.sh`, which builds the benchmarks in Release (`build/bench/`) and
runs them all, about four minutes after the build; do not edit it by hand. Each figure stands
beside a reference measured in the same run: the framer against the line's own rate, the
receive thread's wake-ups on a quiet and on a hung-up line against a line answering at the poll
cycle's rate, the time from Stop until the receive thread is joined against a bare thread's,
the panel's latency from the peer's write to the window against the bare pseudo-terminal's, the
CPU of an open connection against an idle panel, the start-up against an empty Qt program, the
peak memory, `kabinvox-ctl status` against one poll in process, `kabinvox-ctl profile apply`
and `status` against 8 and 32 simulated units at once against one unit (each `kabinvox-sim` on
its own pseudo-terminal, its answers held back as long as a poll's answers take on a
115200-baud line), with the program's peak memory and threads, and `status` again beside four
busy loops, one unit and 32 in turn, and the panel under floods far above the line's rate and
at the line's own rate of malformed lines, beside picocom reading the same stream, and a poll's
round trip and the panel's CPU through ser2net over `tcp://` and `rfc2217://` against the same
unit's pseudo-terminal. Where the panel took less than 20 MB/s of a flood, its receive thread
read no faster. ser2net holds what the line brings for the time of two characters (at least
1 ms, its `chardelay`) before it sends it on, which a network port's round trip includes.

Each benchmark program also has a short run (`--short`, a second or a few), which the test
command makes: a program that fails, crashes or prints no figure fails the tests, and nothing
looks at what the figures of a short run say.

The latency tail depends on how fast the machine wakes an idle core: on a loaded virtual
machine a p99 of a few milliseconds shows now and then, in the receive thread alone as much as
in the panel.

TEXT
    echo "Run of $started on $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
        "$(nproc) cores; Linux $(uname -r); $("$compiler" --version | head -1);" \
        "Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo '?'); Release build." \
        "Load average (1, 5, 15 min) at the start $load_before, at the end" \
        "$(cut -d' ' -f1-3 /proc/loadavg)." | fold -s -w 96 | sed 's/ $//'
    echo
    echo "| Measure | Figure | Reference (same run) | Goal | Met |"
    echo "|---|---|---|---|---|"
    cat "$rows"
} >"$page"
echo
cat "$page"
