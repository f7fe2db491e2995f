#!/usr/bin/env bash
# A single vector whose expected result is wrong must fail a run at the 100% floor: a copy of one
# vector group with the first vector's final d0 changed in one bit.
# usage: one_bad_vector.sh RUNNER GROUP_FILE
set -euo pipefail
runner="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/$(basename "$2")"
cp "$2" "$file"
u32() { od -An -tu4 -j"$1" -N4 "$file" | tr -d ' '; }
# File header 8 bytes; vector: size, magic, then the name block and the initial state block, each
# led by its own size; the final state's registers follow its size and magic.
name_at=16
initial_at=$((name_at + $(u32 $name_at)))
final_at=$((initial_at + $(u32 $initial_at)))
d0_at=$((final_at + 8))
old=$(od -An -tu1 -j"$d0_at" -N1 "$file" | tr -d ' ')
printf "\\$(printf '%03o' $((old ^ 1)))" | dd of="$file" bs=1 seek="$d0_at" conv=notrunc status=none
# Exit code 1 is the runner's own failure; a crash or an abort exits otherwise.
rc=0
"$runner" --min-state 100 --min-cycles 100 "$work" >/dev/null 2>&1 || rc=$?
if [ $rc -ne 1 ]; then
  echo "one_bad_vector: a run with a wrong vector exited $rc, not 1, at the 100% floor" >&2
  exit 1
fi
# The same file unchanged passes, so the failure above was the changed bit's.
cp "$2" "$file"
"$runner" --min-state 100 --min-cycles 100 "$work" >/dev/null
