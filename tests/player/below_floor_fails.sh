#!/usr/bin/env bash
# A run below its floor must fail the way the runner fails it: exit code 1 and its own message.
# A crash or an abort exits otherwise and so fails this check.
# usage: below_floor_fails.sh RUNNER ARGS...
set -uo pipefail
out="$("$@" 2>&1)"
rc=$?
if [ $rc -eq 1 ] && grep -q "below the required match rate" <<<"$out"; then exit 0; fi
echo "below_floor_fails: expected exit 1 and the floor message, got exit $rc" >&2
tail -n 5 <<<"$out" >&2
exit 1
