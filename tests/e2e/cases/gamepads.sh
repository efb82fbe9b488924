#!/usr/bin/env bash
# A game reading pads the browser's way (getGamepads() every frame, the
# connection events, rumble) with virtual pads standing for real ones, arriving
# the way real ones do (a device node appears in the shell's own /dev/input).
# The page sees nothing before a button press; then every button, each stick
# position to the last bit the standard mapping keeps, the triggers as SDL
# reports them, a tap shorter than a frame, the D-pad as a hat and as buttons;
# rumble reaches the pad and its promises resolve as in a browser ("complete",
# "preempted", reset(), the wrong calls); a window in the background gets no
# input; pads come and go with the browser's slot rules and event order.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/pads.sh"
use_fixture gamepads
use_virtual_pads

cat >"$WORK/driver.sh" <<'DRIVER'
source "$WORK/pad-functions.sh"
say() { echo "driver: $*" >>"$OUT.driver"; }
seen() { grep -cE '^\[game\] (state|connected|disconnected) ' "$OUT"; }
# Sends a command to the pads and waits until the page has reported COUNT more changes.
step() { # count command...
  local want=$(( $(seen) + $1 ))
  shift
  pad "$@"
  wait_for_count "$OUT" '^\[game\] (state|connected|disconnected) ' "$want" 30 || say "the page did not answer '$*'"
}
# What SDL's game-controller layer makes of the pad's axes now, into the pads' log.
sdl_reading() { # name
  local want=$(( $(grep -c "^state $1 " "$WORK/pads.log") + 1 ))
  pad read "$1"
  wait_for_count "$WORK/pads.log" "^state $1 " "$want" 10 || say "no reading of $1"
}
wait_for_line "$OUT" '^\[game\] polling ' 30 || say "the page never polled"
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
P=Xbox_360_Controller
pad attach $P 045e 028e rumble
wait_for_line "$WORK/pads.log" "^attached $P$" 10 || say "no pad attached"
# Below half-way a stick is no gesture: the page still sees no pad.
pad axis $P leftx 13107
sleep 0.5
step 2 button $P a 1
step 1 button $P a 0
step 1 axis $P leftx 0
for axis in leftx lefty rightx righty; do
  for value in -32768 -32767 -12345 -1 1 12345 32767 0; do step 1 axis $P $axis $value; done
done
for value in 16384 32767 0 -16000 -32768; do
  step 1 axis $P lefttrigger $value
  sdl_reading $P
done
step 1 axis $P righttrigger 10000
sdl_reading $P
step 1 axis $P righttrigger -32768
for button in a leftshoulder back start leftstick rightstick dpup dpdown dpleft dpright guide; do
  step 1 button $P $button 1
  step 1 button $P $button 0
done
step 2 tap $P a
# Rumble, one effect at a time.
step 1 button $P y 1
wait_for_line "$OUT" '^\[game\] effect one ' 20 || say "no end of the first effect"
step 1 button $P y 0
step 1 button $P x 1
wait_for_line "$OUT" '^\[game\] effect second ' 20 || say "no end of the second effect"
step 1 button $P x 0
step 1 button $P b 1
wait_for_line "$OUT" '^\[game\] reset ' 20 || say "no reset"
step 1 button $P b 0
step 1 button $P rightshoulder 1
wait_for_line "$OUT" '^\[game\] triggers ' 20 || say "no answer to the wrong calls"
step 1 button $P rightshoulder 0
# The window in the background: the page sees the pad untouched, then as it
# is when the window is back (the button held throughout), nothing between.
step 1 button $P a 1
# The window manager may give the new window the focus as it maps it.
want=$(( $(seen) + 1 ))
xlogo -geometry 200x200+10+10 &
other=$!
for _ in $(seq 1 50); do
  w=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -n 1)
  [ -n "$w" ] && break
  sleep 0.1
done
xdotool windowactivate "$w" 2>/dev/null
wait_for_count "$OUT" '^\[game\] (state|connected|disconnected) ' "$want" 20 || say "focus loss did not reach the page"
pad button $P b 1
pad tap $P x
pad axis $P leftx 20000
sleep 1
pad button $P b 0
pad axis $P leftx 0
sleep 0.5
[ "$(seen)" = "$want" ] || say "the page saw input while the window was in the background"
want=$(( want + 1 ))
xdotool windowactivate "$win" 2>/dev/null
wait_for_count "$OUT" '^\[game\] (state|connected|disconnected) ' "$want" 20 || say "the window's return did not reach the page"
kill "$other"; wait "$other" 2>/dev/null
step 1 button $P a 0
# Pads come and go: a freed slot is reused, the lowest free one first; a pad
# without motors has no actuator; a pad SDL knows nothing of has its D-pad as buttons.
Q=Pad_without_rumble R=Third_pad
step 1 detach $P
step 2 attach $Q 1234 5678
step 1 button $Q dpup 1
step 1 button $Q dpup 0
step 2 attach $P 045e 028e rumble
# Both in one go: the slot's leaving comes before its new arrival.
want=$(( $(seen) + 3 ))
printf 'detach %s\nattach %s 1234 0001\n' $Q $R >"$WORK/pads"
wait_for_count "$OUT" '^\[game\] (state|connected|disconnected) ' "$want" 30 || say "no second exchange"
sleep 0.5
kill "$SHELL_PID"
DRIVER
run_shell --timeout 240 --driver "$WORK/driver.sh"
[ ! -s "$OUT.driver" ] || fail "the driver stopped"
grep -q '^error' "$WORK/pads.log" && fail "the virtual pads failed: $(grep '^error' "$WORK/pads.log")"

