#!/usr/bin/env bash
# The routines image of the handheld's build (tests/exe/routines/) run on
# the simulated handheld: the device's block routines and unsigned division,
# as the program links them, on the emulated core, each case checked; a line
# for each failed case, then one for each group of cases, in one message box.
# Usage: exe_routines.sh BRELK ROUTINES.EXE
set -euo pipefail
brelk=$1 image=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
out=$("$brelk" --clock fast --root "$root" --no-listen --exe "$image" </dev/null 2>&1) || status=$?
expected="[Brelk routines] memcpy, edge cases: 5056 cases, 0 failed
[Brelk routines] memcpy, sweep: 3000 cases, 0 failed
[Brelk routines] memmove apart, edge cases: 5056 cases, 0 failed
[Brelk routines] memmove apart, sweep: 3000 cases, 0 failed
[Brelk routines] memmove overlapping, edge cases: 18120 cases, 0 failed
[Brelk routines] memmove overlapping, sweep: 3000 cases, 0 failed
[Brelk routines] memset, edge cases: 3792 cases, 0 failed
[Brelk routines] memset, sweep: 3000 cases, 0 failed
[Brelk routines] strlen, edge cases: 1264 cases, 0 failed
[Brelk routines] strlen, sweep: 3000 cases, 0 failed
[Brelk routines] page ends: 8818 cases, 0 failed
[Brelk routines] division, edge cases: 1405 cases, 0 failed
[Brelk routines] division, sweep: 4000 cases, 0 failed
[Brelk routines] division, spoilt reciprocals: 5405 cases, 0 failed
[Brelk routines] 0 failed cases"
if [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
    printf 'status %s, output:\n%s\nexpected:\n%s\n' "$status" "$out" "$expected" >&2
    exit 1
fi
