#!/usr/bin/env bash
# A new version that saves twice and then crashes before it is ready is
# rolled back; the swap is killed right after it has put the old copy back
# and before it has put the saves back (as a power cut there would). The next
# start, decided by how far the swap got, puts back the saves the player
# left in the old version: the old version's last save is not lost.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin
use_fixture updategame
[ -f "$RENAME_SHIM" ] || fail "no $RENAME_SHIM"

copy_bundle "$WORK/release"
printf '%s\n' "$NEXT" >"$WORK/release/Korrowan.app/version"
cat >"$WORK/release/Korrowan.app/korrowan" <<SCRIPT
#!/bin/sh
echo "$NEXT"
printf '{"n":98,"by":"$NEXT"}' >"\$VESK_SAVE_DIR/save.json"
cp "\$VESK_SAVE_DIR/save.json" "\$VESK_SAVE_DIR/save.json.bak"
printf '{"n":99,"by":"$NEXT"}' >"\$VESK_SAVE_DIR/save.json"
exit 3
SCRIPT
sign_bundle "$WORK/release/Korrowan.app" test
pack "$WORK/release" "$WORK/update.tar.gz"
offer "$WORK/update.tar.gz" "$NEXT"
copy_bundle "$WORK/apps"
before=$(snapshot "$APP")
mkdir -p "$WORK/saves"
printf '{"n":7}' >"$WORK/saves/save.json"
printf '{"n":6}' >"$WORK/saves/save.json.bak"
saves_before=$(snapshot "$WORK/saves")
journal=$WORK/apps/.Korrowan.app.journal

cat >"$WORK/kill.sh" <<'DRIVER'
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
wait_for_line "$ERR" '^\[shim\] killed before renaming' 120 || echo "the swap was not stopped" >>"$WORK/driver-errors"
DRIVER
LD_PRELOAD=$RENAME_SHIM VESK_SHIM_KILL_BEFORE_RENAME_OF="save.json.from-$VERSION" \
  run_shell --driver "$WORK/kill.sh" --timeout 200
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_line "$OUT" "$NEXT"
expect_line "$ERR" "[shim] killed before renaming $WORK/saves/save.json.from-$VERSION"
# Stopped where the case means: the old copy back, the saves not yet.
[ "$(cat "$APP/version")" = "$VERSION" ] || fail "the old copy was not back when the swap was killed"
grep -q '"step":"trial"' "$journal" || fail "the journal is not on trial: $(cat "$journal" 2>/dev/null)"
[ "$(cat "$WORK/saves/save.json")" = "{\"n\":99,\"by\":\"$NEXT\"}" ] || fail "the new version's save is not there"

echo '* 404' >"$WORK/feed/mode"
cat >"$WORK/again.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60 || echo "no ready" >>"$WORK/driver-errors"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/again.sh" --timeout 120
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_line "$ERR" "[native] update: the update to $NEXT was interrupted; $VERSION stays"
expect_line "$OUT" '[game] initialSave={"n":7}'
[ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the saves are not the old version's: $(ls -lA "$WORK/saves")"
[ "$(snapshot "$APP")" = "$before" ] || fail "the application is not the old version as it was"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
pass
