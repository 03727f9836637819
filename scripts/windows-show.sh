#!/usr/bin/env bash
# Shows the Windows panel under wine with Qt's own Windows platform on a virtual display,
# connected to the simulated unit's demo, and saves a picture of it in docs/window-windows.png.
# In the same run it times process start -> window mapped for the Windows panel under wine and
# for the Linux panel (figures to read, not goals). Needs what scripts/cross-windows.sh made.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
deploy=$out/deploy/kabinvox
sim=$root/build/windows-host/tools/sim/kabinvox-sim
[ -x "$deploy/kabinvox.exe" ] && [ -x "$sim" ] && [ -d "$out/locales/ru_RU.UTF-8" ] &&
    [ -d "$out/faces" ] || {
    echo "run scripts/cross-windows.sh first" >&2
    exit 1
}
scripts/install-deps.sh xvfb xauth xdotool
cmake --build build/gcc --target kabinvox kabinvox-grab -- --quiet
find_wine() { command -v wine || command -v wine64 || echo /usr/lib/wine/wine64; }
wine=$(find_wine)

# A prefix of its own with wine's X11 driver; the test prefix has none.
export WINEPREFIX=$out/wineprefix-x11 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
show=$out/show
rm -rf "$show"
cp -r "$deploy" "$show"

xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    set -euo pipefail
    wine=$1 sim=$2 show=$3 root=$4
    "$wine" wineboot -i >/dev/null 2>&1
    # Arial and Courier New, the faces the panel names on Windows.
    cp "$root"/build/windows/faces/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    for n in 1 2 3 4; do
        "$wine" reg add "HKLM\\Software\\Wine\\Ports" /v "COM$n" /d "" /f >/dev/null 2>&1
    done
    "$sim" >"$show/sim.out" 2>/dev/null &
    sim_pid=$!
    for _ in $(seq 50); do [ -s "$show/sim.out" ] && break; sleep 0.1; done
    ln -sfn "$(head -n 1 "$show/sim.out")" "$WINEPREFIX/dosdevices/com9"
    printf "[Connection]\r\nPortName=COM9\r\n[Data]\r\nLeft=0\r\nTop=0\r\n" >"$show/kabinvox.ini"
    ms() { date +%s%3N; }
    start=$(ms)
    # A Russian system, as the technicians have: the window follows its language.
    LOCPATH=$root/build/windows/locales LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
        "$wine" "$show/kabinvox.exe" >/dev/null 2>&1 &
    xdotool search --sync --onlyvisible --name "Kabinvox v" >/dev/null
    windows=$(($(ms) - start))
    sleep 10
    "$root/build/gcc/tools/kabinvox-grab" "$root/docs/window-windows.png"
    "$wine" wineboot --end-session >/dev/null 2>&1 || true
    sleep 2
    kill $sim_pid 2>/dev/null || true
    "$sim" >"$show/sim-linux.out" 2>/dev/null &
    sim_pid=$!
    for _ in $(seq 50); do [ -s "$show/sim-linux.out" ] && break; sleep 0.1; done
    mkdir -p "$show/linux"
    cp "$root/build/gcc/app/kabinvox" "$show/linux/"
    printf "[Connection]\nPortName=%s\n" "$(head -n 1 "$show/sim-linux.out")" >"$show/linux/kabinvox.ini"
    start=$(ms)
    "$show/linux/kabinvox" >/dev/null 2>&1 &
    panel=$!
    xdotool search --sync --onlyvisible --name "Kabinvox v" >/dev/null
    linux=$(($(ms) - start))
    kill $panel $sim_pid 2>/dev/null || true
    "$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
    echo "process start -> window mapped: Windows panel under wine ${windows} ms, Linux panel ${linux} ms"
' _ "$wine" "$sim" "$show" "$root"
echo "Picture of the Windows panel: docs/window-windows.png"
