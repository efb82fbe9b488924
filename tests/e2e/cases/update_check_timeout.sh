#!/usr/bin/env bash
# A feed server that accepts the request and never answers ends the check with
# the transfer's timeout in the failure alert, and the page keeps posting while
# the check waits.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
unset NO_AT_BRIDGE
use_fixture updates
start_feed_server
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT
export ALERT_PY=$E2E_DIR/tools/alert.py
cat >"$WORK/check.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] tick 3$'
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key F10; sleep 0.7; xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return
wait_for_line "$WORK/feed/requests" '^GET /vesk.json$' 10
grep -c '^\[game\] tick' "$OUT" >"$WORK/ticks-asked"
/usr/bin/python3 "$ALERT_PY" "Check for Updates" "" 40 >"$WORK/alert" 2>>"$WORK/pyerr"
grep -c '^\[game\] tick' "$OUT" >"$WORK/ticks-alert"
/usr/bin/python3 "$ALERT_PY" "Check for Updates" OK 5 >/dev/null 2>>"$WORK/pyerr"
sleep 0.5
xdotool windowactivate --sync "$win"
sleep 0.3
xdotool key ctrl+q
DRIVER
run_shell --driver "$WORK/check.sh" --timeout 120
expect_status 0
expect_alert "$WORK/alert" "Check for Updates" $'The update server can\'t be reached right now.\n\nSocket I/O timed out' OK
# The page posted all along: the wait is the network's, not the main loop's.
asked=$(cat "$WORK/ticks-asked") answered=$(cat "$WORK/ticks-alert")
[ $((answered - asked)) -ge 20 ] || fail "the page posted only $((answered - asked)) ticks while the check waited"
pass
