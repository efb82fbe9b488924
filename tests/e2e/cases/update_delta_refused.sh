#!/usr/bin/env bash
# Hostile releases published file by file: a blob whose content is not its
# name, a manifest signed by another key, a signed manifest naming a path
# outside the bundle, and a blob server that sends more than the manifest
# says. Each is refused with one log line and falls back to the whole archive,
# which then ends as the archive's own path ends (here: the server answers
# 404, so its alert); the application is unchanged and nothing is left.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin
PLANT='sign_bundle "$APP" test'
fallback='^\[native\] update: fetching only the changed files failed \(.*\); downloading the whole archive$'

# The release $NEXT with one changed game file, published file by file; the
# archive's address answers 404.
publish() {
  release test
  victim=$(cd "$WORK/release/Korrowan.app" && find Resources/game -type f | LC_ALL=C sort | head -n 1)
  printf '\n/* changed */\n' >>"$WORK/release/Korrowan.app/$victim"
  sign_bundle "$WORK/release/Korrowan.app" test
  pack "$WORK/release" "$WORK/update.tar.gz"
  offer "$WORK/update.tar.gz" "$NEXT"
  offer_files "$WORK/release/Korrowan.app"
  sed -i '1i /update.tar.gz 404' "$WORK/feed/mode"
}

# Refused with the archive's 404 after exactly one fallback line naming REASON.
expect_fallback() { # name reason-text
  : >"$ERR"
  expect_refusal "$1" "$(literally "the server answered 404")"
  [ "$(grep -cE "$fallback" "$ERR")" = 1 ] || fail "not one fallback line: $(cat "$ERR")"
  grep -E "$fallback" "$ERR" | grep -qF "$2" || fail "the fallback line does not say \"$2\": $(cat "$ERR")"
  grep -q '^GET /m$' "$WORK/feed/requests" || fail "the manifest was never fetched"
}

publish
blob=$(blob_of "$WORK/release/Korrowan.app/version")
printf '9.9.9\n' >"$WORK/feed/evil"
sed -i "1i /files/$blob 200 evil" "$WORK/feed/mode"
expect_fallback blob_not_its_name "blob does not match its digest"

publish
sign_bundle "$WORK/release/Korrowan.app" other
cp "$WORK/release/Korrowan.app/manifest.minisig" "$WORK/feed/m.minisig"
expect_fallback other_key "not signed with this application's key"
! grep -q '^GET /files/' "$WORK/feed/requests" || fail "files were fetched before the manifest was trusted"

publish
digest=$(sha256sum <"$WORK/release/Korrowan.app/version" | cut -d' ' -f1)
printf 'f\t644\t%s\t%s\t../../outside\n' "$(stat -c %s "$WORK/release/Korrowan.app/version")" "$digest" \
  >>"$WORK/release/Korrowan.app/manifest"
minisign -S -s "$KEYS/test.key" -m "$WORK/release/Korrowan.app/manifest" -x "$WORK/feed/m.minisig" -t test \
  >/dev/null </dev/null || fail "minisign -S failed"
cp "$WORK/release/Korrowan.app/manifest" "$WORK/feed/m"
expect_fallback path_outside "malformed"
[ ! -e "$WORK/outside" ] && [ ! -e "$WORK/apps/outside" ] || fail "a file was written outside the bundle"

publish
blob=$(blob_of "$WORK/release/Korrowan.app/$victim")
head -c 20M /dev/urandom >"$WORK/feed/huge"
sed -i "1i /files/$blob 200 huge" "$WORK/feed/mode"
expect_fallback more_than_listed "is larger than its file"

CASE_NAME=update_delta_refused
pass
