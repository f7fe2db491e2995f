#!/usr/bin/env bash
# Each tool's --version, --help, manual page and bash completion against one another: every long
# option --help lists is in the manual and offered by the completion, the manual renders without
# warnings, --help has examples.
# tool_docs_test.sh TOOLS_BIN_DIR MANUAL_DIR COMPLETION_DIR VERSION
set -u
bin=$1 manuals=$2 completions=$3 version=$4
status=0
fail() { echo "tool_docs_test: $*" >&2; status=1; }
for tool in sndh2wav sndhplay; do
  line=$("$bin/$tool" --version) || fail "$tool --version failed"
  [ "$line" = "$tool $version" ] || fail "$tool --version says '$line'"
  help=$("$bin/$tool" --help) || fail "$tool --help failed"
  printf '%s\n' "$help" | grep -q '^Examples:' || fail "$tool --help has no examples"
  options=$(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z-]+' | sort -u)
  [ -n "$options" ] || fail "$tool --help lists no options"

  page=$(ls "$manuals"/$tool.[0-9].gz 2>/dev/null | head -n1)
  if [ -z "$page" ]; then
    fail "no manual page for $tool in $manuals"
  elif command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$tool's manual: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
    for o in $options; do
      printf '%s\n' "$text" | grep -q -- "$o" || fail "$tool's manual does not describe $o"
    done
  fi

  offered=$(bash -c '. "$1"; COMP_WORDS=("$2" --); COMP_CWORD=1; "_$2"; printf "%s\n" "${COMPREPLY[@]}"' _ \
            "$completions/$tool" "$tool")
  for o in $options; do
    printf '%s\n' "$offered" | grep -qx -- "$o" || fail "$tool's completion does not offer $o"
  done
done
[ $status -eq 0 ] && echo "tool_docs_test: passed"
exit $status
