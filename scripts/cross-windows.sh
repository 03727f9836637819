#!/usr/bin/env bash
# The Windows panel: cross-builds the whole panel and its tests for 64-bit Windows with
# mingw-w64 and the Qt for Windows that scripts/build-qt-windows.sh makes (built once and
# cached), runs the tests under wine, then makes the folder, the installer and the portable
# zip, installs the installer silently under wine and starts the installed panel headless
# against the simulated unit, starts every shipped program from the installed folder and
# from the unpacked zip, and tries the panel and kabinvox-ctl as a Russian technician runs
# them: code page 1251, a Cyrillic account name, the panel in a Cyrillic folder, and the
# installer run as a standard user, for that account alone, and uninstalled again.
#
# The tests talk through COM5 and COM6, which wine maps onto the two ends of a
# pseudo-terminal pair, and through COM12, the first end again; the installed panel through
# COM7, the simulated unit's line. Everything it makes, the wine prefix included, stays in
# build/windows and build/windows-host; the installer lands in build/windows/package.
set -euo pipefail
cd "$(dirname "$0")/.."
# Nothing from the terminal this may run in: wine gives a program whose input is a terminal a
# console, and a console changes what kabinvox-ctl writes to a pipe; script would size its
# consoles as that terminal, where more waits for a key at each page's end. The consoles the
# checks want, script makes.
exec </dev/null
root=$PWD
out=$root/build/windows
host=$root/build/windows-host
mkdir -p "$out"

# What the cross build needs; quick and silent when everything is there.
packages=(cmake ninja-build g++ googletest g++-mingw-w64-x86-64-posix socat qt6-translations-l10n
    librsvg2-bin icoutils nsis locales unzip jq bsdutils fonts-liberation2 python3-fonttools
    ser2net)
find_wine() { command -v wine || command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true; }
[ -n "$(find_wine)" ] || packages+=(wine64)
scripts/install-deps.sh "${packages[@]}"
wine=$(find_wine)
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")

echo "== Qt for Windows"
qt=$(scripts/build-qt-windows.sh | tail -n 1)
echo "$qt"

echo "== the simulated unit, built for this machine"
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKABINVOX_BUILD_UI=OFF \
    -DKABINVOX_BUILD_TESTS=OFF >/dev/null
cmake --build "$host" --target kabinvox-sim -- --quiet
sim=$host/tools/sim/kabinvox-sim

export WINEPREFIX=$out/wineprefix
export WINEDEBUG=-all
# No menu builder: it would turn every shortcut the installer makes into .desktop and .menu files
# in this machine's home folder.
export WINEDLLOVERRIDES=winemenubuilder.exe=d
mkdir -p "$WINEPREFIX"
# The programs of this run start through the wrapper the tests run under, which starts once
# more a program wine ended before it began; those starts are listed at the end. wineboot and
# reg start wine's services, which would hold the wrapper's pipe: they start as they are.
export KABINVOX_WINE_RESTARTS=$out/wine-restarts.log
rm -f "$KABINVOX_WINE_RESTARTS"
run_wine() { "$root/cmake/run-under-wine.sh" "$wine" "$@"; }

# The Russian technician's prefix, made in its own locale and under its own account name.
ru_prefix=$out/wineprefix-ru
locales=$out/locales
ru_wine() {
    WINEPREFIX=$ru_prefix LOCPATH=$locales LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 USER=Иван \
        LOGNAME=Иван WINEPATH= "$@"
}

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$wineserver" -k 2>/dev/null || true
    [ ! -d "$ru_prefix" ] || ru_wine "$wineserver" -k 2>/dev/null || true
    [ ! -s "$KABINVOX_WINE_RESTARTS" ] || cat "$KABINVOX_WINE_RESTARTS"
}
trap cleanup EXIT
# One server for every wine process of this run, instead of one started per test. Booting
# the prefix first starts its services once: wine processes that start them side by side
# can hang at their exit.
# Starts the prefix's server and boots the prefix, making it first if it is not there; the
# command given (with its environment) runs each wine program.
boot_prefix() {
    mkdir -p "$("$@" printenv WINEPREFIX)"
    "$@" "$wineserver" -p 2>>"$out/wineserver.log"
    if [ ! -f "$("$@" printenv WINEPREFIX)/system.reg" ]; then
        "$@" "$wine" wineboot -i >/dev/null 2>&1
        # wine maps COM1 to COM4 onto the machine's /dev/ttyS0 to /dev/ttyS3: none of them
        # is a unit, and the first may be this machine's console.
        for n in 1 2 3 4; do
            "$@" "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /d '' /f >/dev/null 2>&1
        done
        # No display: every window lives on wine's null display driver. The tests draw theirs
        # on Qt's offscreen or minimal platform; the installed panel takes its own default,
        # Qt's windows platform, as wine hands a program no QT_ variable.
        "$@" "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
        # The first boot leaves a second services.exe running, and with it every start of
        # RpcSs (each Qt program's OLE start) waits out wine's ten-second timeout: a server
        # started anew on the finished prefix runs one set of services.
        "$@" "$wineserver" -k
        "$@" "$wineserver" -w
        "$@" "$wineserver" -p 2>>"$out/wineserver.log"
    fi
    "$@" "$wine" wineboot >/dev/null 2>&1
}
: >"$out/wineserver.log"
: >"$out/end-session.log"
boot_prefix env
# The faces the panel names on Windows, which wine lacks: the Liberation faces of their
# metrics under the names Arial and Courier New, which the look tests check the window gets.
scripts/windows-faces.py "$out/faces"
cp "$out"/faces/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

