#!/usr/bin/env bash
# With a session bus a second start of the same bundle presents the running
# window and exits 0; another copy of the bundle, a start without a bus and a
# smoke test run on their own; --selftest never hands over.
source "$(dirname "$0")/../lib.sh"
use_fixture menu
cp -a "$BUNDLE" "$WORK/Other.app"
export OTHER=$WORK/Other.app/korrowan
cat >"$WORK/twice.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$'
timeout 20 "$KORROWAN" >"$WORK/second.out" 2>&1
echo $? >"$WORK/second.status"
kill -0 "$SHELL_PID" 2>/dev/null && echo alive >"$WORK/first.alive"
timeout 60 "$KORROWAN" --selftest >"$WORK/selftest.out" 2>&1
# Runs on its own when its page gets ready; then it is ended.
alone() { # name command...
  local name=$1; shift
  "$@" >"$WORK/$name.out" 2>&1 &
  local pid=$!
  wait_for_line "$WORK/$name.out" '^\[game\] ready$' 40
  kill "$pid"; wait "$pid"
}
alone other "$OTHER"
alone nobus env DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$KORROWAN"
VESK_SMOKE=1 timeout 60 "$KORROWAN" >"$WORK/smoke.out" 2>&1
kill "$SHELL_PID"
DRIVER
export KORROWAN
run_shell --driver "$WORK/twice.sh" --timeout 150
[ "$(cat "$WORK/second.status")" = 0 ] || fail "second start ended with $(cat "$WORK/second.status")"
expect_no_text "$WORK/second.out" "[game] ready"
[ -f "$WORK/first.alive" ] || fail "the first start ended"
# The self-test runs and reports, where a hand-over would print nothing.
[ -s "$WORK/selftest.out" ] || fail "--selftest printed nothing"
expect_line "$WORK/other.out" "[game] ready"
expect_line "$WORK/nobus.out" "[game] ready"
expect_line "$WORK/smoke.out" "[native] smoke test passed"
pass
