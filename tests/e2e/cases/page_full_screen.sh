#!/usr/bin/env bash
# The page's own requestFullscreen()/exitFullscreen(), the shell's F11 and
# Escape agree on the window: after each step the window's full-screen state,
# the menu bar (shown exactly out of full screen) and the page's own full screen
# are as the table says. Leaving the page's full screen puts the window back as
# it was before (still full screen when the shell had made it so); F11 in the
# page's full screen leaves both; Escape leaves the page's full screen without
# reaching the page and without releasing the captured mouse.
source "$(dirname "$0")/../lib.sh"
unset NO_AT_BRIDGE
use_fixture pagefullscreen
export ABOUT_PY=$E2E_DIR/tools/about.py
cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] loaded$'
xdotool windowactivate --sync "$win"
# The window's state once it has settled: "full" or "windowed", then the bar.
state() {
  local want=$1 wm bar
  for _ in $(seq 1 50); do
    wm=windowed
    xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN && wm=full
    [ "$wm" = "$want" ] && break
    sleep 0.1
  done
  sleep 0.5
  bar=$(/usr/bin/python3 "$ABOUT_PY" menubar 2>>"$WORK/pyerr" | grep -c menubar)
  echo "$wm bar=$bar"
}
[ -n "$START_FULL" ] && state full >/dev/null
for step in $STEPS; do
  key=${step%%:*} want=${step#*:}
  n=$(grep -c '^\[game\] page full screen' "$OUT")
  xdotool key "$key"
  # Each page key but m changes the page's full screen; wait for the page to say so.
  case $key in f|x|Escape) wait_for_count "$OUT" '^\[game\] page full screen' $((n + 1)) 10 ;; esac
  if [ "$key" = m ]; then
    # Captured: relative motion reaches the page.
    wait_for_line "$OUT" '^\[game\] capture asked$' 10
    for _ in $(seq 1 20); do
      xdotool mousemove_relative -- 4 0 mousemove_relative -- 4 0 mousemove_relative -- 4 0
      grep -q '^\[game\] mouse moved$' "$OUT" && break
      sleep 0.2
    done
  fi
  echo "$key: $(state "$want") page=$(grep '^\[game\] page full screen' "$OUT" | tail -n 1 | awk '{print $NF}')" >>"$WORK/steps"
done
kill "$SHELL_PID"
DRIVER

# name | start query | steps KEY:expected-window-state | expected lines, one per step
while IFS='|' read -r name query steps expected; do
  [ -n "$name" ] || continue
  CASE_NAME=page_full_screen/$name
  rm -f "$WORK/steps" "$WORK/pyerr"
  START_FULL=
  [ -n "$query" ] && START_FULL=1
  export START_FULL STEPS=$steps
  VESK_DEBUG=1 VESK_START_QUERY=$query run_shell --driver "$WORK/driver.sh" --timeout 120
  [ "$(cat "$WORK/steps" 2>/dev/null)" = "$(printf '%s\n' $expected | tr '_' ' ')" ] ||
    fail "steps were:
$(cat "$WORK/steps" 2>/dev/null)
expected:
$(printf '%s\n' $expected | tr '_' ' ')
$(cat "$WORK/pyerr" 2>/dev/null)"
  expect_no_line "$OUT" "[game] escape reached the page"
  expect_no_line "$OUT" "[game] released"
  [ "$name" != captured ] || expect_line "$OUT" "[game] mouse moved"
done <<'TABLE'
windowed page|| f:full x:windowed f:full Escape:windowed | f:_full_bar=0_page=on x:_windowed_bar=1_page=off f:_full_bar=0_page=on Escape:_windowed_bar=1_page=off
windowed F11|| f:full F11:windowed | f:_full_bar=0_page=on F11:_windowed_bar=1_page=off
shell full screen|ready| f:full x:full f:full Escape:full F11:windowed F11:full | f:_full_bar=0_page=on x:_full_bar=0_page=off f:_full_bar=0_page=on Escape:_full_bar=0_page=off F11:_windowed_bar=1_page=off F11:_full_bar=0_page=off
shell full screen F11|ready| f:full F11:windowed | f:_full_bar=0_page=on F11:_windowed_bar=1_page=off
captured|| m:windowed f:full Escape:windowed | m:_windowed_bar=1_page= f:_full_bar=0_page=on Escape:_windowed_bar=1_page=off
TABLE
CASE_NAME=page_full_screen
pass
