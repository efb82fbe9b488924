#!/usr/bin/env bash
# The window carries the bundle's icon; the menu bar shows only out of full
# screen; "About Korrowan" shows one panel with the name, the bundle's version
# and the credit line; asked twice it is still one panel; closing it leaves the
# game running.
source "$(dirname "$0")/../lib.sh"
# The panel is read through the accessibility bus.
unset NO_AT_BRIDGE
use_fixture menu
export ABOUT_PY=$E2E_DIR/tools/about.py
cat >"$WORK/about.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] ready$'
xdotool windowactivate --sync "$win"
sleep 0.5
xprop -id "$win" _NET_WM_ICON >"$WORK/icon" 2>&1
# Full screen after "ready" hides the menu bar; F11 leaves it and shows the bar again.
sleep 1
/usr/bin/python3 "$ABOUT_PY" menubar >"$WORK/bar-full" 2>>"$WORK/pyerr"
xdotool key F11
sleep 1
/usr/bin/python3 "$ABOUT_PY" menubar >"$WORK/bar-windowed" 2>>"$WORK/pyerr"
open_about() { xdotool key F10; sleep 0.7; xdotool key Return; sleep 1.5; }
open_about
/usr/bin/python3 "$ABOUT_PY" >"$WORK/first" 2>>"$WORK/pyerr"
xdotool windowactivate --sync "$win"
sleep 0.5
open_about
/usr/bin/python3 "$ABOUT_PY" >"$WORK/second" 2>>"$WORK/pyerr"
xdotool key Escape
sleep 1
/usr/bin/python3 "$ABOUT_PY" >"$WORK/closed" 2>>"$WORK/pyerr"
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key ctrl+n
wait_for_line "$OUT" '^\[game\] command newGame' 5
xdotool key ctrl+q
DRIVER
run_shell --driver "$WORK/about.sh" --timeout 90
expect_status 0
# The bundle's icon is the window's.
expect_text "$WORK/icon" "Icon (16 x 16)"
[ ! -s "$WORK/bar-full" ] || fail "menu bar shown in full screen"
[ "$(cat "$WORK/bar-windowed")" = menubar ] || fail "no menu bar out of full screen: $(cat "$WORK/pyerr")"
[ "$(grep -c '^window$' "$WORK/first")" = 1 ] || fail "first request: $(cat "$WORK/first" "$WORK/pyerr")"
expect_line "$WORK/first" "text Korrowan"
expect_line "$WORK/first" "text $(cat "$BUNDLE/version")"
expect_line "$WORK/first" "text A game by Zindle"
[ "$(grep -c '^window$' "$WORK/second")" = 1 ] || fail "second request: $(cat "$WORK/second")"
[ ! -s "$WORK/closed" ] || fail "the panel stayed open: $(cat "$WORK/closed")"
expect_text "$OUT" "[game] command newGame"
pass
