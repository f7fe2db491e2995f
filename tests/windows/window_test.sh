#!/usr/bin/env bash
# The Windows program under Wine on a virtual X display with a window manager, once with Direct3D 9
# and once with GDI only: the chooser is centred, F2 opens a centred 640x480 window, the menu
# animates in many colours, Escape ends the program with exit code 0 and nothing of it stays.
# Without any display the program must say why on stderr and exit with 1, without waiting.
#
# window_test.sh DEMOMENU_EXE SCRATCH_DIR [WINEPREFIX]
# The Wine prefix is the third argument, else $WINEPREFIX, else SCRATCH_DIR/wine-prefix; it is made
# when missing. The test ends the prefix's Wine server at the end, so no test that runs alongside
# may share the prefix. Skips (77) where Wine, Xvfb, openbox or the X tools are missing.
set -u
program=$1
scratch=$2
prefix=${3:-${WINEPREFIX:-$scratch/wine-prefix}}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

skip() {
  echo "window_test: skipped: $*"
  exit 77
}
if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then skip "no wine64 (apt-get install wine64)"; fi
for tool in Xvfb openbox xdotool xwininfo import identify compare timeout; do
  command -v $tool >/dev/null || skip "no $tool"
done

workdir=""
fail() {
  echo "window_test: $*" >&2
  [ -s "$workdir/program.err" ] && sed 's/^/program: /' "$workdir/program.err" >&2
  [ -s "$workdir/xvfb.log" ] && sed 's/^/Xvfb: /' "$workdir/xvfb.log" >&2
  exit 1
}
[ -f "$program" ] || fail "no program at $program"
mkdir -p "$scratch" || fail "cannot make $scratch"
workdir=$(mktemp -d "$scratch/window_test.XXXXXX") || fail "cannot make a folder in $scratch"

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No ALSA probing (the machine may have no sound card: the program then runs silent); no crash
# dialog, which would wait for a person.
export WINEDLLOVERRIDES="winealsa.drv=d;winedbg.exe=d"
unset DEMOMENU_CANVAS

xvfb=""
wm=""
runner=""
source "$(dirname "$0")/../virtual_display.sh"
cleanup() {
  [ -n "$runner" ] && kill "$runner" 2>/dev/null
  timeout 20 "$wineserver" -k >/dev/null 2>&1
  stop_virtual_display
  rm -rf "$workdir"
}
trap cleanup EXIT

