#!/usr/bin/env bash
# Started by Steam on a Deck: Steam's virtual pad stands for the built-in
# controls, which its variables tell SDL to ignore. Both are there (as virtual
# pads with the Deck's ids); the page sees exactly one pad, Steam's, in slot 0,
# and nothing of the other's buttons; SDL runs without udev, as in a container.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/pads.sh"
use_fixture gamepads
use_virtual_pads
export SDL_GAMECONTROLLER_IGNORE_DEVICES=0x28de/0x1205 SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD=1
# As inside Steam's container: SDL without udev, on its own watch of /dev/input.
export SDL_JOYSTICK_DISABLE_UDEV=1

cat >"$WORK/driver.sh" <<'DRIVER'
source "$WORK/pad-functions.sh"
say() { echo "driver: $*" >>"$OUT.driver"; }
seen() { grep -cE '^\[game\] (state|connected|disconnected) ' "$OUT"; }
wait_for_line "$OUT" '^\[game\] polling ' 30 || say "the page never polled"
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
pad attach Steam_Deck 28de 1205 rumble
pad button Steam_Deck a 1
pad attach Steam_Virtual_Gamepad 28de 11ff rumble
wait_for_line "$WORK/pads.log" '^attached Steam_Virtual_Gamepad$' 10 || say "no virtual pad"
pad button Steam_Virtual_Gamepad b 1
wait_for_count "$OUT" '^\[game\] state ' 1 20 || say "the page never saw Steam's pad"
# The Deck's own controls, again, while the page reads every frame.
pad button Steam_Deck a 0
pad button Steam_Deck x 1
pad axis Steam_Deck leftx 32767
sleep 1
pad button Steam_Virtual_Gamepad b 0
wait_for_count "$OUT" '^\[game\] state ' 2 20 || say "no release"
sleep 0.5
kill "$SHELL_PID"
DRIVER
run_shell --timeout 120 --driver "$WORK/driver.sh"
[ ! -s "$OUT.driver" ] || fail "the driver stopped"
got=$(grep -E '^\[game\] (state|connected|disconnected) ' "$OUT" | sed 's/^\[game\] //')
want="connected 0 Steam Virtual Gamepad (STANDARD GAMEPAD Vendor: 28de Product: 11ff) mapping=standard buttons=17 axes=4 connected=true actuator=dual-rumble[dual-rumble] listed=true
state 0 pressed=1 touched=1 lt=0 rt=0 axes=0,0,0,0
state 0 pressed= touched= lt=0 rt=0 axes=0,0,0,0"
[ "$got" = "$want" ] || fail "the page saw:
$got
expected:
$want"
pass
