#!/usr/bin/env bash
# After "ready" the window goes full screen; a quit from the page then ends the run.
source "$(dirname "$0")/../lib.sh"
use_fixture fullscreen
cat >"$WORK/driver.sh" <<'DRIVER'
for _ in $(seq 1 200); do grep -qxF "[game] ready" "$OUT" && break; sleep 0.1; done
state=
for _ in $(seq 1 50); do
  win=$(xdotool search --onlyvisible --name '^Korrowan$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && state=$(xprop -id "$win" _NET_WM_STATE 2>/dev/null)
  case $state in *_NET_WM_STATE_FULLSCREEN*) break ;; esac
  sleep 0.1
done
echo "$state" >"$WORK/wmstate"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

expect_text "$WORK/wmstate" "_NET_WM_STATE_FULLSCREEN"
pass
