#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session: starts a window manager, waits
# until it is up, then runs the shell (and, if given, a driver script beside it).
#   session.sh OUT ERR STATUSFILE DRIVER|- SHELL [ARGS...]
set -u
out=$1 err=$2 statusfile=$3 driver=$4
shift 4

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 400); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  sleep 0.05
done

"$@" >"$out" 2>"$err" &
shell=$!
if [ "$driver" != "-" ]; then
  SHELL_PID=$shell bash -c 'source "$0"; source "$1"' "$(dirname "$0")/driver.sh" "$driver" \
    || echo "driver failed: $?" >>"$out.driver"
fi
wait "$shell"
echo $? >"$statusfile"
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit 0
