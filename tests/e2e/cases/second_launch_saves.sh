#!/usr/bin/env bash
# Second starts amid a burst of saves, without a session bus (each runs on its
# own on the same save folder) and with one (it hands over): no write of the
# running shell fails, and the leftovers of a killed write still go at the
# next start that is alone on the folder.
source "$(dirname "$0")/../lib.sh"
use_fixture saves
export KORROWAN
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[native\] saved ' 60 || exit 1
env DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" VESK_START_QUERY= VESK_DEBUG= "$KORROWAN" >"$WORK/nobus.out" 2>&1 &
pid=$!
wait_for_line "$WORK/nobus.out" '^\[game\] ready$' 90
kill "$pid"; wait "$pid"
VESK_START_QUERY= timeout 60 "$KORROWAN" >"$WORK/bus.out" 2>&1
echo $? >"$WORK/bus.status"
sleep 0.5
kill "$SHELL_PID"
DRIVER
VESK_DEBUG=1 VESK_START_QUERY=burst run_shell --driver "$WORK/driver.sh" --timeout 150
saved=$(grep -c '^\[native\] saved ' "$OUT")
[ "$saved" -gt 100 ] || fail "only $saved saves"
expect_no_text "$ERR" "save ignored"
expect_line "$WORK/nobus.out" "[game] ready"
[ "$(cat "$WORK/bus.status")" = 0 ] || fail "the start with a bus ended with $(cat "$WORK/bus.status"): $(cat "$WORK/bus.out")"

# Alone again, a start sweeps what a killed write left.
head -c 4096 /dev/zero >"$WORK/saves/.save.json.Kil1ed"
VESK_SMOKE=1 run_shell
expect_status 0
[ ! -e "$WORK/saves/.save.json.Kil1ed" ] || fail "the killed write's file was left"
pass
