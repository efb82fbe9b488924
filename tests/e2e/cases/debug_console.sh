#!/usr/bin/env bash
# In debug mode the page's console, its workers' included, reaches the shell's
# output (the engine writes it on its standard error), so a game stuck on its
# loading screen shows why; otherwise it does not.
source "$(dirname "$0")/../lib.sh"
use_fixture console
VESK_SMOKE=1 VESK_DEBUG=1 run_shell
expect_status 0
cat "$OUT" "$ERR" >"$WORK/both"
expect_text "$WORK/both" "CONSOLE LOG page console line"
expect_text "$WORK/both" "CONSOLE ERROR worker console line: decoder failed"

VESK_SMOKE=1 run_shell
expect_status 0
expect_no_text "$OUT" "console line"
expect_no_text "$ERR" "console line"
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
pass
