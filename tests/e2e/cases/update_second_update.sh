#!/usr/bin/env bash
# A second update accepted during the first one's trial: the version on trial
# finds the next release, downloads and stages it, and waits until the swap
# that runs it has kept it before starting its own. The third version is then
# killed on trial, before it was ever ready (as a power cut would leave it);
# the next start finds that swap's journal, puts the second version back with
# its saves, and leaves no save copy behind.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
use_fixture updategame
start_feed_server
make_keys

APP=$WORK/apps/Korrowan.app
copy_bundle "$WORK/apps"
offer_next_release
second=$next second_tree=$(snapshot "$fresh")
# The third: the second as released, one version on.
third=${second%%.*}.$(($(echo "$second" | cut -d. -f2) + 1)).0
printf '%s\n' "$third" >"$fresh/version"
sign_bundle "$fresh" test
pack "$WORK/release" "$WORK/third.tar.gz"
offer "$WORK/update.tar.gz" "$second"
# The third never reports ready: caught on trial.
touch "$WORK/game/hold-$third"

mkdir -p "$WORK/saves" "$WORK/tmp"
printf '{"n":7}' >"$WORK/saves/save.json"
printf '{"n":6}' >"$WORK/saves/save.json.bak"
saves_before=$(snapshot "$WORK/saves")
export TMPDIR=$WORK/tmp APP E2E_DIR SECOND=$second THIRD=$third JOURNAL=$WORK/apps/.Korrowan.app.journal
export FEED_PORT
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json

cat >"$WORK/updates.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
say() { echo "$*" >>"$WORK/driver-errors"; }
wait_for_line "$OUT" "auto-accepted" 30 || { say "the first was not accepted"; exit 1; }
wait_for_line "$OUT" "^\\[native\\] Korrowan $SECOND · game: " 90 || { say "$SECOND did not start"; exit 1; }
# The third is offered to the version on trial, which checks 8 s after its start.
cp "$WORK/third.tar.gz" "$WORK/feed/update.tar.gz"
size=$(stat -c %s "$WORK/third.tar.gz")
digest=$(sha256sum <"$WORK/third.tar.gz" | cut -d' ' -f1)
printf '{"version":"%s","url":"http://127.0.0.1:%s/update.tar.gz","size":%s,"sha256":"%s","major":0}' \
  "$THIRD" "$FEED_PORT" "$size" "$digest" >"$WORK/feed/feed.json"
wait_for_line "$OUT" "^\\[native\\] update $THIRD auto-accepted \\(test\\)$" 60 || { say "the second was not accepted"; exit 1; }
wait_for_line "$OUT" "^\\[native\\] update: $THIRD waits for the previous update to finish$" 60 || say "it did not wait"
wait_for_line "$OUT" "^\\[native\\] Korrowan $THIRD · game: " 150 || { say "$THIRD did not start"; exit 1; }
echo '* 404' >"$WORK/feed/mode"
wait_for_line "$OUT" "^\\[game\\] $THIRD held$" 60 || say "$THIRD was not held"
for pid in $(pgrep -f -- "--finish-update $JOURNAL") $(processes_of "$APP/korrowan"); do
  kill -KILL "$pid" 2>/dev/null || true
done
DRIVER
KORROWAN=$APP/korrowan VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 run_shell --driver "$WORK/updates.sh" --timeout 280
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
# The first swap ended before the second began: the journal left is the second's, on trial.
grep -q "\"version\":\"$third\"" "$JOURNAL" || fail "the second swap's journal is gone: $(cat "$JOURNAL" 2>/dev/null)"
grep -q '"step":"trial"' "$JOURNAL" || fail "the second swap is not on trial: $(cat "$JOURNAL")"
[ "$(cat "$APP/version")" = "$third" ] || fail "the third version is not in place"

cat >"$WORK/again.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60 || echo "no ready" >>"$WORK/driver-errors"
kill "$SHELL_PID"
DRIVER
KORROWAN=$APP/korrowan VESK_DEBUG=1 run_shell --driver "$WORK/again.sh" --timeout 120
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_line "$ERR" "[native] update: the update to $third was interrupted; $second is back"
grep -qE "^\\[native\\] Korrowan $second · game: " "$OUT" || fail "the next start did not run $second"
[ "$(snapshot "$APP")" = "$second_tree" ] || fail "the bundle is not $second as released"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
[ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the save folder changed: $(ls -lA "$WORK/saves")"
pass
