#!/usr/bin/env bash
# With VESK_SMOKE=1 a page that posts "ready" ends the run with status 0.
source "$(dirname "$0")/../lib.sh"
use_fixture ready
VESK_SMOKE=1 run_shell

expect_status 0
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
expect_line "$OUT" "[native] Korrowan $(cat "$BUNDLE/version") · game: $WORK/game · saves: $WORK/saves"
pass