# The Qt DLLs and the toolchain's runtime DLLs, for the programs run from the build folder.
windows_path() { echo "Z:${1//\//\\}"; }
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="$(windows_path "$qt/bin");$(windows_path "$runtime");$(windows_path "$pthread")"
export WINEPATH

echo "== mingw-w64: configure and build"
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DKABINVOX_WINE="$wine" -DKABINVOX_QT_PREFIX="$qt" -DCMAKE_BUILD_TYPE=Release \
    -DKABINVOX_BUILD_UI=ON -DKABINVOX_BUILD_TESTS=ON >/dev/null
cmake --build "$out" -j "$(nproc)"

# A pseudo-terminal pair, its ends at the given links; the pid in $pair_pid.
pty_pair() {
    local a=$1 b=$2 log=$3
    shift 3
    rm -f "$a" "$b"
    # Its notices too, so that the log says when and why a pair ended. Without nonblock, socat
    # waits in its write to an end whose input is full (a test that stopped reading, or wrote
    # to an end none reads) and carries nothing the other way meanwhile: the link goes dead.
    local end=pty,raw,echo=0,nonblock
    socat -d -d "$@" "$end,link=$a" "$end,link=$b" 2>"$log" &
    pair_pid=$!
    pids+=("$pair_pid")
    for _ in $(seq 600); do
        [ -e "$a" ] && [ -e "$b" ] && return 0
        kill -0 "$pair_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "!! socat made no pseudo-terminal pair at $a (see $log)" >&2
    return 1
}

# The still simulated unit on a pseudo-terminal of its own, linked as the COM port; its path in
# $out/NAME-sim.out.
sim_at_port() {
    local name=$1 port=$2
    shift 2
    "$sim" --still "$@" >"$out/$name-sim.out" 2>"$out/$name-sim.log" &
    local sim_pid=$!
    pids+=("$sim_pid")
    # Its first whole line names the pseudo-terminal; a loaded machine can take long to start it.
    local path=
    for _ in $(seq 1200); do
        if [ "$(wc -l <"$out/$name-sim.out")" -ge 1 ]; then
            path=$(head -n 1 "$out/$name-sim.out")
            break
        fi
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$path" ]; then
        echo "!! the simulated unit for $port named no pseudo-terminal: it ended, or two" \
            "minutes passed (see $out/$name-sim.log)" >&2
        return 1
    fi
    ln -sfn "$path" "$WINEPREFIX/dosdevices/$port"
}

# The linked COM ports of the tests, and no other.
find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*' -type l -delete
pty_pair "$out/pty-a" "$out/pty-b" "$out/socat.log"
tests_pair=$pair_pid
ln -sfn "$out/pty-a" "$WINEPREFIX/dosdevices/com5"
ln -sfn "$out/pty-b" "$WINEPREFIX/dosdevices/com6"
ln -sfn "$out/pty-a" "$WINEPREFIX/dosdevices/com12"
export KABINVOX_TEST_PORT=COM5 KABINVOX_TEST_FAR_PORT=COM6 KABINVOX_TEST_HIGH_PORT=COM12

# Every case but the passed ones, in full in build/windows/ctest.log.
failed=0
echo "== wine: the tests"
status=0
# wine's own errors are kept, so that a case wine could not start says why.
WINEDEBUG=fixme-all ctest --test-dir "$out" -j "$(nproc)" --timeout 120 --output-on-failure \
    >"$out/ctest.log" 2>&1 || status=$?
grep -v -E '^ *Start |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed |^Internal ctest' "$out/ctest.log" || true
[ "$status" -eq 0 ] || failed=1
kill -0 "$tests_pair" 2>/dev/null || {
    echo "!! the COM5/COM6 pair ended during the tests (see $out/socat.log)"
    failed=1
}

echo "== wine: the far end closing mid-session"
# The simulated unit on a pseudo-terminal of its own, which it closes after thirty seconds:
# time for wine to start the case and connect first, also on a slow, loaded machine.
if sim_at_port hangup com8 --hangup-after 30; then
    KABINVOX_TEST_HANGUP_PORT=COM8 run_wine "$out/tests/app/panel_test.exe" \
        --gtest_filter='*TheFarEndClosing*' >"$out/hangup.log" 2>&1 || {
        cat "$out/hangup.log"
        failed=1
    }
    grep -E 'OK \]|FAILED|SKIPPED' "$out/hangup.log" | tr -d '\r' || true
else
    failed=1
fi

echo "== Windows: the folder, the installer and the portable zip"
rm -rf "$out/deploy" "$out/package"
cmake --install "$out" --prefix "$out/deploy/kabinvox" --strip >/dev/null
(cd "$out" && cpack -G "NSIS;ZIP" -B "$out/package" >"$out/cpack.log" 2>&1) || {
    cat "$out/cpack.log"
    exit 1
}
installer=$(ls "$out"/package/kabinvox-*-win64.exe)
zip=$(ls "$out"/package/kabinvox-*-win64.zip)
ls -l "$installer" "$zip" "$out/deploy/kabinvox/kabinvox.exe" | awk '{ print $5, $9 }'
# Sharp at 150 %: the installer's own manifest declares per-monitor DPI awareness.
wrestool -x --raw --type=24 "$installer" | grep -a PerMonitorV2 >/dev/null || {
    echo "!! the installer's manifest declares no DPI awareness"
    failed=1
}

