#!/usr/bin/env bash
# The image fixture of the handheld's build (tests/exe/fixture/) run on the
# simulated handheld: its static constructor, a thread, a socket, its own
# RCDATA, a process snapshot and thread-local data, all through the
# platform's services, reported in one message box.
# Usage: exe_fixture.sh BRELK FIXTURE.EXE SOURCE_DIR
set -euo pipefail
brelk=$1 image=$2 source=$3
# RCDATA 1001 is the processor routines' source, memory/lowlevel.S.
rcdata=$(stat -c %s "$source/memory/lowlevel.S")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
out=$("$brelk" --clock fast --root "$root" --no-listen --exe "$image" </dev/null) || status=$?
expected="[Brelk image fixture] static constructor ran; thread started; socket opened; RCDATA $rcdata bytes; 1 process(es); 5 calls"
if [ "$status" -ne 0 ] || [ "$out" != "$expected" ]; then
    printf 'status %s, output:\n%s\nexpected:\n%s\n' "$status" "$out" "$expected" >&2
    exit 1
fi
