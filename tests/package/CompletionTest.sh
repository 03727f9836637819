#!/usr/bin/env bash
# The installed bash completion of kabinvox-ctl: what it offers after each kind of word, the
# ports those of the program's own list. Run with the completion file and the program.
set -euo pipefail
completion=$1
ctl=$2
source "$completion"

failures=0
# Completes the words given, the last the one being typed; passes when each expected word is
# offered and each word offered begins as the typed one does.
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$ctl" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _kabinvox_ctl
    local offered
    offered=$(printf '%s\n' "${COMPREPLY[@]}")
    local word
    for word in $expected; do
        if ! grep -qxF -- "$word" <<<"$offered"; then
            echo "after '$*': '$word' not offered (offered: ${COMPREPLY[*]})" >&2
            failures=$((failures + 1))
        fi
    done
    for word in "${COMPREPLY[@]}"; do
        if [[ $word != "${!#}"* ]]; then
            echo "after '$*': '$word' does not begin with '${!#}'" >&2
            failures=$((failures + 1))
        fi
    done
}

expect "status watch set mute store reset-overload reset-talk send profile ports" ""
expect "reset-overload reset-talk" -p /dev/ttyS0 res
expect "volume max-talk handsets" --json set ""
expect "driver-speaker driver-handset passenger-speaker passenger-handset" set volume ""
expect "passenger-speaker passenger-handset" -p x set volume pass
expect "NONE DRIVER PASSENGER BOTH" set handsets ""
expect "on off" mute ""
expect "save diff apply" --port=x profile ""
expect "ru" --lang r
expect "--json --ports-from --port" status --
expect "--verbose" set max-talk 5 --verb
# The ports are the program's own list, however many this machine has.
names=$("$ctl" ports --json | grep -o '"name":"[^"]*"' | sed 's/^"name":"//; s/"$//' | tr '\n' ' ')
expect "$names" status -p ""
expect "$names" --port ""
[ "$failures" -eq 0 ] || exit 1
echo "completion complete"
