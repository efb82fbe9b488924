#!/usr/bin/env bash
# A release that publishes its files one by one: the installed, signed shell
# fetches the signed manifest and only the blobs of the two files that
# changed (never the archive), builds the new bundle from its own files and
# those, and the relaunched shell starts as the new version with the release's
# exact bundle in place and nothing of the update left.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
use_fixture ready
start_feed_server
make_keys

APP=$WORK/apps/Korrowan.app
copy_bundle "$WORK/apps"
sign_bundle "$APP" test
offer_next_release
offer_files "$fresh"
expected_blobs=$(printf '%s\n' "$(blob_of "$fresh/version")" "$(blob_of "$fresh/$game_file")" | LC_ALL=C sort)
[ "$(echo "$expected_blobs" | grep -c .)" = 2 ] || fail "the changed files have no blobs: $expected_blobs"

install_offered_update "$next"
expect_no_text "$ERR" "downloading the whole archive"
requests=$(grep '^GET ' "$WORK/feed/requests" | sed 's/^GET //')
! echo "$requests" | grep -q '^/update.tar.gz$' || fail "the whole archive was fetched: $requests"
for path in /m /m.minisig /files/index; do
  echo "$requests" | grep -qxF "$path" || fail "never fetched $path: $requests"
done
fetched_blobs=$(echo "$requests" | sed -n 's|^/files/||p' | grep -vx index | LC_ALL=C sort)
[ "$fetched_blobs" = "$expected_blobs" ] || fail "fetched blobs: $fetched_blobs; expected only: $expected_blobs"
[ "$(cat "$APP/version")" = "$next" ] || fail "the installed version is $(cat "$APP/version")"
[ "$(snapshot "$APP")" = "$(snapshot "$fresh")" ] || fail "the installed bundle differs from the release"
sed -n "/^\\[native\\] Korrowan $next · game: /,\$p" "$OUT" >"$WORK/new-version-out"
grep -qx '\[game\] ready' "$WORK/new-version-out" || fail "the new version was not ready"
expect_no_text "$ERR" "rolled back"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
leftovers=$(ls -A "$WORK/tmp" | grep -E '^(zdupdate-|korrowan-download-)' || true)
[ -z "$leftovers" ] || fail "left in the temporary folder: $leftovers"
pass
