#!/usr/bin/env bash
# sndh2wav.exe renders as the Linux build's sndh2wav does, bit for bit: every subtune of the
# fixture tunes (tests/data/player) and of the program's own (assets/data/*.ice) for a few seconds,
# their --info, some options, --all, and the standard streams. Both tools run with the same
# arguments, each in an empty folder of its own; the folders must then hold the same files byte
# for byte (what the tool printed included), and the exit codes must agree.
#
#   same_sound.sh [LINUX_SNDH2WAV [WINDOWS_SNDH2WAV_EXE]]
#
# Defaults: build/tools/player/sndh2wav and build-windows/tools/player/sndh2wav.exe in the
# repository; SAME_SOUND_SECONDS (3) is how long each subtune plays. Exits 77 (skipped) when a tool
# or Wine is missing; see same_common.sh for how Wine is found.
set -uo pipefail
source "$(dirname "$0")/same_common.sh"

compare_tools same_sound "${1:-$repository/build/tools/player/sndh2wav}" \
  "${2:-$repository/build-windows/tools/player/sndh2wav.exe}"
seconds=${SAME_SOUND_SECONDS:-3}

# compare LABEL INPUT ARG...: both tools with ARG..., standard input from INPUT.
compare() {
  local label=$1 input=$2
  shift 2
  clear_sides
  (cd "$work/linux" && "$linux" "$@" <"$input" >stdout 2>stderr; echo $? >status)
  (cd "$work/windows" && "${wine_command[@]}" "$windows" "$@" <"$input" >stdout 2>stderr; echo $? >status)
  runs=$((runs + 1))
  local names_linux names_windows name summary=()
  names_linux=$(cd "$work/linux" && ls -A)
  names_windows=$(cd "$work/windows" && ls -A)
  if [ "$names_linux" != "$names_windows" ]; then
    differ "$label: files $(echo $names_linux) against $(echo $names_windows)"
    return
  fi
  for name in $names_linux; do
    files=$((files + 1))
    if ! cmp -s "$work/linux/$name" "$work/windows/$name"; then
      differ "$label: $name ($(cmp "$work/linux/$name" "$work/windows/$name" 2>&1 | head -n1))"
      [ "$name" = stderr ] && sed 's/^/  linux:   /' "$work/linux/stderr" >&2 && sed 's/^/  windows: /' "$work/windows/stderr" >&2
      return
    fi
    [ "$name" = status ] || summary+=(" $name $(stat -c %s "$work/linux/$name") B")
  done
  local IFS=,
  echo "same: $label: exit $(cat "$work/linux/status"):${summary[*]}"
}

tunes=("$repository"/tests/data/player/*.sndh "$repository"/assets/data/*.ice)
for tune in "${tunes[@]}"; do
  name=$(basename "$tune")
  compare "$name --info" /dev/null --info "$tune"
  count=$("$linux" --info "$tune" 2>/dev/null | sed -n 's/^Subtunes: *\([0-9][0-9]*\).*/\1/p')
  for ((n = 1; n <= ${count:-0}; ++n)); do
    compare "$name subtune $n, $seconds s" /dev/null "$tune" out.wav --subsong "$n" --seconds "$seconds"
  done
done

test_tune=$repository/tests/data/player/test_tune.sndh
menu_tune=$repository/assets/data/menu_tune.ice
chooser_tune=$repository/assets/data/chooser_tune.ice
compare "test_tune.sndh at 22050 Hz, mono, faded" /dev/null "$test_tune" out.wav -s 1 -t 2 --rate 22050 --mono --fade 1
compare "test_tune.sndh at 96000 Hz" /dev/null "$test_tune" out.wav -s 4 -t 1 --rate 96000
compare "menu_tune.ice, channels A and DMA muted" /dev/null "$menu_tune" out.wav -t 2 --mute a,dma
compare "chooser_tune.ice, every subtune" /dev/null --all "$chooser_tune" set.wav -t 1
compare "test_tune.sndh from standard input to standard output" "$test_tune" - - -s 1 -t 2
compare "menu_tune.ice from standard input to a file" "$menu_tune" - out.wav -t 2

echo "$runs runs of each tool compared, $files files; $differences differed"
[ "$differences" -eq 0 ]
