#!/usr/bin/env bash
# Product code includes only its own layer and the layers below it, each by its path from the
# repository root ("present/layer.h"), or a header of its own folder by name; never a path that
# climbs out with "..". The build's per-layer header folders catch most of this; a relative path
# slips past them, and this finds it.
# layer_includes_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2
# Each layer, then the layers it may include (its own first).
declare -A allowed=(
  [io]="io"
  [player]="player io"
  [assets]="assets"
  [present]="present io"
  [music]="music player io"
  [stage]="stage present music io"
  [intro]="intro stage present music assets io"
  [effects]="effects stage present music assets io"
  [app]="app intro effects stage present music assets player io"
)
status=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    path=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${hit#*:}")
    if [[ $path == *..* ]]; then
      echo "layer_includes_test: $file includes \"$path\", a path that climbs out of its folder" >&2
      status=1
      continue
    fi
    [[ $path == */* ]] || continue  # a header of its own folder
    top=${path%%/*}
    # A subfolder of the file's own folder (player/cpu from player/) is its own.
    [ -d "$(dirname "$file")/$top" ] && continue
    if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
      echo "layer_includes_test: $file ($layer) includes \"$path\" of a layer it may not use" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$layer" --include='*.cpp' --include='*.h' \
             --include='*.S' | sed -E 's/^([^:]+):[0-9]+:/\1:/')
done
[ $status -eq 0 ] && echo "layer_includes_test: passed"
exit $status
