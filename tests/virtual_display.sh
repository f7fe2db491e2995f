# A virtual X display for the tests and benchmarks that need a real window (sourced).
#
# start_virtual_display DIR: starts Xvfb (1280x1024x24, a desktop user's size) on a display it
# picks itself and exports DISPLAY once the server accepts clients; its pid is in xvfb, its log in
# DIR/xvfb.log. Xvfb writes the display's number only once it accepts clients, so a dying server
# of an earlier run is never mistaken for ours; a server that does not come up is tried twice
# more. Returns 1 when none did.
start_virtual_display() {
  local dir=$1 attempt
  for attempt in 1 2 3; do
    : >"$dir/display"
    # -noreset: by default the server resets whenever its last client leaves, and a client
    # connecting during that reset (the program, right after a probe or an earlier run) is refused.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 300); do
      if [ -s "$dir/display" ]; then
        DISPLAY=":$(head -n1 "$dir/display")"
        export DISPLAY
        return 0
      fi
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
  done
  return 1
}

# stop_virtual_display: ends the window manager (its pid in wm, where one was started) and the
# server start_virtual_display started, and waits for them.
stop_virtual_display() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
