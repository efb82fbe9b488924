#!/usr/bin/env bash
# The start-up line is exact even when the game folder does not exist.
source "$(dirname "$0")/../lib.sh"
export VESK_GAME_DIR=$WORK/no-such-game/
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[native\] Korrowan ' 
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

line=$(shell_lines "$OUT" | head -n 1)
[ "$line" = "[native] Korrowan $(cat "$BUNDLE/version") · game: $WORK/no-such-game · saves: $WORK/saves" ] \
  || fail "start-up line was '$line'"
pass
