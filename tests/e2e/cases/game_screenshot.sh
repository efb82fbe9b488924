#!/usr/bin/env bash
# The bundled game draws a scene: the middle of the screen is not one flat colour, and its sounds load.
source "$(dirname "$0")/../lib.sh"
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$'
sleep 3
import -window root "$WORK/screen.png"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

expect_line "$OUT" "[game] ready"
[ -s "$WORK/screen.png" ] || fail "no screenshot"
convert "$WORK/screen.png" -gravity center -crop 60%x60%+0+0 +repage "$WORK/middle.png"
colours=$(identify -format %k "$WORK/middle.png")
[ "$colours" -ge 16 ] || fail "the middle of the screen has only $colours colour(s)"
expect_no_text "$ERR" "did not load"
expect_no_text "$ERR" "[game] error"
pass
