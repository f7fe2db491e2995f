# What same_sound.sh and same_frames.sh share (sourced): the two builds' tools, Wine, and the
# skip that a missing piece asks for.
#
# Wine: "$WINE_RUN" "$WINEPREFIX" PROGRAM... when WINE_RUN is set (tests/windows/wine_run.sh, which
# makes its prefix on first use), else wine64 in the prefix WINEPREFIX names (never the default one
# in $HOME, so it must be set).

repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

skip() {
  echo "$(basename "$0"): skipped: $*" >&2
  exit 77
}

# The tool at $1 must be there and runnable, else the check is skipped.
need_tool() {
  [ -f "$1" ] || skip "no $1 (build it first)"
}

wine=
if [ -z "${WINE_RUN:-}" ]; then
  [ -n "${WINEPREFIX:-}" ] || skip "WINEPREFIX is not set (or WINE_RUN): no Wine prefix to run in"
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      wine=$candidate
      break
    fi
  done
  [ -n "$wine" ] || skip "no wine64 (apt-get install wine64)"
  export WINEPREFIX
  export WINEDEBUG=${WINEDEBUG:--all}
  # No ALSA probing; a crash fails instead of waiting in its dialog.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winealsa.drv=d;winedbg.exe=d}
fi

# What runs a Windows program with its arguments, in the current folder: "${wine_command[@]}" X.exe ...
if [ -n "${WINE_RUN:-}" ]; then
  [ -n "${WINEPREFIX:-}" ] || skip "WINE_RUN needs WINEPREFIX, the prefix it runs in"
  wine_command=("$WINE_RUN" "$WINEPREFIX")
else
  wine_command=("$wine")
fi

# Counts what differed; the check fails at the end when any did.
differences=0
differ() {
  echo "DIFFERS: $*" >&2
  differences=$((differences + 1))
}

# compare_tools NAME LINUX WINDOWS: the two tools to compare, as absolute paths in linux and
# windows (the check is skipped when either is missing), and in work an empty folder of its own
# with linux/ and windows/, where each tool runs; removed at the end.
compare_tools() {
  need_tool "$2"
  need_tool "$3"
  linux=$(realpath "$2")
  windows=$(realpath "$3")
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 2
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/linux" "$work/windows"
  runs=0
  files=0
}

# Empties both tools' folders before a run.
clear_sides() {
  find "$work/linux" "$work/windows" -mindepth 1 -delete
}
