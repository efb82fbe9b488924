#!/usr/bin/env bash
# With a session bus a second start of the same bundle presents the running
# window and exits 0; another copy of the bundle, or a start without a bus,
# runs on its own; --selftest never hands over.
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
VESK_SMOKE=1 timeout 60 "$OTHER" >"$WORK/other.out" 2>&1
echo $? >"$WORK/other.status"
DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus VESK_SMOKE=1 timeout 60 "$KORROWAN" >"$WORK/nobus.out" 2>&1
echo $? >"$WORK/nobus.status"
kill "$SHELL_PID"
DRIVER
export KORROWAN
run_shell --driver "$WORK/twice.sh" --timeout 150
[ "$(cat "$WORK/second.status")" = 0 ] || fail "second start ended with $(cat "$WORK/second.status")"
expect_no_text "$WORK/second.out" "[game] ready"
[ -f "$WORK/first.alive" ] || fail "the first start ended"
# The self-test runs and reports, where a hand-over would print nothing.
[ -s "$WORK/selftest.out" ] || fail "--selftest printed nothing"
expect_line "$WORK/other.out" "[native] smoke test passed"
expect_line "$WORK/nobus.out" "[native] smoke test passed"
pass
