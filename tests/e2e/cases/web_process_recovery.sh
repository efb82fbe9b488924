#!/usr/bin/env bash
# Killing the web content process (a descendant of the shell inside the
# engine's sandbox) logs it and reloads the page with the newest save, each time.
source "$(dirname "$0")/../lib.sh"
use_fixture recovery
cat >"$WORK/driver.sh" <<'DRIVER'
kill_web_process() {
  local pid found=
  for pid in $(descendants "$SHELL_PID"); do
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'WebKitWebProcess'; then
      kill -KILL "$pid" && found=1
    fi
  done
  [ -n "$found" ] || echo "no web process among the shell's descendants" >>"$WORK/driver-errors"
}
wait_for_line "$OUT" '^\[game\] saved generation 1$'
kill_web_process
wait_for_line "$OUT" '^\[game\] saved generation 2$'
kill_web_process
wait_for_line "$OUT" '^\[game\] saved generation 3$'
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
[ "$(grep -cxF '[native] web content process ended; reloading' "$ERR")" = 2 ] || fail "expected two reload lines"
expect_line "$OUT" '[game] loaded initialSave=null'
expect_line "$OUT" '[game] loaded initialSave={"generation":1}'
expect_line "$OUT" '[game] loaded initialSave={"generation":2}'
expect_status 0
pass
