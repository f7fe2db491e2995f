#!/usr/bin/env bash
# Runs an app benchmark in a real window: on the display named by DISPLAY, or else on a virtual X
# display of its own (1280x1024x24 with a window manager, as a desktop user would have).
#   bench/app/in_a_window.sh BUILD/bench/app/cost_bench [options]
set -u
bench=$1
shift
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
if [ -n "${DISPLAY:-}" ]; then exec "$bench" "$@"; fi
for tool in Xvfb openbox; do command -v $tool >/dev/null || { echo "in_a_window.sh: missing $tool" >&2; exit 1; }; done
workdir=$(mktemp -d)
xvfb=""
wm=""
source "$(dirname "$0")/../../tests/virtual_display.sh"
cleanup() {
  stop_virtual_display
  rm -rf "$workdir"
}
trap cleanup EXIT
start_virtual_display "$workdir" || { cat "$workdir/xvfb.log" >&2; echo "in_a_window.sh: Xvfb did not start" >&2; exit 1; }
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
"$bench" "$@"