# A registry value as reg prints it, from the prefix the command given (with its environment)
# runs wine in; reg writes to a pipe in the OEM code page, 866 in the Russian prefix, which
# leaves the English prefix's ASCII as it is.
reg_value() {
    local key=$1 name=$2
    shift 2
    "$@" "$wine" reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' | iconv -f CP866 -t UTF-8 |
        sed -n "s/^ *$name  *REG_[A-Z_]*  *//p"
}
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kabinvox 205'
machine_environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
# Each line of a file for Notepad ends in CR LF.
crlf() { [ -s "$1" ] && ! grep -q -v $'\r$' "$1"; }

echo "== wine: the installer, silently, and the installed panel against the simulated unit"
installed="$WINEPREFIX/drive_c/Program Files/Kabinvox"
# What an earlier run of this command installed goes first, so that the uninstall's check sees
# this installer's files alone.
rm -rf "$installed" "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kabinvox"*
"$wine" reg delete "HKLM\\$uninstall_key" /f >/dev/null 2>&1 || true
run_wine "$out/tools/path/kabinvox-path.exe" remove machine 'C:\Program Files\Kabinvox'
machine_path=$(reg_value "$machine_environment" Path env)
# In English, whatever this machine's language: wine runs every installer as an administrator,
# and an administrator's install is for every user.
LANG=C.UTF-8 LC_ALL=C.UTF-8 run_wine "$installer" /S
for file in kabinvox.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll qtbase_ru.qm Uninstall.exe LICENSE.txt \
    THIRD-PARTY.txt LGPL-3.txt; do
    [ -f "$installed/$file" ] || { echo "!! the installer left out $file"; failed=1; }
done
if grep -q '^; An example of the panel' "$installed/kabinvox.example.ini" &&
    crlf "$installed/kabinvox.example.ini" && [ ! -e "$installed/kabinvox.example.en.ini" ]; then
    echo "the English install's kabinvox.example.ini: English, its lines ending in CR LF"
else
    echo "!! the English install's kabinvox.example.ini is not English or not CR LF"
    failed=1
fi
# The simulated unit behind a pair whose traffic socat writes down: what the panel sent and
# what the unit answered.
pty_pair "$out/pty-panel" "$out/pty-unit" "$out/traffic.log" -v
"$sim" --still "$out/pty-unit" 2>"$out/sim.log" &
pids+=($!)
ln -sfn "$out/pty-panel" "$WINEPREFIX/dosdevices/com7"
# An installed panel keeps its settings in the per-user file, never under Program Files.
settings="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Local/kabinvox/kabinvox.ini"
mkdir -p "$(dirname "$settings")"
rm -f "$installed/kabinvox.ini"
printf '[Connection]\r\nPortName=COM7\r\n' >"$settings"
WINEPATH= run_wine "C:\\Program Files\\Kabinvox\\kabinvox.exe" \
    >"$out/installed-panel.log" 2>&1 &
panel_pid=$!
panel_log=$out/installed-panel.log
pids+=("$panel_pid")
# Whether the traffic log shows the text, from the given line of the log on. No grep -q after a
# pipe here or below: it ends at the first match, and under pipefail the writer's broken pipe
# then fails the check.
seen() { tail -n "+${2:-1}" "$out/traffic.log" | grep -F "$1" >/dev/null; }
# Waits for the panel's first poll after that line, then for a reply to it.
wait_for_polls() {
    for _ in $(seq 300); do
        seen 'rs> 0000:' "$1" && break
        sleep 0.1
    done
    seen 'rs> 0004:' "$1" && seen 'rs> 0000:' "$1"
}
# Ends the prefix's desktop session, as a logout does, and waits for the panel (started in
# $panel_pid, its output in $panel_log) to end: wine lets a second program open a COM port the
# panel still holds, and the two then take each other's input. False, saying what it saw, if
# the panel did not end by itself with status 0 within two minutes. wineboot's trace, in
# end-session.log, tells whom it asked: on a starved machine wine's desktop process can fail to
# start for wineboot, which then asks no window at all and returns; the panel never heard of
# the session's end, and the session is ended once more.
end_session() {
    local log=$out/end-session.log try from status asked started
    for try in 1 2; do
        from=$(($(wc -l <"$log") + 1))
        started=$SECONDS
        status=0
        "$@" env WINEDEBUG=+wineboot timeout 120 "$wine" wineboot --end-session >/dev/null \
            2>>"$log" || status=$?
        if [ "$status" -eq 124 ]; then
            echo "!! wineboot --end-session waited two minutes for the panel's windows to answer" \
                "the session's end (see $log)"
            return 1
        fi
        asked=$(tail -n "+$from" "$log" | grep -c 'received response') || true
        if [ "$asked" -eq 0 ] && [ "$try" -eq 1 ] && kill -0 "$panel_pid" 2>/dev/null; then
            echo "wine's wineboot asked no window at the session's end:" \
                "$(tail -n "+$from" "$log" | grep -o 'nodrv_CreateWindow.*' | tail -n 1 | tr -d '\r')"
            echo "ending the session once more"
            continue
        fi
        for _ in $(seq 1200); do
            kill -0 "$panel_pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$panel_pid" 2>/dev/null; then
            echo "!! the panel did not end within two minutes of the session's end; wineboot had" \
                "$asked answers from windows (see $log)"
            grep -F 'once more' "$panel_log" | tail -n 1 || true
            return 1
        fi
        if tail -n "+$from" "$log" | grep -q 'terminating process'; then
            echo "!! wineboot ended the panel from outside after it had answered the session's end" \
                "(see $log)"
            return 1
        fi
        status=0
        wait "$panel_pid" || status=$?
        # A fault of the program's own is a Windows exception, whose code ends its status; a
        # Unix signal is wine's, as it takes a process down under load once the process has
        # ended itself (its threads stopped while the last one leaves): what the panel did
        # before is checked next.
        if [ "$status" -gt 128 ]; then
            echo "the panel's process ended $((SECONDS - started)) s after the session's end" \
                "began, wineboot ending nothing, by signal $((status - 128)): wine's teardown"
            return 0
        fi
        if [ "$status" -ne 0 ]; then
            echo "!! the panel ended with status $status at the session's end, not 0"
            return 1
        fi
        echo "the panel ended by itself $((SECONDS - started)) s after the session's end began"
        return 0
    done
}
if wait_for_polls 1; then
    echo "the installed panel connected and polls the simulated unit"
