#!/usr/bin/env bash
# Installs the player library from a built tree into a temporary prefix (cmake --install, its two
# parts), then builds the README's example program against it twice, as other programs would:
# with `pkg-config --cflags --libs sndhrender`, and with find_package(SndhRender) in CMake. Runs
# it on a tune and checks what it wrote.
# installed_test.sh BUILD_DIR SOURCE_DIR C_COMPILER
set -u
build=$1 source=$2 cc=$3
fail() { echo "installed_test: $*" >&2; exit 1; }
command -v pkg-config >/dev/null || fail "missing pkg-config"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for part in library development; do
  cmake --install "$build" --prefix "$prefix" --component $part >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install --component $part failed"; }
done
header=$(find "$prefix" -name sndhrender.h)
pc=$(find "$prefix" -name sndhrender.pc)
[ -n "$header" ] && [ -n "$pc" ] || fail "no header or pkg-config file installed"
soname=$(find "$prefix" -name 'libsndhrender.so.*' -type f | head -n1)
[ -n "$soname" ] || fail "no versioned library installed"
readelf -d "$soname" | grep -q 'SONAME.*libsndhrender\.so\.1\]' || fail "the library's SONAME is not libsndhrender.so.1"
# Only the C interface is exported.
others=$(nm -D --defined-only "$soname" | awk '$2 ~ /[TDB]/ {print $3}' | grep -v '^sndhr_' | grep -v '^SNDHRENDER_')
[ -z "$others" ] || fail "the library exports more than its interface: $(echo $others | head -c 300)"

# The example, cut from the README.
awk '/<!-- sndhrender example -->/ {found = 1} found && /^```c$/ {inside = 1; next} inside && /^```$/ {exit}
     inside {print}' "$source/README.md" >"$work/render.c"
lines=$(wc -l <"$work/render.c")
[ "$lines" -gt 10 ] && [ "$lines" -lt 60 ] || fail "the README's example has $lines lines"
libdir=$(dirname "$soname")
export PKG_CONFIG_PATH=$(dirname "$pc")
flags=$(pkg-config --cflags --libs sndhrender) || fail "pkg-config does not know sndhrender"
case "$flags" in *"$build"*) fail "pkg-config points into the build tree: $flags" ;; esac
"$cc" -std=c11 -Wall -Wextra -Werror "$work/render.c" $flags -o "$work/render_pc" || fail "the example does not build with pkg-config"

mkdir -p "$work/cmake"
cp "$work/render.c" "$work/cmake/"
cat >"$work/cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(render_example C)
find_package(SndhRender 1 REQUIRED)
add_executable(render_cmake render.c)
target_link_libraries(render_cmake PRIVATE SndhRender::sndhrender)
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/cmake.log" 2>&1 && cmake --build "$work/cmake/build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "the example does not build with find_package(SndhRender)"; }

tune=$source/tests/data/player/test_tune.sndh
for program in "$work/render_pc" "$work/cmake/build/render_cmake"; do
  out=$(LD_LIBRARY_PATH=$libdir "$program" "$tune" "$work/out.raw") || fail "$program failed: $out"
  [ "$out" = "Player test tones: subtune 2 of 8" ] || fail "$program said '$out'"
  [ "$(stat -c %s "$work/out.raw")" -eq $((44100 * 10 * 4)) ] || fail "$program wrote $(stat -c %s "$work/out.raw") bytes"
  [ -n "$(tr -d '\0' <"$work/out.raw" | head -c 1)" ] || fail "$program wrote silence"
  rm -f "$work/out.raw"
done
echo "installed_test: passed"
