# Installs a signed update whose new version does not start cleanly and
# expects it rolled back; sourced after lib.sh, updates.sh, bundles.sh and
# refusals.sh. Call refusals_begin, put the new version in $WORK/release,
# then call expect_rollback with the reason the old version must log.
expect_rollback() { # reason
  pack "$WORK/release" "$WORK/update.tar.gz"
  offer "$WORK/update.tar.gz" "$NEXT"
  copy_bundle "$WORK/apps"
  local before saves_before
  before=$(snapshot "$APP")
  mkdir -p "$WORK/saves"
  printf '{"n":7}' >"$WORK/saves/save.json"
  printf '{"n":6}' >"$WORK/saves/save.json.bak"
  saves_before=$(snapshot "$WORK/saves")

  export APP E2E_DIR VERSION NEXT
  cat >"$WORK/rollback.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
wait_for_line "$ERR" "^\\[native\\] update $NEXT rolled back: " 150 || exit 1
# The old version starts again, then makes its silent check 8 s later.
checks=$(grep -c '^GET /vesk.json$' "$WORK/feed/requests")
echo "$checks" >"$WORK/checks-before"
for _ in $(seq 1 300); do
  [ "$(grep -c '^GET /vesk.json$' "$WORK/feed/requests")" -gt "$checks" ] && break
  sleep 0.1
done
sleep 2
end_processes_of "$APP/korrowan"
DRIVER
  run_shell --driver "$WORK/rollback.sh" --timeout 240
  end_processes_of "$APP/korrowan"

  [ "$(grep -c 'auto-accepted' "$OUT")" = 1 ] || fail "the update should have been accepted once"
  # The new version says so in its start-up line (a stand-in executable: its version alone).
  grep -qE "^(\\[native\\] Korrowan $NEXT · game: .*|$NEXT)$" "$OUT" || fail "the new version did not start"
  expect_line "$ERR" "[native] update $NEXT rolled back: $1"
  [ "$(grep -c 'rolled back' "$ERR")" = 1 ] || fail "the rollback should be logged once"
  [ "$(grep -c "^\\[native\\] Korrowan $VERSION · game: " "$OUT")" = 2 ] || fail "the old version did not start again"
  [ "$(snapshot "$APP")" = "$before" ] || fail "the application is not the old version as it was"
  [ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
  [ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the save folder changed: $(ls -lA "$WORK/saves")"
  grep -qxF "updates.skip=$NEXT" "$XDG_CONFIG_HOME/Korrowan/settings.ini" \
    || fail "the version is not skipped: $(cat "$XDG_CONFIG_HOME/Korrowan/settings.ini")"
  [ "$(grep -c '^GET /vesk.json$' "$WORK/feed/requests")" -gt "$(cat "$WORK/checks-before")" ] \
    || fail "the old version made no silent check after the rollback"
  [ "$(grep -c '^GET /update.tar.gz$' "$WORK/feed/requests")" = 1 ] || fail "the skipped version was downloaded again"
  expect_clean_tmp
}
