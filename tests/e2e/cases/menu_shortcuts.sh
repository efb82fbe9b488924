#!/usr/bin/env bash
# Ctrl shortcuts of the menu bar reach the page while it has the keyboard focus,
# the editing keys edit its text field, F11 toggles full screen, and Ctrl+Q and
# Ctrl+W quit.
source "$(dirname "$0")/../lib.sh"
use_fixture menu
cat >"$WORK/keys.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] ready$'
xdotool windowactivate --sync "$win"
sleep 0.5
for pair in ctrl+n:newGame ctrl+o:openEpisodes ctrl+p:togglePause ctrl+comma:openSettings ctrl+question:help; do
  xdotool key "${pair%%:*}"
  wait_for_line "$OUT" "^\[game\] command ${pair#*:} " 15
done
# Editing keys run the page's editing commands on its text field; each but
# the selection logs the field's value.
xdotool key ctrl+a
sleep 0.4
edits=0
for key in ctrl+x ctrl+v ctrl+z ctrl+shift+z; do
  xdotool key "$key"
  edits=$((edits + 1))
  wait_for_count "$OUT" '^\[game\] value=' "$edits" 10
done
# The page's "ready" has put the window in full screen by now.
state() { # prints _NET_WM_STATE once full screen is $1 (yes or no), or after 10 s
  local s
  for _ in $(seq 1 100); do
    s=$(xprop -id "$win" _NET_WM_STATE 2>/dev/null)
    case $s in *FULLSCREEN*) [ "$1" = yes ] && break ;; *) [ "$1" = no ] && break ;; esac
    sleep 0.1
  done
  echo "$s"
}
state yes >"$WORK/full"
xdotool key F11
state no >"$WORK/windowed"
xdotool key F11
state yes >"$WORK/full-again"
xdotool key ctrl+q
DRIVER
run_shell --driver "$WORK/keys.sh" --timeout 120
expect_status 0
for command in newGame openEpisodes togglePause openSettings help; do
  expect_line "$OUT" "[game] command $command focus=true"
done
[ "$(grep '^\[game\] value=' "$OUT" | tr '\n' ' ')" = "[game] value= [game] value=editable [game] value= [game] value=editable " ] ||
  fail "edits: $(grep '^\[game\] value=' "$OUT" | tr '\n' ' ')"
expect_text "$WORK/full" "_NET_WM_STATE_FULLSCREEN"
expect_no_text "$WORK/windowed" "_NET_WM_STATE_FULLSCREEN"
expect_text "$WORK/full-again" "_NET_WM_STATE_FULLSCREEN"

cat >"$WORK/close.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] ready$'
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key ctrl+w
DRIVER
run_shell --driver "$WORK/close.sh" --timeout 60
expect_status 0
pass
