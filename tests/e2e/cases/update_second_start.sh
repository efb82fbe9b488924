#!/usr/bin/env bash
# A second start while a swap is pending: the shell that accepted the update
# is held still the moment its journal is written (as a slow quit would hold
# it), and the game is started twice more meanwhile, once with the session
# bus and once without. Neither runs the old version from the folder the
# swap is about to move away: both wait, and once the swap has traded the
# folders they start what is at the bundle's path, the new version. At the
# end every process runs from the bundle's path and the update is kept.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
use_fixture updategame
start_feed_server
make_keys

APP=$WORK/apps/Korrowan.app
VERSION=$(cat "$BUNDLE/version")
copy_bundle "$WORK/apps"
offer_next_release
mkdir -p "$WORK/saves" "$WORK/tmp"
printf '{"n":7}' >"$WORK/saves/save.json"
saves_before=$(snapshot "$WORK/saves")
export TMPDIR=$WORK/tmp APP E2E_DIR VERSION NEXT=$next JOURNAL=$WORK/apps/.Korrowan.app.journal
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json

cat >"$WORK/starts.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
say() { echo "$*" >>"$WORK/driver-errors"; }
python3 "$E2E_DIR/tools/stop_at.py" "$WORK/apps" '^\.Korrowan\.app\.journal$' "$SHELL_PID" >"$WORK/stopped" 2>&1 &
watcher=$!
wait_for_line "$WORK/stopped" '^ready$' 30 || { say "no watcher"; exit 1; }
wait_for_line "$OUT" 'auto-accepted' 30 || { say "not accepted"; exit 1; }
wait_for_line "$WORK/stopped" '^\.Korrowan\.app\.journal$' 90 || { say "no journal"; exit 1; }
wait "$watcher" 2>/dev/null
# Nothing more to offer: the new version must not update again.
echo '* 404' >"$WORK/feed/mode"
"$APP/korrowan" >"$WORK/bus.out" 2>"$WORK/bus.err" &
env -u DBUS_SESSION_BUS_ADDRESS "$APP/korrowan" >"$WORK/nobus.out" 2>"$WORK/nobus.err" &
for start in bus nobus; do
  wait_for_line "$WORK/$start.out" '^\[native\] update: waiting for the update to finish$' 30 || say "$start did not wait"
done
# Held a while: neither may run the old version meanwhile.
sleep 2
kill -CONT "$SHELL_PID"
# The swap trades the folders, the new version runs on trial; the starts that
# waited start it too, and the update is kept once it has proved itself.
for _ in $(seq 1 1200); do [ -e "$JOURNAL" ] || break; sleep 0.1; done
[ ! -e "$JOURNAL" ] || say "the swap did not end: $(cat "$JOURNAL")"
wait_for_line "$WORK/nobus.out" "^\\[native\\] Korrowan $NEXT · game: " 60 || say "the start without a bus did not run $NEXT"
for pid in $(pgrep -f -- "$WORK/apps/"); do
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
  case $exe in "$WORK/apps/"*) [ "$exe" = "$APP/korrowan" ] || say "process $pid runs $exe" ;; esac
done
end_processes_of "$APP/korrowan"
DRIVER
KORROWAN=$APP/korrowan VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 run_shell --driver "$WORK/starts.sh" --timeout 240
end_processes_of "$APP/korrowan"
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_line "$OUT" "[native] update $next auto-accepted (test)"
for start in bus nobus; do
  ! grep -q "^\\[native\\] Korrowan $VERSION · game: " "$WORK/$start.out" \
    || fail "the $start start ran the old version: $(cat "$WORK/$start.out")"
done
[ "$(snapshot "$APP")" = "$(snapshot "$fresh")" ] || fail "the bundle is not $next as released"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
[ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the save folder changed: $(ls -lA "$WORK/saves")"
pass
