#!/usr/bin/env bash
# Under a headless sway, natively on Wayland and through XWayland: an output is
# added while the game is full screen, and the game is moved onto it. The shell
# goes on (the page keeps its clock), its window is shown full screen on the new
# output, and a SIGTERM afterwards still ends it with status 0. (Debian 12's
# sway can neither unplug nor disable a headless output, so removal itself
# cannot be driven here.)
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/wayland.sh"
use_fixture updates

cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] tick 3$' 30
swaymsg create_output >/dev/null
# The game's window and the output it stands on.
where() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node, output):
    if node.get("type") == "output":
        output = node["name"]
    if node.get("name") == "Korrowan" and node.get("pid"):
        print(output, node.get("visible"), node.get("fullscreen_mode"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child, output)
walk(json.load(sys.stdin), None)'
}
for _ in $(seq 1 50); do
  [ "$(swaymsg -t get_outputs 2>/dev/null | grep -c '"name"')" -ge 2 ] && break
  sleep 0.1
done
before=$(where)
echo "before: $before" >>"$WORK/where"
swaymsg "[title=\"^Korrowan\$\"] move container to output HEADLESS-2" >>"$WORK/move" 2>&1
n=$(grep -c '^\[game\] tick' "$OUT")
wait_for_count "$OUT" '^\[game\] tick' $((n + 10)) 20
sleep 0.5
echo "after: $(where)" >>"$WORK/where"
kill "$SHELL_PID"
DRIVER

cases=(
  "native|-"
  "XWayland|--xwayland"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name session <<<"$c"
  CASE_NAME=output_added_wayland/$name
  rm -f "$OUT" "$ERR" "$WORK/where" "$WORK/move"
  if [ "$session" = - ]; then session=; fi
  run_wayland_shell $session --config 'for_window [title="^Korrowan$"] fullscreen enable' --driver "$WORK/driver.sh"
  expect_status 0
  [ -s "$WORK/where" ] || wayland_fail "$name: the window was not found"
  expect_line "$WORK/where" "before: HEADLESS-1 True 1"
  expect_line "$WORK/where" "after: HEADLESS-2 True 1"
done
CASE_NAME=output_added_wayland
pass
