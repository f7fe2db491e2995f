#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests: wine_run.sh PREFIX PROGRAM [ARG...].
# PREFIX is a Wine prefix of the build tree's own, made on first use (once, whoever comes first
# among tests running side by side). The exit code is the program's; a crash fails, since the crash
# dialog is switched off (it would wait for a person) and no debugger attaches.
set -uo pipefail
prefix=$1
shift
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine_run: $wine missing (apt-get install wine64)" >&2; exit 2; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No ALSA probing (its messages, its waits), no crash dialog.
export WINEDLLOVERRIDES="winealsa.drv=d;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
mkdir -p "$prefix"
(
  flock 9
  # A server that stays until told to go (the test command ends it after the last test), made
  # before anything else starts one that ends with its last program: each test would then pay
  # for a new server and its services. Programs started here must not keep the lock: they
  # outlive us.
  fresh=0
  /usr/lib/wine/wineserver64 -p >/dev/null 2>&1 9>&- && fresh=1
  if [ ! -f "$prefix/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 9>&- || { echo "wine_run: cannot make the prefix $prefix" >&2; exit 2; }
    fresh=1
  fi
  # A new server's first program starts Wine's services, which stay with the server and keep the
  # first program's output open: a test runner reading it would wait for ever. So that program is
  # this one, with no output; it also waits for a new prefix's set-up to settle, once.
  if [ $fresh = 1 ]; then "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-; fi
) 9>"$prefix.lock" || exit 2
exec "$wine" "$@"
