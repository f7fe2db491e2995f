#!/usr/bin/env bash
# Starts the real program on a virtual X display: F2 opens the centred 640x480 window, Escape ends
# the program with exit code 0; F1 opens the full screen (under a window manager). Without any
# display the program must say so on one line and exit non-zero.
set -u
program=$1
shots=${2:-/tmp}
fail() {
  echo "window_smoke: $*" >&2
  [ -s "${workdir:-/nonexistent}/xvfb.log" ] && sed 's/^/Xvfb: /' "$workdir/xvfb.log" >&2
  exit 1
}
for tool in Xvfb xdotool xwininfo xprop import; do command -v $tool >/dev/null || fail "missing $tool"; done

# No display at all.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" 2>&1 >/dev/null) && fail "ran without a display"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "expected one line on stderr, got: $out"
echo "no display: $out"

workdir=$(mktemp -d)
wm=""
xvfb=""
source "$(dirname "$0")/../virtual_display.sh"
cleanup() {
  stop_virtual_display
  rm -rf "$workdir"
}
trap cleanup EXIT
start_virtual_display "$workdir" || fail "Xvfb did not start"
xwininfo -root >/dev/null 2>&1 || fail "Xvfb on $DISPLAY accepts no clients"
# SDL's disk driver paces itself in real time and takes several devices (the sound effects and the
# music player); ALSA's null device would let both audio threads spin.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
# In a sanitizer build the desktop's own libraries (X11, D-Bus, ALSA) keep allocations to the end,
# and the mapped player library has no frame records to trace through; our own code's leaks are
# the headless tests' business.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Waits for a mapped program window of the given size; prints its id.
wait_window() {
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --class demomenu 2>/dev/null); do
      if xwininfo -id "$w" 2>/dev/null | grep -q "Width: $1" && xwininfo -id "$w" | grep -q "Height: $2"; then
        echo "$w"; return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
press() { xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key "$2" 2>/dev/null; }

run_path() {  # key, expected width, expected height
  "$program" &
  pid=$!
  chooser=$(wait_window 340 120) || fail "no 340x120 chooser window"
  geometry=$(xwininfo -id "$chooser" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x","y}')
  [ "$geometry" = "470,452" ] || fail "chooser not centred: $geometry"
  sleep 0.3
  press "$chooser" "$1"
  wait_window "$2" "$3" >/dev/null || fail "no $2x$3 window after $1"
  # The renderer may replace the first window it was given; look again once things settle.
  sleep 0.5
  menu=$(wait_window "$2" "$3") || fail "no $2x$3 window after $1"
  if [ -n "$wm" ]; then
    # Under a window manager: kept on top, and the close shortcut changes nothing.
    xprop -id "$menu" _NET_WM_STATE | grep -q ABOVE || [ "$1" = F1 ] || fail "menu window not kept on top"
    press "$menu" alt+F4
    sleep 0.5
    kill -0 $pid 2>/dev/null || fail "the close shortcut ended the program"
    xwininfo -id "$menu" >/dev/null 2>&1 || fail "the close shortcut closed the window"
  fi
  import -window root "$shots/window_smoke_$1.png" || fail "screenshot failed"
  press "$menu" Escape
  for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { kill $pid; fail "still running after Escape"; }
  wait $pid
  code=$?
  [ $code -eq 0 ] || fail "exit code $code after Escape"
  echo "$1: window ${2}x${3}, exit code 0"
}

run_path F2 640 480
# Full screen needs a window manager on X11.
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  run_path F2 640 480
  run_path F1 1280 1024
fi
echo "window_smoke: passed"
