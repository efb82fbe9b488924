#!/usr/bin/env bash
# SIGTERM ends the shell with the page's last save written whatever else is
# open: the About panel, an alert waiting in its own loop, a menu of the menu
# bar, or a page whose script never returns (its earlier save stays). Each
# prints how long the end took after the signal.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
# Panels and alerts are read through the accessibility bus.
unset NO_AT_BRIDGE
use_fixture flush
start_feed_server
printf '{"version":"%s"}' "$(cat "$BUNDLE/version")" >"$WORK/feed/same.json"
echo "* 200 same.json" >"$WORK/feed/mode"
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/ ALERT_PY=$E2E_DIR/tools/alert.py ABOUT_PY=$E2E_DIR/tools/about.py

cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] loaded$' 30
xdotool windowactivate --sync "$win"
sleep 0.5
case $WINDOW in
  about)
    xdotool key F10; sleep 0.7; xdotool key Return
    for _ in $(seq 1 30); do
      [ "$(/usr/bin/python3 "$ABOUT_PY" 2>>"$WORK/pyerr" | grep -c '^window$')" = 1 ] && { echo open >"$WORK/opened"; break; }
      sleep 0.3
    done ;;
  alert)
    xdotool key F10; sleep 0.7; xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return
    /usr/bin/python3 "$ALERT_PY" "Check for Updates" "" 30 >"$WORK/opened" 2>>"$WORK/pyerr" ;;
  menu)
    xdotool key F10
    wait_for_line "$OUT" 'visibility: active=true' 10
    sleep 1
    /usr/bin/python3 "$ABOUT_PY" menubar >/dev/null 2>>"$WORK/pyerr" && echo open >"$WORK/opened" ;;
  hung)
    wait_for_line "$OUT" '^\[game\] hanging$' 10 && sleep 0.5 && echo open >"$WORK/opened" ;;
esac
start=$(date +%s.%N)
kill -TERM "$SHELL_PID"
for _ in $(seq 1 2000); do has_ended "$SHELL_PID" && break; sleep 0.005; done
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }' >"$WORK/quit-seconds"
DRIVER

for WINDOW in about alert menu hung; do
  export WINDOW
  CASE_NAME=quit_with_windows/$WINDOW
  rm -rf "$WORK/saves" "$WORK/opened" "$WORK/quit-seconds"
  query=
  [ $WINDOW = hung ] && query=hang=1
  VESK_DEBUG=1 VESK_START_QUERY=$query run_shell --driver "$WORK/driver.sh" --timeout 90
  [ -s "$WORK/opened" ] || fail "the $WINDOW window did not open: $(cat "$WORK/pyerr" 2>/dev/null)"
  expect_status 0
  seconds=$(cat "$WORK/quit-seconds" 2>/dev/null || echo '?')
  # Far beyond the flush and the deadline alike: only a shell that no longer heeds the signal takes this long.
  awk -v s="$seconds" 'BEGIN { exit !(s + 0 > 0 && s + 0 < 10) }' || fail "ended ${seconds} s after SIGTERM"
  expected='s.flushed === 1 && s.part === 5'
  [ $WINDOW = hung ] && expected='s.flushed === 0 && s.part === 0'
  node -e "const s = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8')); process.exit($expected ? 0 : 1)" \
    "$WORK/saves/save.json" 2>/dev/null || fail "save.json holds '$(cat "$WORK/saves/save.json" 2>/dev/null)'"
  echo "$WINDOW: ended $seconds s after SIGTERM"
done
CASE_NAME=quit_with_windows
pass