# What the page must have seen, worked out from what was sent (and, for the
# triggers, from what SDL reported of them).
python3 - "$OUT" "$WORK/pads.log" >"$WORK/check.out" 2>&1 <<'PY' || fail "the page saw other than what the pads did:
$(cat "$WORK/check.out")"
import decimal, re, sys
out, pads = open(sys.argv[1]).read().splitlines(), open(sys.argv[2]).read().splitlines()
def js(x):  # Number.prototype.toString for these values
    if x == int(x): return str(int(x))
    return format(decimal.Decimal(repr(x)), 'f')
def axis(v): return v / 32768 if v < 0 else v / 32767
sdl = [list(map(int, l.split()[2].split(','))) for l in pads if l.startswith('state ')]
X = 'Xbox 360 Controller (STANDARD GAMEPAD Vendor: 045e Product: 028e)'
def connected(i, name, actuator):
    return f'connected {i} {name} mapping=standard buttons=17 axes=4 connected=true actuator={actuator} listed=true'
rumbler = 'dual-rumble[dual-rumble]'
want = []
def state(i, pressed=(), axes=(0, 0, 0, 0), lt=0, rt=0, lpressed=None, rpressed=None, ltouch=None, rtouch=None):
    p = sorted(set(pressed) | ({6} if lt > 30 / 255 else set()) | ({7} if rt > 30 / 255 else set()))
    t = sorted(set(pressed) | ({6} if lt > 0 else set()) | ({7} if rt > 0 else set()))
    want.append(f'state {i} pressed={",".join(map(str, p))} touched={",".join(map(str, t))} lt={js(lt)} rt={js(rt)} '
                f'axes={",".join(js(axis(a)) for a in axes)}')
want.append(connected(0, X, rumbler))
state(0, [0], [13107, 0, 0, 0])
state(0, [], [13107, 0, 0, 0])
state(0)
for k in range(4):
    for v in [-32768, -32767, -12345, -1, 1, 12345, 32767, 0]:
        a = [0, 0, 0, 0]; a[k] = v; state(0, [], a)
readings = iter(sdl)
for _ in range(5): state(0, lt=next(readings)[4] / 32767)
state(0, rt=next(readings)[5] / 32767)
state(0)
for index in [0, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16]:
    state(0, [index]); state(0)
state(0, [0]); state(0)  # the tap
for index in [3, 2, 1, 5]:
    state(0, [index]); state(0)
state(0, [0]); state(0)  # held; then the window goes to the background
state(0, [0])            # and comes back, the button still held
state(0)
want.append('disconnected 0 connected=false slot=null')
want.append(connected(0, 'Pad without rumble (STANDARD GAMEPAD Vendor: 1234 Product: 5678)', 'null')); state(0)
state(0, [12]); state(0)
want.append(connected(1, X, rumbler)); state(1)
want.append('disconnected 0 connected=false slot=null')
want.append(connected(0, 'Third pad (STANDARD GAMEPAD Vendor: 1234 Product: 0001)', 'null')); state(0)
got = [l[7:] for l in out if re.match(r'^\[game\] (state|connected|disconnected) ', l)]
ok = True
for n in range(max(len(got), len(want))):
    g = got[n] if n < len(got) else '(nothing)'
    w = want[n] if n < len(want) else '(nothing)'
    if g != w:
        print(f'line {n + 1}: the page saw\n  {g}\nexpected\n  {w}'); ok = False; break
effects = [l[7:] for l in out if re.match(r'^\[game\] (effect|reset|bogus|triggers) ', l)]
want_effects = ['effect one complete', 'effect first preempted', 'effect second complete', 'effect stopped preempted',
                'reset complete', 'bogus TypeError', 'effect strong2 invalid-parameter', 'effect long invalid-parameter',
                'triggers not-supported']
if effects != want_effects: print('effects:', effects, 'expected', want_effects); ok = False
rumble = [l for l in pads if l.startswith('rumble ') or l.startswith('triggers ')]
P = 'Xbox_360_Controller'
want_rumble = [f'rumble {P} 65535 32768', f'rumble {P} 0 0', f'rumble {P} 16384 0', f'rumble {P} 0 65535',
               f'rumble {P} 0 0', f'rumble {P} 49151 0', f'rumble {P} 0 0']
if rumble != want_rumble: print('rumble:', rumble, 'expected', want_rumble); ok = False
for l in out:
    if re.search(r'(new object for the same state|object changed in place|older snapshot changed|stale timestamp)', l):
        print('snapshots:', l); ok = False
sys.exit(0 if ok else 1)
PY
expect_line "$OUT" "[game] polling 8 0"
pass
