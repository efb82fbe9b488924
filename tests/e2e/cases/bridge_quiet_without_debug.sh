#!/usr/bin/env bash
# Without VESK_DEBUG the shell writes no "saved" lines, and starts from a stored save.
source "$(dirname "$0")/../lib.sh"
use_fixture bridge
mkdir -p "$WORK/saves"
printf '{"level":1}' >"$WORK/saves/save.json"
VESK_SMOKE=1 run_shell

expect_status 0
expect_line "$OUT" "[game] page platform=linux version=$(cat "$BUNDLE/version") initialSave={\"level\":1} phase=1"
expect_no_text "$OUT" "[native] saved "
pass
