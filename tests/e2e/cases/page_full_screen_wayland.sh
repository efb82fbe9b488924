#!/usr/bin/env bash
# Under a headless sway, natively on Wayland and through XWayland: the page's
# own full screen (asked and left by clicks) and the compositor's full-screen
# toggle agree on the window. Leaving the page's full screen puts the window
# back as it was (still full screen when the shell had made it so); the
# compositor taking the window out of full screen ends the page's too.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/wayland.sh"
use_fixture pagefullscreen

cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] loaded$' 30
# The window's full-screen mode as the compositor has it (0 or 1), once it is WANT.
mode() {
  local want=$1 got
  for _ in $(seq 1 50); do
    got=$(swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == "Korrowan" and node.get("pid"):
        print(node.get("fullscreen_mode"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))')
    [ "$got" = "$want" ] && break
    sleep 0.1
  done
  sleep 0.3
  echo "$got"
}
mouse move -4000 -4000
mouse move 960 540
[ -n "$START_FULL" ] && mode 1 >/dev/null
for step in $STEPS; do
  what=${step%%:*} want=${step#*:}
  n=$(grep -c '^\[game\] page full screen' "$OUT")
  if [ "$what" = click ]; then mouse click; else sway_msg '[title="^Korrowan$"] fullscreen toggle'; fi
  wait_for_count "$OUT" '^\[game\] page full screen' $((n + 1)) 10
  echo "$what: $(mode "$want") page=$(grep '^\[game\] page full screen' "$OUT" | tail -n 1 | awk '{print $NF}')" >>"$WORK/steps"
done
kill "$SHELL_PID"
DRIVER

# name | session | start query | steps WHAT:expected-mode | expected lines
while IFS='|' read -r name session query steps expected; do
  [ -n "$name" ] || continue
  CASE_NAME=page_full_screen_wayland/$name
  rm -f "$WORK/steps" "$OUT" "$ERR"
  START_FULL=
  case $query in *ready*) START_FULL=1 ;; esac
  export START_FULL STEPS=$steps
  [ "$session" = - ] && session=
  VESK_DEBUG=1 VESK_START_QUERY=$query run_wayland_shell $session --driver "$WORK/driver.sh" --timeout 120
  [ "$(cat "$WORK/steps" 2>/dev/null)" = "$(printf '%s\n' $expected | tr '_' ' ')" ] ||
    wayland_fail "steps were:
$(cat "$WORK/steps" 2>/dev/null)
expected:
$(printf '%s\n' $expected | tr '_' ' ')"
done <<'TABLE'
native windowed|-|clicks| click:1 click:0 click:1 toggle:0 | click:_1_page=on click:_0_page=off click:_1_page=on toggle:_0_page=off
native shell full screen|-|clicks&ready| click:1 click:1 click:1 toggle:0 | click:_1_page=on click:_1_page=off click:_1_page=on toggle:_0_page=off
XWayland windowed|--xwayland|clicks| click:1 click:0 | click:_1_page=on click:_0_page=off
XWayland shell full screen|--xwayland|clicks&ready| click:1 click:1 | click:_1_page=on click:_1_page=off
TABLE
CASE_NAME=page_full_screen_wayland
pass
