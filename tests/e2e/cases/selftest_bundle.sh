#!/usr/bin/env bash
# From the built bundle, without a display, a session bus or a sound server:
# every check in its order with its label, the bundle checks included, and
# nothing left behind.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/selftest.sh"
selftest_environment

run_selftest "$KORROWAN"
expect_status 0
expect_selftest_output "$OUT" yes 0
[ ! -s "$ERR" ] || fail "unexpected standard error output"
expect_nothing_left
pass