else
    echo "!! the installed panel never polled the simulated unit (see $out/traffic.log)"
    failed=1
fi
# The end of the desktop session: the panel ends as its close button does.
end_session env || failed=1
if seen 'ws 0005 0001' && grep -q 'PortName=COM7' "$settings" && grep -q '^Left=' "$settings" &&
    [ ! -e "$installed/kabinvox.ini" ]; then
    echo "at the session's end it sent its last line and wrote $settings"
else
    echo "!! at the session's end the installed panel sent no last line or wrote no settings," \
        "or wrote them beside itself"
    failed=1
fi

echo "== wine: every shipped program, from the installed folder and from the unpacked zip"
rm -rf "$out/unzipped"
unzip -q "$zip" -d "$out/unzipped"
# One folder, named as the installed one.
unzipped=$out/unzipped/Kabinvox
[ "$(ls "$out/unzipped")" = Kabinvox ] || { echo "!! the zip holds more than Kabinvox\\"; failed=1; }
version=$(sed -n 's/^project(kabinvox VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The version resource's fixed numbers (2.06: 2,6,0,0) as the bytes after its signature.
IFS=. read -r major minor <<<"$version"
le16() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
fixed_version="bd04effe00000100$(le16 $((10#$minor)))$(le16 $((10#$major)))"
# A program's manifest and its version, in numbers and in the Russian and the English text.
check_resources() {
    wrestool -l "$1" | grep -- '--type=24 --name=1 ' >/dev/null &&
        wrestool -x --raw --type=16 "$1" | od -An -tx1 -v | tr -d ' \n' |
        grep "$fixed_version" >/dev/null &&
        [ "$(wrestool -x --raw --type=16 "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -d '\000' |
            grep -a -o "FileVersion[^0-9]*$version" | wc -l)" -eq 2 ]
}
# Each program with what it must do there, with no DLL from outside its folder.
check_program() {
    local exe=$1 name
    name=$(basename "$exe")
    check_resources "$exe" || {
        echo "!! $name has no manifest or no version resource of $version in both languages"
        return 1
    }
    case $name in
    kabinvox.exe)
        WINEPATH= run_wine "$exe" --version 2>&1 | tr -d '\r' |
            grep -x "kabinvox $version" >/dev/null ;;
    kabinvox-ctl.exe)
        WINEPATH= run_wine "$exe" --help 2>&1 | grep '^Usage: kabinvox-ctl' >/dev/null &&
            WINEPATH= run_wine "$exe" --version | tr -d '\r' |
            grep -x "kabinvox-ctl $version" >/dev/null &&
            WINEPATH= run_wine "$exe" --port COM10 status --json | jq -e '.mode == 0' >/dev/null ;;
    *)
        echo "!! no check for the shipped $name"
        return 1 ;;
    esac
}
# kabinvox-ctl's unit on a pseudo-terminal of its own at COM10, away from the one the panel
# has just hung up.
sim_at_port ctl com10
for folder in "$installed" "$unzipped"; do
    for exe in "$folder"/*.exe "$folder"/*/*.exe; do
        [ -e "$exe" ] && [ "$(basename "$exe")" != Uninstall.exe ] || continue
        if check_program "$exe"; then
            echo "started ${exe#"$out/"}"
        else
            echo "!! ${exe#"$out/"} did not do what it must"
            failed=1
        fi
    done
done

