#!/usr/bin/env bash
# A swap whose staged copy vanishes between the shell writing the update's
# journal and quitting (the shell is held still meanwhile): nothing is
# exchanged, the old version starts again and the application is as it was.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin

release test
pack "$WORK/release" "$WORK/update.tar.gz"
offer "$WORK/update.tar.gz" "$NEXT"
copy_bundle "$WORK/apps"
before=$(snapshot "$APP")

export APP E2E_DIR VERSION
cat >"$WORK/swap.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
python3 "$E2E_DIR/tools/stop_at.py" "$WORK/apps" '^\.Korrowan\.app\.journal$' "$SHELL_PID" >"$WORK/stopped" 2>&1 &
watcher=$!
wait_for_line "$WORK/stopped" '^ready$' 30 || exit 1
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
wait_for_line "$WORK/stopped" '^\.Korrowan\.app\.journal$' 90
wait "$watcher" 2>/dev/null
# Nothing more to offer: the relaunched shell must not update again.
echo '* 404' >"$WORK/feed/mode"
rm -rf "$WORK/apps"/.Korrowan.app.update-*/Korrowan.app
kill -CONT "$SHELL_PID"
for _ in $(seq 1 900); do
  [ "$(grep -c "^\\[native\\] Korrowan $VERSION · game: " "$OUT")" -ge 2 ] && break
  sleep 0.1
done
sleep 1
end_processes_of "$APP/korrowan"
DRIVER
run_shell --driver "$WORK/swap.sh" --timeout 150
end_processes_of "$APP/korrowan"

expect_line "$OUT" "[native] update $NEXT auto-accepted (test)"
grep -qx '.Korrowan.app.journal' "$WORK/stopped" || fail "no journal was written: $(cat "$WORK/stopped")"
[ "$(grep -c "^\\[native\\] Korrowan $VERSION · game: " "$OUT")" = 2 ] || fail "the old version did not start again"
expect_no_text "$OUT" "[native] Korrowan $NEXT"
[ "$(snapshot "$APP")" = "$before" ] || fail "the application changed"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "left beside the application: $(ls -A "$WORK/apps")"
expect_clean_tmp
pass
