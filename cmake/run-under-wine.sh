#!/usr/bin/env bash
# Runs a cross-built program under wine, for test discovery, ctest and the Windows stage:
#   run-under-wine.sh WINE PROGRAM [ARGUMENT...]
# wine's stderr goes through a file: the desktop process wine starts for a windowed program
# (explorer.exe /desktop) inherits it and stays on after the program ends, and ctest would
# wait for it to close its pipe. Now and then wine also ends a program with status 1 before
# the program wrote a byte ("failed to map the shared user data: c0000018": the address it
# needs was taken; seen twice in some ten thousand starts). Such a start is made once more,
# and says so, also (with wine's errors) in the file KABINVOX_WINE_RESTARTS names when it
# is set, since ctest shows no output of a case that passes. A program that wrote anything
# keeps its status, and so does one that ended with a status other than that 1: a windowed
# program that writes nothing and was killed (137) is not started again behind its caller.
set -uo pipefail
wine=$1
shift
err=$(mktemp)
out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT
"$wine" "$@" 2>"$err" | tee "$out"
status=$?
cat "$err" >&2
if [ "$status" -eq 1 ] && [ ! -s "$out" ]; then
    note="run-under-wine: wine ended $* with status $status before it wrote anything"
    echo "$note; starting it once more" >&2
    if [ -n "${KABINVOX_WINE_RESTARTS:-}" ]; then
        { echo "$note" && cat "$err"; } >>"$KABINVOX_WINE_RESTARTS"
    fi
    "$wine" "$@" 2>"$err"
    status=$?
    cat "$err" >&2
fi
exit "$status"
