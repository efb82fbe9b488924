#!/usr/bin/env bash
# The bundled game, served from the bundle itself, starts cleanly and reports ready.
source "$(dirname "$0")/../lib.sh"
VESK_SMOKE=1 run_shell

expect_status 0
expect_text "$OUT" "· game: $BUNDLE/Resources/game ·"
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
grep -qxE '\[game\] (webgl|2d) view' "$OUT" || fail "the game did not say which view it draws"
expect_line "$OUT" "[game] new game"
expect_no_text "$ERR" "[game] error"
pass
