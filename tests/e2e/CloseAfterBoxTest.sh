#!/usr/bin/env bash
# The first close after the start-up box ends the panel. Without a settings file the panel
# opens COM1, which is not there: the box about it comes, Enter dismisses it, the window
# appears, and the close request of a window manager's close button, sent right after the
# window is mapped or half a second later, ends the panel every time, the settings written as
# on any close. On a real display server, since the close comes from outside the program.
#   CloseAfterBoxTest.sh PANEL SEND_WINDOW_CLOSE CAPTION
set -uo pipefail
panel=$1 send_close=$2 caption=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The screen of the run command, on which the pointer rests over the window as it comes.
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    panel=$1 send_close=$2 caption=$3 work=$4
    export QT_QPA_PLATFORM=xcb
    failed=0
    for round in $(seq 16); do
        delay=$(( round % 2 ? 0 : 500 ))
        folder=$work/$round
        mkdir -p "$folder/home"
        cp "$panel" "$folder/kabinvox"
        # The port name is a path on this system: the folder has nothing called COM1.
        (cd "$folder" && HOME=$folder/home XDG_CONFIG_HOME=$folder/home exec ./kabinvox) \
            >"$folder/out" 2>&1 &
        pid=$!
        box=$(timeout 30 xdotool search --sync --onlyvisible --name "^Kabinvox 205\$" | head -n 1)
        if [ -z "$box" ]; then
            echo "FAIL round $round: no box about COM1"; cat "$folder/out"; kill $pid; exit 1
        fi
        xdotool windowfocus --sync "$box" key Return
        if ! "$send_close" "$caption" "$delay"; then
            echo "FAIL round $round: the window did not come after the box"; kill $pid; exit 1
        fi
        ended=0
        for _ in $(seq 200); do
            kill -0 $pid 2>/dev/null || { ended=1; break; }
            sleep 0.05
        done
        if [ $ended -eq 0 ]; then
            echo "FAIL round $round: the first close, $delay ms after the window was mapped, was lost"
            kill $pid; wait $pid; failed=1; continue
        fi
        wait $pid || { echo "FAIL round $round: exit status $?"; cat "$folder/out"; failed=1; }
        grep -q "^PortName=COM1" "$folder/kabinvox.ini" ||
            { echo "FAIL round $round: the settings were not written at the close"; failed=1; }
    done
    exit $failed
' _ "$panel" "$send_close" "$caption" "$work"
