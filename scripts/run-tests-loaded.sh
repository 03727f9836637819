#!/usr/bin/env bash
# Runs the whole test command several times in a row (three unless told) while a busy loop
# holds every core, as on a loaded CI machine; stops at the first run that fails. A test that
# passes only on an idle machine fails here.
set -euo pipefail
[ "$#" -le 1 ] && [[ "${1:-3}" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [RUNS]" >&2; exit 2; }
runs=${1:-3}
cd "$(dirname "$0")/.."

hogs=()
stop_hogs() { [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true; }
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    hogs+=($!)
done

for run in $(seq "$runs"); do
    echo "== run $run of $runs, with $(nproc) busy loops beside it"
    start=$SECONDS
    scripts/run-tests.sh
    echo "== run $run of $runs passed in $((SECONDS - start)) s"
done
