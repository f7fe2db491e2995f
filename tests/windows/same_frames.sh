#!/usr/bin/env bash
# demoframes.exe writes the same frames as the Linux build's demoframes, byte for byte: the whole
# program run headless with the same key script, the frames its tests look at written as
# pictures. The chooser's (tests/app/chooser_test.cpp), the boot's and the flash intro's first and
# last, and the menu's (tests/app/menu_frames_test.cpp) up to a late one; then the full-screen
# choice, as PPM. Each tool runs in an empty folder of its own; the folders must then hold the
# same files byte for byte (what the tool printed too, but for its line ends), and the exit codes
# must agree.
#
#   same_frames.sh [LINUX_DEMOFRAMES [WINDOWS_DEMOFRAMES_EXE]]
#
# Defaults: build/tools/app/demoframes and build-windows/tools/app/demoframes.exe in the
# repository. Exits 77 (skipped) when a tool or Wine is missing; see same_common.sh for how Wine
# is found.
set -uo pipefail
source "$(dirname "$0")/same_common.sh"

compare_tools same_frames "${1:-$repository/build/tools/app/demoframes}" \
  "${2:-$repository/build-windows/tools/app/demoframes.exe}"
# A frame that never comes would keep the run going for ever.
limit=${SAME_FRAMES_TIMEOUT:-600}

# compare LABEL ARG...: both tools with ARG... (frames go to the folder "frames").
compare() {
  local label=$1
  shift
  clear_sides
  (cd "$work/linux" && timeout "$limit" "$linux" "$@" --out frames >stdout 2>stderr </dev/null; echo $? >status)
  (cd "$work/windows" && timeout "$limit" "${wine_command[@]}" "$windows" "$@" --out frames >stdout 2>stderr </dev/null
    echo $? >status)
  # demoframes.exe prints in the C runtime's text mode, where a line ends in CR LF.
  sed -i 's/\r$//' "$work/windows/stdout" "$work/windows/stderr"
  runs=$((runs + 1))
  local names_linux names_windows name
  names_linux=$(cd "$work/linux" && find . -type f | sort)
  names_windows=$(cd "$work/windows" && find . -type f | sort)
  if [ "$names_linux" != "$names_windows" ]; then
    differ "$label: files $(echo $names_linux) against $(echo $names_windows)"
    sed 's/^/  linux:   /' "$work/linux/stderr" >&2
    sed 's/^/  windows: /' "$work/windows/stderr" >&2
    return
  fi
  local count=0
  for name in $names_linux; do
    files=$((files + 1))
    if ! cmp -s "$work/linux/$name" "$work/windows/$name"; then
      differ "$label: ${name#./} ($(cmp "$work/linux/$name" "$work/windows/$name" 2>&1 | head -n1))"
      return
    fi
    case $name in ./frames/*) count=$((count + 1)) ;; esac
  done
  echo "same: $label: exit $(cat "$work/linux/status"), $count frames: $(cd "$work/linux/frames" && ls | sort -V | tr '\n' ' ')"
  echo "      $(cat "$work/linux/stderr")"
}

frames=()
for f in 1 2 30 200; do frames+=(--frame "chooser:$f"); done
for f in 1 4; do frames+=(--frame "boot:$f"); done
for f in 1 3 120 246; do frames+=(--frame "flash:$f"); done
for f in 1 2 8 9 13 17 52 53 103 161 200 400 741 742 1000; do frames+=(--frame "menu:$f"); done
compare "F2 after chooser frame 200, windowed" --key chooser:200:f2 "${frames[@]}"
compare "F1 in the chooser, full screen, PPM" --key chooser:3:f1 --frame chooser:3 --frame menu:1 --frame menu:500 --ppm

echo "$runs runs of each tool compared, $files files; $differences differed"
[ "$differences" -eq 0 ]
