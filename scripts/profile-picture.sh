#!/usr/bin/env bash
# Saves the picture of the box a profile write ends with, docs/profile-result.png: the panel on
# the simulated unit in a conversation (so that the volumes show) under a virtual display,
# driven as an operator would: the "Устройство" group's context menu, "Записать профиль в
# блок…", a profile that differs from the unit in four values, "Записать".
# KABINVOX_BUILD names the build folder (build/gcc).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh xvfb xauth xdotool fonts-liberation2
build=${KABINVOX_BUILD:-build/gcc}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target kabinvox kabinvox-sim kabinvox-grab -- --quiet
caption="Kabinvox v$(sed -n 's/^project(kabinvox VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)"

work=$(mktemp -d /tmp/kabinvox-profile.XXXXXX)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
coproc SIM { exec "$build/tools/sim/kabinvox-sim" --scenario talk; }
sim_pid=$SIM_PID
read -r port <&"${SIM[0]}"
cp "$build/app/kabinvox" "$work/kabinvox"
printf '[Connection]\nPortName=%s\n' "$port" >"$work/kabinvox.ini"
printf '%s\n' '[Profile]' FormatVersion=1 Handsets=DRIVER DriverSpeakerDb=-12 \
    DriverHandsetDb=-10 PassengerSpeakerDb=-20 PassengerHandsetDb=-6 MaxTalkMinutes=5 \
    >"$work/fleet.ini"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    set -euo pipefail
    export QT_QPA_PLATFORM=xcb
    work=$1 grab=$2 caption=$3
    "$work/kabinvox" &
    panel=$!
    trap "kill $panel 2>/dev/null; wait $panel 2>/dev/null" EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${caption//./[.]}\$" | head -n 1)
    # The first polls in, the volumes shown.
    sleep 3
    # The title of the "Устройство" group, where its context menu opens.
    xdotool mousemove --window "$window" --sync 30 342 click 3
    sleep 1
    xdotool key Down Down Down Return
    timeout 30 xdotool search --sync --onlyvisible --name "Записать профиль в блок" >/dev/null
    sleep 1
    xdotool type --delay 20 "$work/fleet.ini"
    xdotool key Return
    # The question of what will change; its default is "Отмена", the one before it "Записать".
    sleep 2
    xdotool key shift+Tab space
    sleep 3
    "$grab" "$4"
' _ "$work" "$root/$build/tools/kabinvox-grab" "$caption" "$root/docs/profile-result.png"
echo "Picture of the profile's result box: docs/profile-result.png"
