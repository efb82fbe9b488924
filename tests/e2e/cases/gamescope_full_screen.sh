#!/usr/bin/env bash
# Under Steam's Game Mode compositor (XDG_CURRENT_DESKTOP=gamescope) the
# window starts full screen, before the page has reported "ready".
source "$(dirname "$0")/../lib.sh"
use_fixture ready
export VESK_START_QUERY=late XDG_CURRENT_DESKTOP=gamescope
cat >"$WORK/driver.sh" <<'DRIVER'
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

expect_no_line "$OUT" "[game] ready"
grep -qF _NET_WM_STATE_FULLSCREEN "$WORK/wmstate" || fail "not full screen: $(cat "$WORK/wmstate" 2>/dev/null)"
pass