echo "== wine: kabinvox-ctl without --port: KABINVOX_PORT, else the port the panel saved"
# Whether kabinvox-ctl from the folder, with the environment given, read the unit at COM10; the
# files name COM99, where nothing is, wherever they must not be the one taken.
ctl_default() {
    local folder=$1
    shift
    env -u KABINVOX_PORT "$@" WINEPATH= "$root/cmake/run-under-wine.sh" "$wine" \
        "$folder/kabinvox-ctl.exe" status --json 2>>"$out/ctl-default.log" |
        jq -e '.mode == 0' >/dev/null
}
: >"$out/ctl-default.log"
printf '[Connection]\r\nPortName=COM99\r\n' >"$settings"
ctl_default "$installed" KABINVOX_PORT=COM10 || {
    echo "!! KABINVOX_PORT did not win over the panel's saved port"
    failed=1
}
printf '[Connection]\r\nPortName=COM10\r\n' >"$settings"
ctl_default "$installed" || {
    echo "!! the installed kabinvox-ctl did not take the port saved in $settings"
    failed=1
}
# A portable panel's file beside the program comes before the per-user one.
printf '[Connection]\r\nPortName=COM10\r\n' >"$unzipped/kabinvox.ini"
printf '[Connection]\r\nPortName=COM99\r\n' >"$settings"
ctl_default "$unzipped" || {
    echo "!! the portable kabinvox-ctl did not take the port saved beside it"
    failed=1
}
rm -f "$unzipped/kabinvox.ini" "$settings"
# Straight under wine: the wrapper would start again a program that fails without output.
none_status=0
env -u KABINVOX_PORT WINEPATH= "$wine" "$installed/kabinvox-ctl.exe" status \
    2>"$out/ctl-none.log" >/dev/null || none_status=$?
if [ "$none_status" -eq 2 ] && grep -q 'KABINVOX_PORT' "$out/ctl-none.log"; then
    echo "KABINVOX_PORT won, then the port saved per user or beside a portable panel; without" \
        "either, exit 2: $(head -n 1 "$out/ctl-none.log" | tr -d '\r')"
else
    echo "!! without a port anywhere kabinvox-ctl gave $none_status: $(cat "$out/ctl-none.log")"
    failed=1
fi

echo "== wine: kabinvox-ctl through the network ports, to this machine's ser2net and --listen"
# Winsock under wine over this machine's loopback: the simulated unit served raw by its own
# --listen, and on a pseudo-terminal behind ser2net, raw and with RFC 2217.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# Made here: the unit's own redirection may come after the first look at a loaded machine.
: >"$out/listen-sim.out"
"$sim" --still --listen tcp://127.0.0.1:0 >"$out/listen-sim.out" 2>"$out/listen-sim.log" &
pids+=("$!")
listen=
for _ in $(seq 600); do
    listen=$(head -n 1 "$out/listen-sim.out")
    [ -z "$listen" ] || break
    sleep 0.1
done
raw_port=$(free_port)
telnet_port=$(free_port)
net_ports=()
if [ -n "$listen" ] && sim_at_port net com11; then
    cat >"$out/ser2net.yaml" <<EOF2
connection: &raw
    accepter: tcp,127.0.0.1,$raw_port
    connector: serialdev,$(readlink "$WINEPREFIX/dosdevices/com11"),115200n81,local
connection: &rfc2217
    accepter: telnet(rfc2217),tcp,127.0.0.1,$telnet_port
    connector: serialdev,$(readlink "$WINEPREFIX/dosdevices/com11"),115200n81,local
EOF2
    ser2net -n -u -c "$out/ser2net.yaml" -P "$out/ser2net.pid" >"$out/ser2net.log" 2>&1 &
    pids+=("$!")
    for _ in $(seq 100); do
        ss -ltn | grep -q ":$telnet_port " && ss -ltn | grep -q ":$raw_port " && break
        sleep 0.1
    done
    net_ports=("$listen" "tcp://127.0.0.1:$raw_port" "rfc2217://127.0.0.1:$telnet_port")
else
    echo "!! no simulated unit for the network ports (see $out/listen-sim.log, $out/net-sim.log)"
    failed=1
fi
for port in "${net_ports[@]}"; do
    if WINEPATH= run_wine "$installed/kabinvox-ctl.exe" --port "$port" status --json |
        jq -e '.mode == 0' >/dev/null; then
        echo "kabinvox-ctl.exe read the unit through $port"
    else
        echo "!! kabinvox-ctl.exe did not read the unit through $port (see $out/ser2net.log)"
        failed=1
    fi
done
refused_status=0
# Straight under wine: the wrapper would start again a program that fails without output.
WINEPATH= "$wine" "$installed/kabinvox-ctl.exe" --port "tcp://127.0.0.1:$(free_port)" status \
    2>"$out/refused.log" || refused_status=$?
refused=$(cat "$out/refused.log")
if [ "$refused_status" -eq 3 ] && grep -q 'refused the connection' <<<"$refused"; then
    echo "a port nobody listens on is refused: $(tr -d '\r' <<<"$refused")"
else
    echo "!! a refused network port gave $refused_status: $refused"
    failed=1
fi

echo "== wine: the installer's entry in Apps and features, its shortcuts, PATH, a second" \
    "install, the uninstall"
