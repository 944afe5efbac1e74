#!/usr/bin/env bash
# `tools/fuzz.sh list` names only the fuzz programs and ends well, whatever
# the build leaves beside them (folders of the same prefix sort last here).
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/quillmar-fuzz-list-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/fuzz/fuzz_zz.dir"
for name in feed markdown; do
  printf '#!/bin/sh\n' >"$scratch/fuzz/fuzz_$name"
  chmod +x "$scratch/fuzz/fuzz_$name"
done
touch "$scratch/fuzz/fuzz_notes.txt"
out=$(bash "$here/tools/fuzz.sh" list "$scratch/fuzz")
status=$?
expected=$'feed\nmarkdown'
[[ $status -eq 0 ]] || { echo "fuzz.sh list ended with $status" >&2; exit 1; }
[[ $out == "$expected" ]] || { printf 'fuzz.sh list named:\n%s\n' "$out" >&2; exit 1; }
