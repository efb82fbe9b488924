#!/usr/bin/env bash
# Links that lead out of the bundle only together: a signed release holding
# y -> . and x -> y/.. (x is the folder that holds the bundle) is refused as
# unsigned. A link planted beside the application under a staging folder's
# name (of a process that runs: process 1) stays as it was and nothing is
# written where it points: the refused update never reaches the staging step,
# and each install makes a staging folder of its own.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin

release test
ln -s . "$WORK/release/Korrowan.app/y"
ln -s y/.. "$WORK/release/Korrowan.app/x"
sign_bundle "$WORK/release/Korrowan.app" test
grep -qP '^l\t-\t-\ty/\.\.\tx$' "$WORK/release/Korrowan.app/manifest" || fail "the manifest does not list x"
pack "$WORK/release" "$WORK/bad.tar.gz"
offer "$WORK/bad.tar.gz" "$NEXT"
expect_refusal two_links "$(literally "the update's signature isn't valid, so it wasn't installed")"

# The same with a link waiting at the staging path.
mkdir -p "$WORK/elsewhere"
PLANT='ln -s "$WORK/elsewhere" "$WORK/apps/.Korrowan.app.update-1-planted"' expect_refusal two_links_staging_link "$(literally "the update's signature isn't valid, so it wasn't installed")"
[ "$(readlink "$WORK/apps/.Korrowan.app.update-1-planted")" = "$WORK/elsewhere" ] || fail "the planted link was changed"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "something was written through the planted link: $(ls -A "$WORK/elsewhere")"

CASE_NAME=update_link_escapes
pass
