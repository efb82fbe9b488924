#!/usr/bin/env bash
# A start page that fails to load (its file changes while it is being read)
# logs why and does nothing of a finished load: no "pause" for a page that is
# not there, though the window is minimised and the game not visible.
source "$(dirname "$0")/../lib.sh"
mkdir -p "$WORK/game"
{ printf '<!doctype html><title>big</title><!--'; head -c 400000000 /dev/zero | tr '\0' 'x'; printf -- '-->'; } \
  >"$WORK/game/index.html"
export VESK_GAME_DIR=$WORK/game
cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
xdotool windowminimize --sync "$win"
wait_for_line "$OUT" '^\[native\] → pause$' 10
echo minimised >>"$WORK/steps"
for _ in $(seq 1 100); do
  touch "$WORK/game/index.html"
  grep -qE 'failed: ' "$ERR" && break
  sleep 0.05
done
sleep 2
kill "$SHELL_PID"
DRIVER
VESK_DEBUG=1 run_shell --driver "$WORK/driver.sh"
[ -f "$WORK/steps" ] || fail "the window was not minimised while the page loaded"
grep -qE '^\[native\] (loading|navigation) failed: ' "$ERR" || fail "no line for the failed load"
[ "$(grep -c '^\[native\] → pause$' "$OUT")" = 1 ] || fail "pauses: $(grep -c '^\[native\] → pause$' "$OUT"), expected only the minimise's"
pass