# Wine's processes of this prefix (the program, Wine's services and server): programs of Wine's
# own found with the prefix in their environment.
prefix_processes() {
  local environ pid
  grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | while read -r environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == /usr/lib/wine/* ]] && echo "$pid"
  done
}
# The program itself: a Windows process runs as the program it was started with.
program_processes() {
  local pid
  for pid in $(prefix_processes); do
    { tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | head -n1 | grep -qi 'demomenu\.exe$' && echo "$pid"
  done
}

# Ends the prefix's Wine server and with it every program and service of the prefix. A desktop
# the server made without a display would otherwise serve the next program, and the other way round.
end_wine() {
  timeout 20 "$wineserver" -k >/dev/null 2>&1
  for _ in $(seq 100); do
    [ -z "$(prefix_processes)" ] && return 0
    sleep 0.1
  done
  return 1
}

end_wine
if [ ! -f "$prefix/system.reg" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 10 300 "$wine" wineboot --init >/dev/null 2>&1 || fail "cannot make the Wine prefix $prefix"
fi

# No display at all: the reason on stderr and exit code 1, at once (the message box cannot appear).
env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 10 120 "$wine" "$program" >/dev/null 2>"$workdir/program.err"
code=$?
[ $code -eq 124 ] && fail "without a display the program did not end"
[ $code -eq 1 ] || fail "without a display: exit code $code, not 1"
grep -q '^demomenu: cannot open a display' "$workdir/program.err" || fail "without a display: no reason on stderr"
echo "no display: $(grep '^demomenu:' "$workdir/program.err")"
end_wine || fail "the prefix's processes did not end"

start_virtual_display "$workdir" || fail "Xvfb did not start"
xwininfo -root >/dev/null 2>&1 || fail "Xvfb on $DISPLAY accepts no clients"
# Without a window manager every window Wine destroys waits 2 s for it.
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5

# Prints the id of a shown window of the program with the given size, once there is one; fails when
# none comes in time or the program has ended.
wait_window() {  # width height seconds
  local w
  for _ in $(seq $(($3 * 10))); do
    for w in $(xdotool search --onlyvisible --class 'demomenu' 2>/dev/null); do
      if xwininfo -id "$w" 2>/dev/null | grep -q "Width: $1\$" && xwininfo -id "$w" | grep -q "Height: $2\$"; then
        echo "$w"
        return 0
      fi
    done
    kill -0 "$runner" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The message box the program shows when it fails waits for a person: the test answers it.
dismiss_message_box() {
  local w
  for w in $(xdotool search --onlyvisible --name '^demomenu$' 2>/dev/null); do
    timeout 10 xdotool windowfocus --sync "$w" 2>/dev/null
    timeout 10 xdotool key Return 2>/dev/null
  done
}
place() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x","y}'; }
# Waits for the focus (for a while: a window that never takes it must not hold the test), then types.
press() {
  timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null
  timeout 10 xdotool key "$2" 2>/dev/null
}
shoot() { timeout 30 import -window "$1" "$2" 2>/dev/null; }
colours() { identify -format '%k' "$1" 2>/dev/null || echo 0; }

run_path() {  # canvas ("" for Direct3D 9, gdi)
  local name=${1:-d3d9}
  DEMOMENU_CANVAS=$1 timeout -k 10 180 "$wine" "$program" >/dev/null 2>"$workdir/program.err" &
  runner=$!
  local chooser menu pid
  chooser=$(wait_window 340 120 60) || { dismiss_message_box; fail "$name: no 340x120 chooser window"; }
  [ "$(place "$chooser")" = "470,452" ] || fail "$name: chooser not centred: at $(place "$chooser")"
  # The canvas in use: Direct3D 9 is loaded only where it is asked for.
  pid=$(program_processes | head -n1)
  [ -n "$pid" ] || fail "$name: no program process found"
  if grep -qi 'd3d9\.dll' "/proc/$pid/maps"; then loaded=d3d9; else loaded=gdi; fi
  [ "$loaded" = "$name" ] || fail "$name: the program shows its pictures through $loaded"
  sleep 0.5
  press "$chooser" F2
  menu=$(wait_window 640 480 30) || { dismiss_message_box; fail "$name: no 640x480 window after F2"; }
  [ "$(place "$menu")" = "320,272" ] || fail "$name: menu window not centred: at $(place "$menu")"

  # The boot simulation and the flash intro come first (about 12 s); the menu is the first
  # picture in many colours. Then it must move: a second later the picture differs.
  local shot=$workdir/$name-menu
  local seen=0
  for _ in $(seq 90); do
    shoot "$menu" "$shot-1.png"
    seen=$(colours "$shot-1.png")
    [ "$seen" -ge 100 ] && break
    kill -0 "$runner" 2>/dev/null || fail "$name: the program ended before the menu"
    sleep 0.5
  done
  [ "$seen" -ge 100 ] || fail "$name: no menu in many colours (last picture: $seen colours)"
  sleep 1
  shoot "$menu" "$shot-2.png" || fail "$name: screenshot failed"
  [ "$(colours "$shot-2.png")" -ge 100 ] || fail "$name: the menu lost its colours"
  local changed
  changed=$(compare -metric AE "$shot-1.png" "$shot-2.png" null: 2>&1 | cut -d' ' -f1)
  [ "${changed%.*}" -gt 0 ] 2>/dev/null || fail "$name: the menu does not move (${changed} pixels changed in 1 s)"
  cp "$shot-2.png" "$scratch/window_test_$name.png" 2>/dev/null

  press "$menu" Escape
  for _ in $(seq 150); do
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$runner" 2>/dev/null && fail "$name: still running 15 s after Escape"
  wait "$runner"
  local code=$?
  runner=""
  [ $code -eq 0 ] || fail "$name: exit code $code after Escape"
  [ -z "$(program_processes)" ] || fail "$name: a program process is still running after it ended"
  echo "$name: chooser centred, menu centred, $seen colours, $changed pixels moved in 1 s, exit code 0"
}

run_path ""
run_path gdi

# Nothing stays behind: the prefix's server and services end with it.
end_wine || fail "processes of the prefix still running: $(prefix_processes | tr '\n' ' ')"
echo "window_test: passed"
