#!/usr/bin/env bash
# three.js's PointerLockControls, from the package the demo game uses, unchanged:
# a click locks the pointer, 50 moves of (10, 4) px turn the camera by exactly
# the angle its 0.002 rad a pixel gives (yaw -1, pitch -0.4), and Escape unlocks.
source "$(dirname "$0")/../lib.sh"
use_fixture threelook
THREE=${VESK_THREE:-$(dirname "$KORROWAN")/../three/node_modules/three}
[ -f "$THREE/build/three.module.js" ] || fail "no three.js package at $THREE (built with the demo game)"
cp "$THREE/build/three.module.js" "$THREE/examples/jsm/controls/PointerLockControls.js" "$WORK/game/"

cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] page up$'
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 300 300 click 1
wait_for_line "$OUT" '^\[game\] locked$' 10
sleep 0.5
for _ in $(seq 1 50); do xdotool mousemove_relative -- 10 4; sleep 0.005; done
wait_for_line "$OUT" '^\[game\] camera ' 20
xdotool key Escape
wait_for_line "$OUT" '^\[game\] unlocked$' 10
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

line=$(grep -E '^\[game\] camera ' "$OUT") || fail "the camera never turned"
awk -v l="$line" 'BEGIN {
  split(l, f, /[ =]/); yaw = f[4]; pitch = f[6]
  exit !((yaw + 1) ^ 2 < 1e-12 && (pitch + 0.4) ^ 2 < 1e-12) }' || fail "the camera turned otherwise: $line"
expect_line "$OUT" "[game] unlocked"
echo "${line#"[game] "}"
pass
