#!/usr/bin/env bash
# A web process that dies three times in a row before the game's first load
# finishes (killed here while the page is still loading) is not reloaded a
# fourth time: an alert says what happened and names the log (this run's
# standard error file), and Quit ends the shell with status 1.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
unset NO_AT_BRIDGE
use_fixture stuck
export ALERT_PY=$E2E_DIR/tools/alert.py
cat >"$WORK/driver.sh" <<'DRIVER'
# Kills the first web process among the shell's descendants not killed before
# (the process itself, not the bubblewrap around it, which would leave it running),
# once it spins in the page's script: killed before it has told the shell its
# process id, the engine aborts the whole shell ("readPIDFromPeer: Unexpected
# short read"), which is not the case this tests.
spinning() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  set -- ${stat##*) }
  [ "${12:-0}" -ge 30 ]
}
kill_next_web_process() {
  local pid
  for _ in $(seq 1 900); do
    for pid in $(descendants "$SHELL_PID"); do
      grep -qx "$pid" "$WORK/killed" 2>/dev/null && continue
      if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = WebKitWebProces ] && spinning "$pid"; then
        echo "$pid" >>"$WORK/killed"
        kill -KILL "$pid"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
for n in 1 2 3; do
  kill_next_web_process || echo "no web process to kill the ${n}th time" >>"$WORK/driver-errors"
done
/usr/bin/python3 "$ALERT_PY" "Korrowan cannot start the game" "" 30 >"$WORK/alert" 2>>"$WORK/pyerr"
# No fourth web process was started while the alert was up.
for pid in $(descendants "$SHELL_PID"); do
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = WebKitWebProces ]; then
    grep -qx "$pid" "$WORK/killed" || echo "a web process was started again: $pid" >>"$WORK/driver-errors"
  fi
done
/usr/bin/python3 "$ALERT_PY" "Korrowan cannot start the game" Quit 5 >/dev/null 2>>"$WORK/pyerr"
DRIVER
run_shell --driver "$WORK/driver.sh" --timeout 240

[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_status 1
[ "$(grep -cxF '[native] web content process ended; reloading' "$ERR")" = 2 ] || fail "expected two reloads"
expect_line "$ERR" '[native] web content process ended 3 times before the game loaded; not reloading'
expect_alert "$WORK/alert" "Korrowan cannot start the game" \
  "The web engine that runs the game stopped 3 times in a row before the game had loaded (its web content process ended each time), so Korrowan stopped trying. What the engine reported is in $ERR." \
  Quit
pass
