#!/usr/bin/env bash
# Builds the panel, kabinvox-sim, kabinvox-ctl and their manual pages, says where kabinvox-ctl
# lies, and runs the panel.
#   scripts/run-panel.sh          the panel connected to the simulated unit (kabinvox-sim),
#                                 with its own settings file, so the saved port stays as it is
#   scripts/run-panel.sh DEVICE   the panel on that serial port, such as /dev/ttyUSB0
#   --record FILE                 (before DEVICE) the panel records its traffic into FILE
#   --replay FILE                 (without DEVICE) the simulated unit plays FILE back
#   --lang en                     (before DEVICE) the English window
#   --help                        this text
# Without a display it runs the panel under a virtual one for a few seconds and saves a
# screenshot, one with the debug view on, on the simulated unit one of the window once the
# unit has fallen silent (the simulator stopped), and one of the port list open over a fixed set of
# ports (the same on every machine); when the panel's window does not come (its message box
# about the port waits instead), it saves a screenshot of the box and ends with an error,
# leaving nothing running. KABINVOX_BUILD names the build folder (build/gcc).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
fail() {
    echo "run-panel.sh: $*" >&2
    exit 1
}

panel_args=()
sim_args=()
while [ $# -ge 1 ]; do
    case $1 in
        -h | --help) usage; exit 0 ;;
        --record | --lang | --replay) [ $# -ge 2 ] || fail "$1 needs a value" ;;&
        --record) panel_args+=(--record "$(realpath -m "$2")"); shift 2 ;;
        --lang)
            # Told before anything is built, as the panel would tell it only in a box.
            case ${2,,} in en | ru) ;; *) fail "--lang wants en or ru, not \"$2\"" ;; esac
            panel_args+=(--lang "$2")
            shift 2
            ;;
        --replay) sim_args+=(--replay "$(realpath "$2")"); shift 2 ;;
        -*) usage >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -le 1 ] || { usage >&2; exit 2; }
# A missing device is told at once, before anything is built or started.
[ $# -eq 0 ] || [ -e "$1" ] || fail "$1: no such serial port"

scripts/install-deps.sh
build=${KABINVOX_BUILD:-build/gcc}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target kabinvox kabinvox-sim kabinvox-ctl kabinvox_package_docs \
    kabinvox-grab kabinvox-port-list -j "$(nproc)"
ctl=$build/tools/ctl/kabinvox-ctl
echo "kabinvox-ctl: $ctl (manual pages: man -l $build/packaging/man/kabinvox-ctl.1," \
    "kabinvox.1, kabinvox-sim.1)"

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
# The simulator may have been stopped for the silent unit's picture.
cleanup() {
    [ -n "$sim_pid" ] || return 0
    kill -CONT "$sim_pid" 2>/dev/null || true
    kill "$sim_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ $# -ge 1 ]; then
    panel=$build/app/kabinvox
    set_port "$panel.ini" "$1"
else
    # The demo runs a copy of the panel in a folder of its own, with a settings file of its own.
    mkdir -p build/demo
    cp "$build/app/kabinvox" build/demo/kabinvox
    panel=build/demo/kabinvox
    coproc SIM { exec "$build/tools/sim/kabinvox-sim" "${sim_args[@]}"; }
    sim_pid=$SIM_PID
    read -r port <&"${SIM[0]}"
    echo "Simulated unit on $port (type it into the panel's port list; from a script:" \
        "$ctl --port $port status)"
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
silent_shot=$PWD/build/kabinvox-window-silent.png
box_shot=$PWD/build/kabinvox-box.png
grab=$build/tools/kabinvox-grab
echo "No display: running the panel under a virtual display for 14 seconds (17 on the simulated unit)."
# After the first picture the Tab key goes from the store button, the first stop, to the
# debug check box, and the space bar ticks it, as an operator would. The panel ends with the
# virtual display's command, however that ends.
status=0
# On the virtual display whatever platform the caller's environment names (a test suite's
# offscreen one draws no window there, and the search for it would wait out its timeout).
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
    export QT_QPA_PLATFORM=xcb
    '$panel' ${panel_args[*]@Q} &
    panel_pid=\$!
    trap 'kill \$panel_pid 2>/dev/null; wait \$panel_pid 2>/dev/null' EXIT
    # The window, or the box about the port that comes in its place (captioned Kabinvox 205).
    window=\$(timeout 30 xdotool search --sync --onlyvisible --name '^(${caption//./[.]}|Kabinvox 205)\$' |
        head -n 1)
    if [ -z \"\$window\" ] || [ \"\$(xdotool getwindowname \$window)\" != '$caption' ]; then
        '$grab' '$box_shot'
        exit 3
    fi
    sleep 12
    '$grab' '$shot'
    xdotool windowfocus --sync \$window key Tab space
    sleep 2
    '$grab' '$debug_shot'
    # The unit falls silent: the window as it shows a silence past a second.
    if [ -n '$sim_pid' ]; then
        xdotool windowfocus --sync \$window key space
        kill -STOP '$sim_pid'
        sleep 3
        '$grab' '$silent_shot'
        kill -CONT '$sim_pid'
    fi" || status=$?
[ "$status" -ne 3 ] || fail "the panel's window did not come: a message box waits instead (the port cannot be opened?); see $box_shot"
[ "$status" -eq 0 ] || fail "the run under the virtual display failed ($status)"
echo "Screenshot of the window: $shot"
echo "Screenshot with the debug view on: $debug_shot"
[ -z "$sim_pid" ] || echo "Screenshot of the silent unit: $silent_shot"

list_shot=$PWD/build/kabinvox-port-list.png
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
    export QT_QPA_PLATFORM=xcb
    '$build/app/kabinvox-port-list' &
    list_pid=\$!
    trap 'kill \$list_pid 2>/dev/null; wait \$list_pid 2>/dev/null' EXIT
    timeout 30 xdotool search --sync --onlyvisible --name '^Kabinvox port list\$' >/dev/null
    # The list opens half a second after its box shows.
    sleep 2
    '$grab' '$list_shot'" || fail "the picture of the port list failed"
echo "Screenshot of the open port list: $list_shot"
