#!/usr/bin/env bash
# A copy of the executable outside any bundle skips the bundle checks; an
# update feed override moves the feed away from the default and fails its check.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/selftest.sh"
selftest_environment
mkdir "$WORK/bin"
cp "$KORROWAN" "$WORK/bin/korrowan"

run_selftest "$WORK/bin/korrowan"
expect_status 0
expect_selftest_output "$OUT" no 0

ZINDLE_UPDATE_FEED=https://elsewhere.example/feed.json run_selftest "$WORK/bin/korrowan"
expect_status 1
expect_selftest_output "$OUT" no 0 yes
expect_nothing_left
pass
