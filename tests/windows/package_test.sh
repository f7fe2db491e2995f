#!/usr/bin/env bash
# The Windows zip as a user gets it: made by cpack from the build tree, it holds the program, the
# tune renderer, the README and the licence in one folder; the programs import system libraries
# only, and the unpacked renderer runs.
#   package_test.sh BUILD_DIR VERSION   (WINE_RUN and WINEPREFIX in the environment)
set -uo pipefail
build=$1
version=$2
fail() { echo "package_test: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/package_test.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zip=$work/out/demomenu-$version-win64.zip
[ -f "$zip" ] || fail "no $zip"
echo "zip: $(stat -c %s "$zip") bytes"
unzip -q "$zip" -d "$work/unpacked" || fail "cannot unpack"
top=$work/unpacked/demomenu-$version-win64
for file in demomenu.exe sndh2wav.exe README.txt LICENSE.txt; do
  [ -s "$top/$file" ] || fail "the zip has no $file"
done
extra=$(cd "$top" && ls | grep -v -x -e demomenu.exe -e sndh2wav.exe -e README.txt -e LICENSE.txt)
[ -z "$extra" ] || fail "the zip holds more than it should: $extra"
# Text files with Windows line ends, so Notepad of any age shows them as lines.
grep -q $'\r$' "$top/README.txt" || fail "README.txt has no CRLF line ends"
for program in demomenu.exe sndh2wav.exe; do
  libraries=$(x86_64-w64-mingw32-objdump -p "$top/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for library in $libraries; do
    case "$library" in
      kernel32.dll|user32.dll|gdi32.dll|winmm.dll|msvcrt.dll|shell32.dll|advapi32.dll|ole32.dll) ;;
      *) fail "$program imports $library, which Windows does not bring" ;;
    esac
  done
done
out=$(cd "$top" && "$WINE_RUN" "$WINEPREFIX" ./sndh2wav.exe --version) || fail "the unpacked sndh2wav.exe does not run"
echo "$out" | grep -q "$version" || fail "sndh2wav --version says '$out'"
echo "package_test: the zip holds what it should"
