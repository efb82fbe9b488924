#!/usr/bin/env bash
# After "ready" the window goes full screen.
source "$(dirname "$0")/../lib.sh"
use_fixture fullscreen
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$'
win=$(wait_for_window)
state=
for _ in $(seq 1 150); do
  state=$(xprop -id "$win" _NET_WM_STATE 2>/dev/null)
  case $state in *_NET_WM_STATE_FULLSCREEN*) break ;; esac
  sleep 0.1
done
echo "window ${win:-none}: $state" >"$WORK/wmstate"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

grep -qF _NET_WM_STATE_FULLSCREEN "$WORK/wmstate" || fail "not full screen: $(cat "$WORK/wmstate" 2>/dev/null)"
pass
