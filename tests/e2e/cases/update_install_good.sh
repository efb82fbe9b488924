#!/usr/bin/env bash
# A signed update with a changed game file, accepted automatically, is
# downloaded, verified, staged and swapped in; the relaunched shell starts as
# the new version and, once its page is ready, the old copy goes; the saves
# are untouched and nothing of the update is left.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
use_fixture ready
start_feed_server
make_keys

APP=$WORK/apps/Korrowan.app
copy_bundle "$WORK/apps"
offer_next_release

mkdir -p "$WORK/saves" "$WORK/tmp"
printf '{"n":7}' >"$WORK/saves/save.json"
printf '{"n":6}' >"$WORK/saves/save.json.bak"
saves_before=$(snapshot "$WORK/saves")

install_offered_update "$next"
[ "$(cat "$APP/version")" = "$next" ] || fail "the installed version is $(cat "$APP/version")"
cmp -s "$APP/$game_file" "$fresh/$game_file" || fail "the changed game file was not installed"
[ "$(snapshot "$APP")" = "$(snapshot "$fresh")" ] || fail "the installed bundle differs from the release"
[ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the save folder changed: $(ls -lA "$WORK/saves")"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
sed -n "/^\\[native\\] Korrowan $next · game: /,\$p" "$OUT" >"$WORK/new-version-out"
grep -qx '\[game\] ready' "$WORK/new-version-out" || fail "the new version was not ready"
expect_no_text "$ERR" "rolled back"
leftovers=$(ls -A "$WORK/tmp" | grep '^zdupdate-' || true)
[ -z "$leftovers" ] || fail "left in the temporary folder: $leftovers"
pass