entry=$("$wine" reg query "HKLM\\$uninstall_key" | tr -d '\r')
size=$(awk '$1 == "EstimatedSize" { print $3 }' <<<"$entry")
if grep -q -E "DisplayVersion +REG_SZ +$version\$" <<<"$entry" &&
    grep -q -E 'Publisher +REG_SZ +Kabinvox$' <<<"$entry" && [ "$((size))" -gt 10000 ] &&
    grep -q -F 'C:\Program Files\Kabinvox\Uninstall.exe' <<<"$entry"; then
    echo "Apps and features: version $version, publisher Kabinvox, $((size)) KB, for every user"
else
    echo "!! the installer's Apps and features entry lacks its version, publisher, size or folder:"
    echo "$entry"
    failed=1
fi
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kabinvox 205"
for shortcut in 'Kabinvox 205' 'Kabinvox 205 command line' 'Uninstall Kabinvox 205'; do
    [ -f "$menu/$shortcut.lnk" ] || { echo "!! no Start-menu shortcut \"$shortcut\""; failed=1; }
done
# A new console finds kabinvox-ctl on the machine's PATH, whatever folder it starts in; an
# empty first entry, which an empty WINEPATH makes, would end wine's search there.
if [ "$(reg_value "$machine_environment" Path env)" = "$machine_path;C:\\Program Files\\Kabinvox" ] &&
    env -u WINEPATH "$wine" cmd /c 'cd /d C:\users & kabinvox-ctl --version' | tr -d '\r' |
    grep -x "kabinvox-ctl $version" >/dev/null; then
    echo "the machine's PATH has the folder at its end: a new console finds kabinvox-ctl"
else
    echo "!! a new console does not find kabinvox-ctl on the machine's PATH:"
    reg_value "$machine_environment" Path env
    failed=1
fi
# A second install of the same kind uninstalls the first, whose entry goes with it.
"$wine" reg add "HKLM\\$uninstall_key" /v Earlier /d 1 /f >/dev/null 2>&1
LANG=C.UTF-8 LC_ALL=C.UTF-8 run_wine "$installer" /S
if [ -f "$installed/kabinvox.exe" ] && [ -z "$(reg_value "HKLM\\$uninstall_key" Earlier env)" ] &&
    [ "$(reg_value "$machine_environment" Path env)" = "$machine_path;C:\\Program Files\\Kabinvox" ]
then
    echo "a second install for every user replaced the first"
else
    echo "!! a second install for every user did not find the first"
    failed=1
fi
run_wine "$installed/Uninstall.exe" /S
# The uninstaller runs on from a copy of itself and removes the folder when it is done.
for _ in $(seq 300); do
    [ -e "$installed" ] || break
    sleep 0.1
done
if [ ! -e "$installed" ] && [ ! -e "$menu" ] &&
    ! "$wine" reg query "HKLM\\$uninstall_key" >/dev/null 2>&1 &&
    ! "$wine" reg query 'HKLM\Software\Kabinvox' >/dev/null 2>&1 &&
    [ "$(reg_value "$machine_environment" Path env)" = "$machine_path" ]; then
    echo "the uninstall left no folder, shortcut, key or PATH entry (the per-user settings stay)"
else
    echo "!! the uninstall left something behind:"
    ls -R "$installed" "$menu" 2>&1 | head -n 10 || true
    "$wine" reg query 'HKLM\Software\Kabinvox' 2>&1 | tr -d '\r' || true
    reg_value "$machine_environment" Path env
    failed=1
fi

echo "== wine: a Russian technician's laptop: code page 1251, the account Иван, the panel" \
    "in C:\\Пульт Кабинвокс"
# wine takes its code pages from this machine's locale, built here if the system has none.
[ -d "$locales/ru_RU.UTF-8" ] || {
    mkdir -p "$locales"
    localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8"
}
boot_prefix ru_wine
acp=$(ru_wine "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP |
    tr -d '\r' | awk '$1 == "ACP" { print $3 }')
[ "$acp" = 1251 ] || { echo "!! the prefix's ANSI code page is $acp, not 1251"; failed=1; }
find "$ru_prefix/dosdevices" -maxdepth 1 -name 'com*' -type l -delete
ln -sfn "$out/pty-panel" "$ru_prefix/dosdevices/com7"
ln -sfn "$(readlink "$WINEPREFIX/dosdevices/com10")" "$ru_prefix/dosdevices/com10"
folder="$ru_prefix/drive_c/Пульт Кабинвокс"
rm -rf "$folder" "$ru_prefix/drive_c/users/Иван/AppData/Local/kabinvox"
cp -r "$unzipped" "$folder"
beside="$folder/kabinvox.ini"
per_user="$ru_prefix/drive_c/users/Иван/AppData/Local/kabinvox/kabinvox.ini"
# Starts the panel from the folder and ends its session once it polls; false if it never did.
run_ru_panel() {
    local from
    from=$(($(wc -l <"$out/traffic.log") + 1))
    ru_wine "$root/cmake/run-under-wine.sh" "$wine" \
        "C:\\Пульт Кабинвокс\\kabinvox.exe" "$@" >>"$out/ru-panel.log" 2>&1 &
    panel_pid=$!
    panel_log=$out/ru-panel.log
    pids+=("$panel_pid")
    local polled=0
    wait_for_polls "$from" || polled=1
    end_session ru_wine || polled=1
    return "$polled"
}
# 1. The folder can be written: the file beside the executable is read and written back in
# place, byte for byte but for the keys the panel owns; the recording lands under its name.
printf '; mine\r\n[Connection]\r\nPortName=COM7\r\n[Data]\r\nLeft=100\r\nTop=50\r\n[Mine]\r\nA=b\r\n' \
    >"$beside"
