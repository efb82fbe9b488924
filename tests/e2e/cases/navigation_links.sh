#!/usr/bin/env bash
# A page that sends itself to an https address stays where it is and opens no
# browser; a clicked https link opens the desktop's default browser (here a
# stand-in that records what it was given) and the page stays loaded.
source "$(dirname "$0")/../lib.sh"
use_fixture links

source "$E2E_DIR/tools/browser.sh"
use_recording_browser

cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] still here '
sleep 0.5
[ -e "$WORK/browser.log" ] && cp "$WORK/browser.log" "$WORK/browser-before-click.log"
xdotool windowactivate --sync "$win"
xdotool mousemove --window "$win" 300 300 click 1
for _ in $(seq 1 50); do [ -s "$WORK/browser.log" ] && break; sleep 0.1; done
sleep 1
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

[ ! -e "$WORK/browser-before-click.log" ] || fail "the scripted navigation opened the browser"
expect_line "$OUT" "[game] still here vesk://game/index.html"
[ "$(cat "$WORK/browser.log" 2>/dev/null)" = "https://links.example/clicked" ] \
  || fail "the browser got '$(cat "$WORK/browser.log" 2>/dev/null)', not the clicked link"
[ "$(grep -c '^\[game\] loaded ' "$OUT")" = 1 ] || fail "the page was reloaded or left"
expect_no_text "$ERR" "failed"
pass
