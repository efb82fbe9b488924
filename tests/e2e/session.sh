#!/usr/bin/env bash
# Runs inside dbus-run-session: starts its own X server on a display number the
# server picks itself (no race between parallel cases for lock files), with a
# cookie and no TCP, then a window manager, waits until both are up, then runs
# the shell (and, if given, a driver script beside it). Everything the session
# says goes to the caller's session log, each step named.
#   session.sh OUT ERR STATUSFILE DRIVER|- SHELL [ARGS...]
set -u
out=$1 err=$2 statusfile=$3 driver=$4
shift 4
dir=$(dirname "$out")
say() { echo "[session $(date -u +%H:%M:%S.%N | cut -c1-12)] $*"; }

export XAUTHORITY=$dir/xauthority
displayfile=$dir/display
xvfb= wm=

# Starts Xvfb and openbox; false, with both stopped, when either is not up and
# answering. A display the server names can still be unreachable on a loaded
# machine now and then (seen: openbox "Failed to open the display" and the
# next client hanging), so the caller tries again on a fresh server.
start_display() {
  local cookie number
  cookie=$(mcookie)
  # The server takes every cookie in its file whatever display it names; the
  # clients' entry for the real number is added once the server has told it.
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  : >"$displayfile"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -auth "$XAUTHORITY" 3>"$displayfile" &
  xvfb=$!
  for _ in $(seq 1 600); do
    grep -q '^[0-9][0-9]*$' "$displayfile" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  number=$(head -n 1 "$displayfile")
  if [ -z "$number" ]; then
    say "Xvfb gave no display (pid $xvfb)"
    stop_display
    return 1
  fi
  export DISPLAY=:$number
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  if ! timeout 10 xprop -root >/dev/null 2>&1; then
    say "Xvfb named $DISPLAY but does not answer (pid $xvfb)"
    stop_display
    return 1
  fi
  say "Xvfb on $DISPLAY (pid $xvfb), D-Bus ${DBUS_SESSION_BUS_ADDRESS:-none}"
  openbox --sm-disable &
  wm=$!
  for _ in $(seq 1 200); do
    if timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      say "openbox up (pid $wm)"
      return 0
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  say "openbox not up (pid $wm)"
  stop_display
  return 1
}

stop_display() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
  # A server that does not answer may not heed SIGTERM either.
  for _ in $(seq 1 50); do
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -z "$xvfb" ] || kill -9 "$xvfb" 2>/dev/null
  wait $wm $xvfb 2>/dev/null
  wm= xvfb=
}

up=
for attempt in 1 2 3; do
  if start_display; then up=1; break; fi
  say "display not up (attempt $attempt of 3)"
done
[ -n "$up" ] || exit 0

"$@" >"$out" 2>"$err" &
shell=$!
say "shell started (pid $shell): $*"
if [ "$driver" != "-" ]; then
  SHELL_PID=$shell bash -c 'source "$0"; source "$1"' "$(dirname "$0")/driver.sh" "$driver" \
    || echo "driver failed: $?" >>"$out.driver"
  say "driver done"
fi
wait "$shell"
status=$?
echo "$status" >"$statusfile"
say "shell ended with status $status"
stop_display
exit 0