expected=$(printf '; mine\r\n[Connection]\r\nPortName=COM7\r\nBaudRate=115200\r\n[Data]\r\nLeft=100\r\nTop=50\r\n[Mine]\r\nA=b\r\n' | od -c)
if run_ru_panel --record 'C:\Пульт Кабинвокс\запись.txt' && [ "$(od -c <"$beside")" = "$expected" ] &&
    [ ! -e "$per_user" ] && head -n 1 "$folder/запись.txt" 2>/dev/null | grep -q '^# kabinvox traffic'; then
    echo "the panel in the Cyrillic folder kept its settings beside itself and recorded to запись.txt"
else
    echo "!! the panel in the Cyrillic folder lost its settings or its recording:"
    od -c "$beside" | head -n 20 || true
    ls "$folder" "$(dirname "$per_user")" 2>&1 || true
    failed=1
fi
# 2. The file beside it read-only: written to the per-user file under the Cyrillic profile.
chmod a-w "$beside"
if run_ru_panel && [ "$(od -c <"$beside")" = "$expected" ] && grep -q 'PortName=COM7' "$per_user" &&
    grep -q '^\[Mine\]' "$per_user"; then
    echo "with the file beside it read-only, the panel wrote $per_user"
else
    echo "!! with the file beside it read-only, the panel wrote no per-user file"
    failed=1
fi
# 3. The next start reads the per-user file, not the one beside (which names a missing port).
chmod u+w "$beside"
printf '[Connection]\r\nPortName=COM9\r\n' >"$beside"
chmod a-w "$beside"
if run_ru_panel; then
    echo "the next start read the per-user file and polled on its COM7"
else
    echo "!! the next start did not read the per-user file (see $out/ru-panel.log)"
    failed=1
fi
chmod u+w "$beside"

echo "== wine: kabinvox-ctl's Russian in a console and in a pipe, on code page 1251"
ctl="C:\\Пульт Кабинвокс\\kabinvox-ctl.exe"
# A console: wine shows the program's console on the pseudo-terminal script gives it.
console=$(ru_wine script -qec "$(printf '%q ' "$wine" "$ctl" --port COM10 status)" /dev/null |
    tr -d '\r')
piped=$(ru_wine "$root/cmake/run-under-wine.sh" "$wine" "$ctl" --port COM10 \
    --settings 'C:\Пульт Кабинвокс\kabinvox.ini' status | tr -d '\r')
mode=$(ru_wine "$root/cmake/run-under-wine.sh" "$wine" "$ctl" --port COM10 status --json |
    jq -r .mode_text)
if [ -n "$mode" ] && grep -q -F "$mode" <<<"$console" && grep -q -F "$mode" <<<"$piped"; then
    echo "the console and the pipe both show \"$mode\""
else
    echo "!! kabinvox-ctl's text is not \"$mode\" in both:"
    echo "console: $console" | head -n 3
    echo "pipe: $piped" | head -n 3
    failed=1
fi

echo "== wine: the installer as Иван runs it, a standard user: the Administrators group off in" \
    "its token"
as_standard_user() { ru_wine "$root/cmake/run-under-wine.sh" "$wine" "$out/tests/windows/run-restricted.exe" "$@"; }
own="$ru_prefix/drive_c/users/Иван/AppData/Local/Programs/Kabinvox"
own_windows='C:\users\Иван\AppData\Local\Programs\Kabinvox'
own_menu="$ru_prefix/drive_c/users/Иван/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kabinvox 205"
rm -rf "$own" "$own_menu"
ru_wine "$wine" reg delete "HKCU\\$uninstall_key" /f >/dev/null 2>&1 || true
# Иван's own PATH, which the install and the uninstall leave as it was but for the folder.
user_path='C:\Tools;%USERPROFILE%\bin'
ru_wine "$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null 2>&1
# Asked to install for every user, a standard user's installer ends with status 5, access denied,
# and installs nothing; straight under wine, as the wrapper would start it once more.
refused_status=0
ru_wine timeout 120 "$wine" "$out/tests/windows/run-restricted.exe" "$(windows_path "$installer")" \
    /S /AllUsers || refused_status=$?
if [ "$refused_status" -eq 5 ] && [ ! -e "$own" ] && [ ! -e "$ru_prefix/drive_c/Program Files/Kabinvox" ]
then
    echo "/AllUsers for a standard user: refused with status 5, nothing installed"
else
    echo "!! /AllUsers for a standard user gave status $refused_status or installed something"
    failed=1
fi
as_standard_user "$(windows_path "$installer")" /S
if [ -f "$own/kabinvox.exe" ] && [ -f "$own/kabinvox-ctl.exe" ] && [ -f "$own/Uninstall.exe" ] &&
    [ ! -e "$ru_prefix/drive_c/Program Files/Kabinvox" ] &&
    [ "$(reg_value "HKCU\\$uninstall_key" InstallLocation ru_wine)" = "$own_windows" ] &&
    ! ru_wine "$wine" reg query "HKLM\\$uninstall_key" >/dev/null 2>&1; then
    echo "installed for Иван alone in $own_windows, its entry in HKCU"
