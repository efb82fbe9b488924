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
cookie=$(mcookie)
# The server takes every cookie in its file whatever display it names; the
# clients' entry for the real number is added once the server has told it.
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
displayfile=$dir/display
: >"$displayfile"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -auth "$XAUTHORITY" 3>"$displayfile" &
xvfb=$!
for _ in $(seq 1 600); do
  grep -q '^[0-9][0-9]*$' "$displayfile" 2>/dev/null && break
  has_exited=$(kill -0 "$xvfb" 2>/dev/null || echo yes)
  [ -z "$has_exited" ] || break
  sleep 0.05
done
number=$(head -n 1 "$displayfile")
if [ -z "$number" ]; then
  say "Xvfb gave no display (pid $xvfb)"
  kill "$xvfb" 2>/dev/null
  exit 0
fi
export DISPLAY=:$number
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
say "Xvfb on $DISPLAY (pid $xvfb), D-Bus ${DBUS_SESSION_BUS_ADDRESS:-none}"

openbox --sm-disable &
wm=$!
wm_up=
for _ in $(seq 1 400); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then wm_up=1; break; fi
  sleep 0.05
done
if [ -n "$wm_up" ]; then say "openbox up (pid $wm)"; else say "openbox not up after 20 s (pid $wm)"; fi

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
kill "$wm" "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
exit 0
