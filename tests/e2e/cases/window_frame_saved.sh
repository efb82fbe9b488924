#!/usr/bin/env bash
# A resized window's size is saved under "OstrevaineMainWindow", also when the shell ends right
# after the resize, and restored on the next start.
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

# A resize just before quitting is written too, though the delayed write has not run yet.
cat >"$WORK/resize-and-quit.sh" <<'DRIVER'
win=$(wait_for_window)
sleep 0.5
xdotool windowsize --sync "$win" 1100 760
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/resize-and-quit.sh"
expect_line "$settings" "width=1100"
expect_line "$settings" "height=760"
pass