else
    echo "!! the standard user's install is not in $own_windows with its entry in HKCU"
    ls "$own" "$ru_prefix/drive_c/Program Files" 2>&1 | head -n 10 || true
    failed=1
fi
for shortcut in 'Kabinvox 205' 'Kabinvox 205 — командная строка' 'Удалить Kabinvox 205'; do
    [ -f "$own_menu/$shortcut.lnk" ] || { echo "!! no Start-menu shortcut \"$shortcut\""; failed=1; }
done
if grep -q '^; Пример настроек пульта' "$own/kabinvox.example.ini" && crlf "$own/kabinvox.example.ini"
then
    echo "the Russian install's kabinvox.example.ini: Russian, its lines ending in CR LF"
else
    echo "!! the Russian install's kabinvox.example.ini is not Russian or not CR LF"
    failed=1
fi
if [ "$(reg_value 'HKCU\Environment' Path ru_wine)" = "$user_path;$own_windows" ] &&
    ru_wine env -u WINEPATH "$wine" cmd /c 'cd /d C:\ & kabinvox-ctl --version' | tr -d '\r' |
    grep -x "kabinvox-ctl $version" >/dev/null; then
    echo "Иван's PATH has the folder at its end: a new console finds kabinvox-ctl"
else
    echo "!! a new console does not find kabinvox-ctl on Иван's PATH:"
    reg_value 'HKCU\Environment' Path ru_wine
    failed=1
fi

# The panel's help in the window's language, the system's here.
help=$(ru_wine "$root/cmake/run-under-wine.sh" "$wine" "$own_windows\\kabinvox.exe" --help | tr -d '\r' |
    sed -n 1p)
if [ "$help" = 'Использование: kabinvox [параметры] [ПОРТ]' ]; then
    echo "kabinvox.exe --help: \"$help\""
else
    echo "!! kabinvox.exe --help is not Russian: \"$help\""
    failed=1
fi

echo "== wine: kabinvox-ctl's text through a pipe and a file in a console on code page 866"
# As cmd's own commands write theirs, which more and type read in the console's code page; JSON
# in UTF-8 all the same, and the text too once KABINVOX_CTL_UTF8=1 asks for it.
rm -f "$ru_prefix"/drive_c/ctl-*
printf '%s\r\n' '@echo off' 'kabinvox-ctl --help | more' 'kabinvox-ctl --bogus 2> C:\ctl-error.txt' \
    'type C:\ctl-error.txt' 'kabinvox-ctl --port COM10 status --json > C:\ctl-status.json' \
    'set KABINVOX_CTL_UTF8=1' 'kabinvox-ctl --help > C:\ctl-help.txt' \
    >"$ru_prefix/drive_c/ctl-console.bat"
# What the console showed, without the terminal's control sequences around wine's output.
shown=$(ru_wine env -u WINEPATH script -qec "$(printf '%q ' "$wine" cmd /c 'C:\ctl-console.bat')" \
    /dev/null | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')
if grep -q '^Использование: kabinvox-ctl' <<<"$shown" &&
    grep -q -F 'kabinvox-ctl: неизвестный параметр "--bogus"' <<<"$shown" &&
    [ "$(jq -r .mode_text "$ru_prefix/drive_c/ctl-status.json")" = "$mode" ] &&
    head -n 1 "$ru_prefix/drive_c/ctl-help.txt" | grep -q '^Использование: kabinvox-ctl'; then
    echo "more and type show kabinvox-ctl's Russian; its JSON and the text asked for are UTF-8"
else
    echo "!! kabinvox-ctl's text through more and type, or its JSON, is not as it should be:"
    head -n 5 <<<"$shown"
    failed=1
fi

echo "== wine: a second install for Иван, then the uninstall, as the same standard user"
ru_wine "$wine" reg add "HKCU\\$uninstall_key" /v Earlier /d 1 /f >/dev/null 2>&1
as_standard_user "$(windows_path "$installer")" /S
if [ -f "$own/kabinvox.exe" ] && [ -z "$(reg_value "HKCU\\$uninstall_key" Earlier ru_wine)" ] &&
    [ "$(reg_value 'HKCU\Environment' Path ru_wine)" = "$user_path;$own_windows" ]; then
    echo "a second install for Иван replaced the first"
else
    echo "!! a second install for Иван did not find the first"
    failed=1
fi
as_standard_user "$own_windows\\Uninstall.exe" /S
for _ in $(seq 300); do
    [ -e "$own" ] || break
    sleep 0.1
done
if [ ! -e "$own" ] && [ ! -e "$own_menu" ] &&
    ! ru_wine "$wine" reg query "HKCU\\$uninstall_key" >/dev/null 2>&1 &&
    ! ru_wine "$wine" reg query 'HKCU\Software\Kabinvox' >/dev/null 2>&1 &&
    [ "$(reg_value 'HKCU\Environment' Path ru_wine)" = "$user_path" ]; then
    echo "the uninstall left no folder, shortcut, key or PATH entry of its own"
else
    echo "!! the standard user's uninstall left something behind:"
    ls -R "$own" "$own_menu" 2>&1 | head -n 10 || true
    reg_value 'HKCU\Environment' Path ru_wine
    failed=1
fi
exit "$failed"
