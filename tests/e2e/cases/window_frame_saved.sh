#!/usr/bin/env bash
# A resized window's size is saved under "OstrevaineMainWindow" and restored on the next start.
source "$(dirname "$0")/../lib.sh"
use_fixture silent
cat >"$WORK/resize.sh" <<'DRIVER'
win=$(wait_for_window)
sleep 0.5
xdotool windowsize "$win" 1000 700
sleep 1.5
kill "$SHELL_PID"
DRIVER
cat >"$WORK/measure.sh" <<'DRIVER'
win=$(wait_for_window)
sleep 1
xdotool getwindowgeometry "$win" >"$WORK/geometry"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/resize.sh"
settings=$WORK/config/Korrowan/settings.ini
[ -f "$settings" ] || fail "no settings file"
expect_line "$settings" "[OstrevaineMainWindow]"
expect_line "$settings" "width=1000"
expect_line "$settings" "height=700"

run_shell --driver "$WORK/measure.sh"
expect_text "$WORK/geometry" "Geometry: 1000x700"
pass
