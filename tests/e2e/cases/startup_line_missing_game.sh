#!/usr/bin/env bash
# The start-up line is exact even when the game folder does not exist.
source "$(dirname "$0")/../lib.sh"
export VESK_GAME_DIR=$WORK/no-such-game/
cat >"$WORK/driver.sh" <<'DRIVER'
for _ in $(seq 1 200); do grep -q '^\[native\] Korrowan ' "$OUT" && break; sleep 0.1; done
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

line=$(shell_lines "$OUT" | head -n 1)
[ "$line" = "[native] Korrowan $(cat "$BUNDLE/version") · game: $WORK/no-such-game · saves: $WORK/saves" ] \
  || fail "start-up line was '$line'"
pass
