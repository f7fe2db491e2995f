#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks it with lintian and the desktop entry with
# desktop-file-validate (when installed), unpacks it into a temporary root as dpkg would install
# it, and runs what it installed: demomenu for a few frames on a virtual X display (Escape ends it
# with code 0), and sndh2wav --help.
# package_test.sh BUILD_DIR
set -u
build=$1
fail() {
  echo "package_test: $*" >&2
  [ -s "${work:-/nonexistent}/xvfb.log" ] && sed 's/^/Xvfb: /' "$work/xvfb.log" >&2
  exit 1
}
for tool in cpack dpkg-deb Xvfb xdotool; do command -v $tool >/dev/null || fail "missing $tool"; done
work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
# The programs, the player library, and the library's development files.
debs=()
for name in demomenu libsndhrender1 libsndhrender-dev; do
  deb=$(ls "$work"/package/${name}_*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || fail "no $name package made"
  echo "package: $(basename "$deb")"
  debs+=("$deb")
done
depends=$(dpkg-deb -f "${debs[0]}" Depends)
echo "depends: $depends"
for lib in libsdl2 libstdc++6 libc6 libsndfile1 'libsndhrender1 (= '; do
  printf '%s' "$depends" | grep -qF "$lib" || fail "$lib is not among the declared dependencies"
done
printf '%s' "$(dpkg-deb -f "${debs[2]}" Depends)" | grep -qF 'libsndhrender1 (= ' || fail "the -dev package does not depend on the library"
# Debian's own checks, where they are installed: lintian with its pedantic tags (any error,
# warning or pedantic tag fails), and the desktop entry's validator.
if command -v lintian >/dev/null; then
  lintian --pedantic --fail-on error,warning,pedantic "${debs[@]}" >"$work/lintian.log" 2>&1 ||
    { grep -v 'root privileges' "$work/lintian.log" >&2; fail "lintian found problems"; }
  echo "lintian --pedantic: clean"
else
  echo "lintian not installed: not checked"
fi
root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb failed"; done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/demomenu.desktop" >&2 || fail "the desktop entry is not valid"
  grep -q '^Keywords=' "$root/usr/share/applications/demomenu.desktop" || fail "the desktop entry has no keywords"
fi
for f in usr/bin/demomenu usr/bin/sndh2wav usr/bin/sndhplay usr/share/applications/demomenu.desktop \
         usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/demomenu.png \
         usr/share/man/man6/demomenu.6.gz usr/share/man/man1/{sndh2wav,sndhplay}.1.gz \
         usr/share/bash-completion/completions/{sndh2wav,sndhplay} \
         usr/share/doc/{demomenu,libsndhrender1,libsndhrender-dev}/{copyright,changelog.gz} \
         usr/lib/*/libsndhrender.so.1 usr/include/sndhrender.h usr/lib/*/pkgconfig/sndhrender.pc \
         usr/lib/*/cmake/SndhRender/SndhRenderConfig.cmake; do
  # shellcheck disable=SC2086 # the globs name the multiarch folder
  [ -s "$(echo $root/$f)" ] || fail "$f is not in the package"
done
grep -q '^Exec=demomenu$' "$root/usr/share/applications/demomenu.desktop" || fail "desktop entry runs something else"
# Installed programs must not reach back into the build tree.
if readelf -d "$root/usr/bin/demomenu" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then fail "demomenu keeps the build tree's library path"; fi

# The tool: it runs from its installed place, with the installed library, and says how it is used.
help=$("$root/usr/bin/sndh2wav" --help 2>&1) || fail "sndh2wav --help failed (code $?): $help"
printf '%s' "$help" | grep -qi 'usage' || fail "sndh2wav --help printed no usage: $help"
echo "sndh2wav --help: $(printf '%s\n' "$help" | head -n1)"

# The program, on a virtual display of its own.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
"$root/usr/bin/demomenu" 2>"$work/demomenu.err" &
program=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --class demomenu 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 $program 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || fail "the installed demomenu showed no window: $(cat "$work/demomenu.err")"
sleep 0.5  # a few chooser frames
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Escape 2>/dev/null
for _ in $(seq 50); do kill -0 $program 2>/dev/null || break; sleep 0.1; done
kill -0 $program 2>/dev/null && fail "the installed demomenu is still running after Escape"
wait $program
code=$?
program=""
[ $code -eq 0 ] || fail "the installed demomenu ended with code $code: $(cat "$work/demomenu.err")"
echo "package_test: passed"
