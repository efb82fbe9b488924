#!/usr/bin/env bash
# Natively on Wayland (headless sway), where frames and the focus come from the
# compositor: a virtual pad's press and stick reach the page, leaving for
# another workspace shows the pad untouched and hides what is done with it
# meanwhile, coming back shows it as it is, and it goes away with the event.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/wayland.sh"
source "$E2E_DIR/tools/pads.sh"
use_fixture gamepads
use_virtual_pads

cat >"$WORK/driver.sh" <<'DRIVER'
source "$WORK/pad-functions.sh"
say() { echo "driver: $*" >>"$OUT.driver"; }
seen() { grep -cE '^\[game\] (state|connected|disconnected) ' "$OUT"; }
step() { # count command...
  local want=$(( $(seen) + $1 ))
  shift
  "$@"
  wait_for_count "$OUT" '^\[game\] (state|connected|disconnected) ' "$want" 30 || say "the page did not answer '$*'"
}
wait_for_line "$OUT" '^\[game\] polling ' 30 || say "the page never polled"
sleep 0.5
P=Xbox_360_Controller
pad attach $P 045e 028e rumble
wait_for_line "$WORK/pads.log" "^attached $P$" 10 || say "no pad attached"
step 2 pad button $P a 1
step 1 pad button $P a 0
step 1 pad axis $P leftx 32767
step 1 sway_msg workspace 2
pad button $P b 1
pad tap $P y
sleep 1
pad button $P b 0
sleep 0.5
step 1 sway_msg workspace 1
step 1 pad axis $P leftx 0
step 1 pad detach $P
kill "$SHELL_PID"
DRIVER
run_wayland_shell --timeout 150 --driver "$WORK/driver.sh" \
  --config "for_window [title=\"^Korrowan$\"] floating enable, resize set 1200 800, move position center"
[ ! -s "$OUT.driver" ] || wayland_fail "the driver stopped"
got=$(grep -E '^\[game\] (state|connected|disconnected) ' "$OUT" | sed 's/^\[game\] //')
rest='pressed= touched= lt=0 rt=0'
want="connected 0 Xbox 360 Controller (STANDARD GAMEPAD Vendor: 045e Product: 028e) mapping=standard buttons=17 axes=4 connected=true actuator=dual-rumble[dual-rumble] listed=true
state 0 pressed=0 touched=0 lt=0 rt=0 axes=0,0,0,0
state 0 $rest axes=0,0,0,0
state 0 $rest axes=1,0,0,0
state 0 $rest axes=0,0,0,0
state 0 $rest axes=1,0,0,0
state 0 $rest axes=0,0,0,0
disconnected 0 connected=false slot=null"
[ "$got" = "$want" ] || wayland_fail "the page saw:
$got
expected:
$want"
pass
