#!/usr/bin/env bash
# An update whose page never reports ready: 60 s after its start the new
# version is stopped, the old copy is put back and starts again, logs the
# rollback and skips that version in its silent check; the saves are untouched.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
source "$E2E_DIR/tools/rollback.sh"
refusals_begin # the fixture game never reports ready

release test
expect_rollback "it was not ready within 60 s"
pass
