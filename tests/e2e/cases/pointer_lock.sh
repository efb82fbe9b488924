#!/usr/bin/env bash
# A page that does mouse look the browser's way (requestPointerLock on a click,
# movementX/Y of mousemove) under Xvfb, natively on Wayland and through
# XWayland. A request without a click is refused; 200 moves of 40 px arrive as
# movement that sums exactly to them, at the locked canvas, with the position
# held at the lock point; exitPointerLock(), Escape and focus loss each end the
# lock with pointerlockchange; the game's bridge capture and the lock take the
# one capture from each other, each told when it loses it.
source "$(dirname "$0")/../lib.sh"
use_fixture pointerlock

sumx=0 sumy=0 xmoves=() wmoves=()
for i in $(seq 1 200); do
  x=40 y=$(( i % 3 - 1 ))
  xmoves+=(mousemove_relative -- "$x" "$y" sleep 0.002)
  wmoves+=("move $x $y" "sleep 2")
  sumx=$(( sumx + x )) sumy=$(( sumy + y ))
done
printf '%s\n' "${xmoves[@]}" >"$WORK/xmoves"
printf '%s\n' "${wmoves[@]}" >"$WORK/wmoves"

# The page's lines in order, however the session ends the second lock.
expected() {
  printf '%s\n' "lock error" "refused NotAllowedError" "click exit" "change view" "granted" \
    "moved dx=$sumx dy=$sumy events=* points=1" "change none" \
    "click bridge" "bridge dx=400" \
    "click again" "bridge released" "change view" "granted" "change none" \
    "click held" "change view" "change none"
}
check() { # name fail-function
  local want got
  want=$(expected)
  got=$(grep -E '^\[game\] ' "$OUT" | sed 's/^\[game\] //' | grep -vE '^(page up)$' |
        sed -E 's/^(moved dx=[^ ]+ dy=[^ ]+) events=[0-9]+ /\1 events=* /')
  [ "$got" = "$want" ] || "$2" "$1: the page saw:
$got
expected:
$want"
  grep -E '^\[game\] moved ' "$OUT" | sed "s/^\[game\] /$1: /"
  ! grep -q 'motion aimed at' "$OUT" || "$2" "$1: motion reached another element than the locked one"
}

# Under Xvfb: a key press of Escape ends the second lock.
cat >"$WORK/driver.sh" <<'DRIVER'
say() { echo "driver: $*" >>"$OUT.driver"; }
wait_for_line "$OUT" '^\[game\] refused ' || say "no early refusal"
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 300 300 click 1
wait_for_count "$OUT" '^\[game\] granted$' 1 || say "no first lock"
sleep 0.5
mapfile -t moves <"$WORK/xmoves"
xdotool "${moves[@]}"
wait_for_count "$OUT" '^\[game\] change none$' 1 20 || say "exitPointerLock did not end the lock"
xdotool click 1
wait_for_line "$OUT" '^\[game\] click bridge$' || say "no bridge click"
sleep 0.5
for _ in $(seq 1 10); do xdotool mousemove_relative -- 40 0; sleep 0.01; done
wait_for_line "$OUT" '^\[game\] bridge dx=' 20 || say "no bridge motion"
xdotool click 1
wait_for_count "$OUT" '^\[game\] granted$' 2 || say "no second lock"
sleep 0.3
xdotool key Escape
wait_for_count "$OUT" '^\[game\] change none$' 2 || say "Escape did not end the lock"
xdotool mousemove --window "$win" 300 300 click 1
wait_for_count "$OUT" '^\[game\] change view$' 3 || say "no third lock"
xlogo -geometry 200x200+10+10 &
other=$!
for _ in $(seq 1 50); do
  w=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -n 1)
  [ -n "$w" ] && break
  sleep 0.1
done
xdotool windowactivate "$w" 2>/dev/null
wait_for_count "$OUT" '^\[game\] change none$' 3 10 || say "focus loss did not end the lock"
kill "$other"; wait "$other" 2>/dev/null
kill "$SHELL_PID"
DRIVER
run_shell --timeout 120 --driver "$WORK/driver.sh"
[ ! -s "$OUT.driver" ] || fail "the driver stopped"
check Xvfb fail

# Under sway no key can be sent: switching workspaces ends the second lock too.
source "$E2E_DIR/wayland.sh"
cat >"$WORK/driver.sh" <<'DRIVER'
say() { echo "driver: $*" >>"$OUT.driver"; }
leave_and_return() { # count
  sway_msg workspace 2
  wait_for_count "$OUT" '^\[game\] change none$' "$1" 10 || say "leaving did not end lock $1"
  sway_msg workspace 1
  sleep 0.3
}
wait_for_line "$OUT" '^\[game\] refused ' || say "no early refusal"
sleep 0.3
mouse move -4000 -4000
mouse move 960 540
mouse click
wait_for_count "$OUT" '^\[game\] granted$' 1 || say "no first lock"
sleep 0.5
cat "$WORK/wmoves" >"$WORK/mouse"
wait_for_count "$OUT" '^\[game\] change none$' 1 30 || say "exitPointerLock did not end the lock"
mouse click
wait_for_line "$OUT" '^\[game\] click bridge$' || say "no bridge click"
sleep 0.5
for _ in $(seq 1 10); do mouse move 40 0; mouse sleep 10; done
wait_for_line "$OUT" '^\[game\] bridge dx=' 20 || say "no bridge motion"
mouse click
wait_for_count "$OUT" '^\[game\] granted$' 2 || say "no second lock"
leave_and_return 2
mouse click
wait_for_count "$OUT" '^\[game\] change view$' 3 || say "no third lock"
leave_and_return 3
kill "$SHELL_PID"
DRIVER
cases=("native|-" "XWayland|--xwayland")
for c in "${cases[@]}"; do
  IFS='|' read -r name session <<<"$c"
  rm -f "$OUT" "$ERR" "$OUT.driver"
  if [ "$session" = - ]; then session=; fi
  run_wayland_shell $session --timeout 150 --driver "$WORK/driver.sh" \
    --config "for_window [title=\"^Korrowan$\"] floating enable, resize set 1200 800, move position center"
  [ ! -s "$OUT.driver" ] || wayland_fail "$name: the driver stopped"
  check "$name" wayland_fail
  stop_sway
done
pass
