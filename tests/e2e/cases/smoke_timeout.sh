#!/usr/bin/env bash
# A page that never posts "ready" ends the smoke run with status 1 after 40 s.
source "$(dirname "$0")/../lib.sh"
use_fixture silent
start=$(date +%s)
VESK_SMOKE=1 run_shell --timeout 120
elapsed=$(( $(date +%s) - start ))

expect_status 1
expect_line "$ERR" "[native] smoke test: no 'ready' within 40 s"
expect_no_line "$OUT" "[native] smoke test passed"
[ "$elapsed" -ge 40 ] || fail "ended after ${elapsed}s, before the 40 s timeout"
pass
