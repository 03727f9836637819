#!/usr/bin/env bash
# The run command without a display: its usage, a missing port, a port that cannot be opened and
# a language the panel does not speak each end with a clear message and leave nothing running;
# kabinvox-ctl is built and named.
#   RunPanelTest.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
export KABINVOX_BUILD=$2
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs the command in a session of its own; checks its exit status, that standard error has the
# text, and that every process of the session is gone within 10 s of its end.
check() {
    local name=$1 status=$2 text=$3
    shift 3
    setsid bash -c 'echo $$ >"$0"; exec "$@"' "$work/sid" "$source_dir/scripts/run-panel.sh" "$@" \
        >"$work/out" 2>"$work/err"
    local got=$? sid
    sid=$(cat "$work/sid")
    if [ "$got" -ne "$status" ]; then
        echo "FAIL $name: exit $got, not $status"; cat "$work/out" "$work/err"; failed=1
    fi
    if ! grep -qF -- "$text" "$work/err" "$work/out"; then
        echo "FAIL $name: no \"$text\""; cat "$work/out" "$work/err"; failed=1
    fi
    local left
    for _ in $(seq 100); do
        left=$(ps -eo sid=,pid=,args= | awk -v s="$sid" '$1 == s')
        [ -n "$left" ] || break
        sleep 0.1
    done
    if [ -n "$left" ]; then
        echo "FAIL $name: left running:"; echo "$left"; failed=1
        ps -eo sid=,pid= | awk -v s="$sid" '$1 == s { print $2 }' | xargs -r kill -9
    fi
    [ "$failed" -ne 0 ] || echo "ok $name"
}

check "usage" 0 "says where kabinvox-ctl" --help
check "a missing port" 1 "/dev/kabinvox-no-such-port: no such serial port" \
    /dev/kabinvox-no-such-port
# A language the panel does not speak was taken for a port that cannot be opened, once built.
check "a language it does not speak is told, not taken for a port" 1 \
    'run-panel.sh: --lang wants en or ru, not "xx"' --lang xx
check "a port that cannot be opened" 1 "a message box waits instead" /dev/null
# Built beside the panel, with the manual pages, and named where it lies.
ctl=$KABINVOX_BUILD/tools/ctl/kabinvox-ctl
if ! grep -qF "kabinvox-ctl: $ctl " "$work/out" || [ ! -x "$ctl" ] ||
    [ ! -f "$KABINVOX_BUILD/packaging/man/kabinvox-sim.1" ]; then
    echo "FAIL where kabinvox-ctl lies:"; cat "$work/out"; failed=1
fi
exit "$failed"
