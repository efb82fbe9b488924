#!/usr/bin/env bash
# An update whose executable exits at once: the old copy is put back and
# starts again, logs the rollback and skips that version in its silent check;
# the saves are untouched.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
source "$E2E_DIR/tools/rollback.sh"
refusals_begin

copy_bundle "$WORK/release"
printf '%s\n' "$NEXT" >"$WORK/release/Korrowan.app/version"
printf '#!/bin/sh\necho "%s"\nexit 7\n' "$NEXT" >"$WORK/release/Korrowan.app/korrowan"
sign_bundle "$WORK/release/Korrowan.app" test
expect_rollback "it exited before it was ready (status 7)"
pass
