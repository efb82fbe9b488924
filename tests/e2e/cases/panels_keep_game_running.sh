#!/usr/bin/env bash
# The shell's own panels take the focus without pausing the game: the menu bar's
# menu (F10) opened and closed, the About panel, and the alert of an update check
# that cannot reach its server. Minimising the window afterwards still pauses.
source "$(dirname "$0")/../lib.sh"
unset NO_AT_BRIDGE
use_fixture menu
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"
export ZINDLE_UPDATE_FEED=http://127.0.0.1:9/vesk.json
export ABOUT_PY=$E2E_DIR/tools/about.py ALERT_PY=$E2E_DIR/tools/alert.py
cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] ready$'
sleep 1
xdotool windowactivate --sync "$win"
# Out of full screen, where the menu bar shows.
xdotool key F11
sleep 1
echo menu >>"$WORK/steps"
xdotool key F10; sleep 0.7; xdotool key Escape; sleep 0.3; xdotool key Escape; sleep 1
echo about >>"$WORK/steps"
xdotool key F10; sleep 0.7; xdotool key Return; sleep 1.5
/usr/bin/python3 "$ABOUT_PY" >"$WORK/about" 2>>"$WORK/pyerr"
xdotool key Escape; sleep 1
xdotool windowactivate --sync "$win"; sleep 1
echo alert >>"$WORK/steps"
xdotool key F10; sleep 0.7; xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return
/usr/bin/python3 "$ALERT_PY" "Check for Updates" OK 30 >"$WORK/alert" 2>>"$WORK/pyerr"
sleep 1
xdotool windowactivate --sync "$win"; sleep 1
echo minimise >>"$WORK/steps"
xdotool windowminimize --sync "$win"
wait_for_line "$OUT" '^\[game\] command pause' 10
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh" --timeout 120
[ "$(tr '\n' ' ' <"$WORK/steps")" = "menu about alert minimise " ] || fail "driver stopped after: $(cat "$WORK/steps")"
[ "$(grep -c '^window$' "$WORK/about")" = 1 ] || fail "no About panel: $(cat "$WORK/about" "$WORK/pyerr")"
expect_text "$WORK/alert" '"title": "Check for Updates"'
# Only the minimised window paused the game.
[ "$(grep -c '^\[game\] command pause' "$OUT")" = 1 ] || fail "pauses: $(grep -E 'command (pause|resume)' "$OUT")"
expect_no_text "$OUT" "[game] command resume-visible"
pass
