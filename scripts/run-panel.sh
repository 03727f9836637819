#!/usr/bin/env bash
# Builds the panel and runs it.
#   scripts/run-panel.sh          the panel connected to the simulated unit (kabinvox-sim),
#                                 with its own settings file, so the saved port stays as it is
#   scripts/run-panel.sh DEVICE   the panel on that serial port, such as /dev/ttyUSB0
#   --record FILE                 (before DEVICE) the panel records its traffic into FILE
#   --replay FILE                 (without DEVICE) the simulated unit plays FILE back
#   --lang en                     (before DEVICE) the English window
# Without a display it runs the panel under a virtual one for a few seconds and saves a
# screenshot, and one with the debug view on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

panel_args=()
sim_args=()
while [ $# -ge 2 ]; do
    case $1 in
        --record) panel_args+=(--record "$(realpath -m "$2")"); shift 2 ;;
        --lang) panel_args+=(--lang "$2"); shift 2 ;;
        --replay) sim_args+=(--replay "$(realpath "$2")"); shift 2 ;;
        *) break ;;
    esac
done

cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/gcc --target kabinvox kabinvox-sim kabinvox-grab -j "$(nproc)"

# Sets [Connection] PortName in an INI file, leaving everything else in it as it is.
set_port() {
    local file=$1 port=$2
    [ -f "$file" ] || : >"$file"
    awk -v port="$port" '
        BEGIN { done = 0 }
        /^[ \t]*\[/ {
            if (inside && !done) { print "PortName=" port; done = 1 }
            inside = tolower($0) ~ /^[ \t]*\[connection\][ \t]*$/
        }
        inside && tolower($0) ~ /^[ \t]*portname[ \t]*=/ { if (!done) print "PortName=" port; done = 1; next }
        { print }
        END {
            if (!done && inside) print "PortName=" port
            else if (!done) { print "[Connection]"; print "PortName=" port }
        }' "$file" >"$file.new"
    mv "$file.new" "$file"
}

sim_pid=
cleanup() { [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ $# -ge 1 ]; then
    panel=build/gcc/app/kabinvox
    set_port "$panel.ini" "$1"
else
    # The demo runs a copy of the panel in a folder of its own, with a settings file of its own.
    mkdir -p build/demo
    cp build/gcc/app/kabinvox build/demo/kabinvox
    panel=build/demo/kabinvox
    coproc SIM { exec build/gcc/tools/sim/kabinvox-sim "${sim_args[@]}"; }
    sim_pid=$SIM_PID
    read -r port <&"${SIM[0]}"
    echo "Simulated unit on $port"
    set_port "$panel.ini" "$port"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$panel" "${panel_args[@]}"
    exit 0
fi

# The window's caption names the project's version.
caption="Kabinvox v$(sed -n 's/^project(kabinvox VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)"
shot=$PWD/build/kabinvox-window.png
debug_shot=$PWD/build/kabinvox-window-debug.png
echo "No display: running the panel under a virtual display for 14 seconds."
# After the first picture the Tab key goes from the store button, the first stop, to the
# debug check box, and the space bar ticks it, as an operator would.
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
    '$panel' ${panel_args[*]@Q} &
    panel_pid=\$!
    sleep 12
    build/gcc/tools/kabinvox-grab '$shot'
    window=\$(xdotool search --sync --name '$caption' | head -n 1)
    xdotool windowfocus --sync \$window key Tab space
    sleep 2
    build/gcc/tools/kabinvox-grab '$debug_shot'
    kill \$panel_pid
    wait \$panel_pid 2>/dev/null || true"
echo "Screenshot of the window: $shot"
echo "Screenshot with the debug view on: $debug_shot"
