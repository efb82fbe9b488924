#!/usr/bin/env bash
# Real engines' own mouse look, unchanged from the npm registry (three.js's
# PointerLockControls, PlayCanvas's Mouse), and the browser's rules around the
# lock, on X11 (Xvfb), natively on Wayland and, for the clicks, through
# XWayland. Prints one table of the rows, a column per session and engine:
#   look      50 moves of (10, 4) px turn the view exactly
#   reload    a page that reloads while locked starts free, its pointer moving
#   clicks    clicks and wheel while locked reach the locked element, at the lock point
#   frame     a same-origin frame's canvas locks and gets the motion
#   screen    in the page's full screen, one Escape ends both
#   escape    the Escape that ends the lock never reaches the page
#   buttons   moves carry the button held now (1), then none (0)
#   removed   a locked element taken out of the page unlocks at once
#   pointer   pointermove carries button -1
source "$(dirname "$0")/../lib.sh"
use_fixture engines
THREE=${VESK_THREE:-$(dirname "$KORROWAN")/../three/node_modules/three}
PLAYCANVAS=${VESK_PLAYCANVAS:-$(dirname "$KORROWAN")/../engines/node_modules/playcanvas}
[ -f "$THREE/build/three.module.js" ] || fail "no three.js package at $THREE (built with the demo game)"
[ -f "$PLAYCANVAS/build/playcanvas.min.js" ] || fail "no PlayCanvas package at $PLAYCANVAS (built with the tests)"
cp "$THREE/build/three.module.js" "$THREE/examples/jsm/controls/PointerLockControls.js" \
  "$PLAYCANVAS/build/playcanvas.min.js" "$WORK/game/"

xmoves=() wmoves=()
for _ in $(seq 1 50); do xmoves+=(mousemove_relative -- 10 4 sleep 0.005); wmoves+=("move 10 4" "sleep 2"); done
printf '%s\n' "${xmoves[@]}" >"$WORK/xmoves"
printf '%s\n' "${wmoves[@]}" >"$WORK/wmoves"

# Which rows a session's page lines show; "-" where the session did not try it.
rows() { # out engine plan
  local out=$1 engine=$2 plan=$3 wheel=${4:-3} look
  has() { grep -qxF -- "[game] $1" "$out"; }
  if [ "$engine" = three ]; then look='look yaw=-1.000000000 pitch=-0.400000000'; else look='look dx=500 dy=200'; fi
  row() { if [[ " $plan " != *" $1 "* ]]; then echo "$1 -"; elif eval "$2"; then echo "$1 ok"; else echo "$1 FAILED"; fi; }
  row look "has '$look'"
  row reload "has 'reloaded locked=none' && has 'free move seen'"
  # Through XWayland the first wheel notch after the capture's warp can go missing
  # before the page (X11's scroll valuators start again): every one that comes counts.
  row clicks "grep -qxE '\\[game\\] clicks locked=4 elsewhere=0 at=lock point wheel locked=$wheel elsewhere=0' '$out'"
  row frame "has 'frame change fcanvas top=none' && has 'frame moved dx=50' && has 'frame change none top=none'"
  row screen "has 'fullscreen on' && has 'fullscreen off' && [ \$(grep -cxF '[game] change none' '$out') -ge 2 ]"
  row escape "[ \$(grep -cxF '[game] change none' '$out') -ge 1 ] && ! grep -q 'page saw Escape' '$out'"
  row buttons "grep -qE '^\[game\] buttons held=1 free=0 ' '$out'"
  row removed "has 'removed locked=none'"
  row pointer "grep -qE '^\[game\] buttons .* pointermove button=-1$' '$out'"
}

FULL="look reload clicks frame screen escape buttons removed pointer"
CLICKS="look clicks escape"
declare -A table
columns=()
record() { # column out engine plan [wheel notches that must arrive]
  columns+=("$1")
  while read -r row result; do table[$row,$1]=$result; done < <(rows "$2" "$3" "$4" "${5:-3}")
  { grep -E "^\[game\] " "$2" || true; } | sed "s|^|$1: |" >>"$WORK/seen"
}

# Under Xvfb.
cat >"$WORK/x11.sh" <<'DRIVER'
say() { echo "driver: $*" >>"$OUT.driver"; }
step() { wait_for_line "$OUT" "$1" "${2:-20}" || say "no line '$1'"; }
count() { wait_for_count "$OUT" "$1" "$2" 20 || say "fewer than $2 lines '$1'"; }
burst() { for _ in $(seq 1 10); do xdotool mousemove_relative -- 5 0; sleep 0.01; done; }
step '^\[game\] page up ' 40
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 300 300 click 1
step '^\[game\] change (view|body)$'
sleep 0.5
mapfile -t moves <"$WORK/xmoves"
xdotool "${moves[@]}"
step '^\[game\] look '
for _ in 1 2 3 4; do xdotool click 1; sleep 0.15; done
for _ in 1 2 3; do xdotool click 5; sleep 0.15; done
step '^\[game\] clicks '
xdotool mousedown 1; sleep 0.2; burst; sleep 0.3; xdotool mouseup 1; sleep 0.2; burst
step '^\[game\] buttons '
xdotool key Escape
count '^\[game\] change none$' 1
[ "$PLAN" = clicks ] && { sleep 0.5; kill "$SHELL_PID"; exit 0; }
xdotool mousemove --window "$win" 300 300 click 1
step '^\[game\] fullscreen on$'
sleep 1
xdotool mousemove --window "$win" 300 300 click 1
count '^\[game\] change (view|body)$' 2
sleep 1
xdotool key Escape
step '^\[game\] fullscreen off$'
count '^\[game\] change none$' 2
sleep 1
xdotool mousemove --window "$win" 300 300 click 1
step '^\[game\] removed '
xdotool mousemove --window "$win" 120 150 click 1
step '^\[game\] frame change fcanvas '
sleep 0.3; burst
step '^\[game\] frame change none '
xdotool mousemove --window "$win" 300 300 click 1
step '^\[game\] reloaded '
sleep 0.5
xdotool mousemove --window "$win" 400 320; sleep 0.2; xdotool mousemove --window "$win" 420 340
step '^\[game\] free move seen$'
kill "$SHELL_PID"
DRIVER
for engine in three playcanvas; do
  rm -f "$OUT" "$ERR" "$OUT.driver"
  PLAN=full VESK_START_QUERY="engine=$engine" run_shell --timeout 150 --driver "$WORK/x11.sh"
  [ ! -s "$OUT.driver" ] || fail "X11, $engine: the driver stopped"
  record "X11/$engine" "$OUT" "$engine" "$FULL"
done

# Under sway: natively, and the clicks through XWayland.
source "$E2E_DIR/wayland.sh"
cat >"$WORK/wayland.sh" <<'DRIVER'
say() { echo "driver: $*" >>"$OUT.driver"; }
step() { wait_for_line "$OUT" "$1" "${2:-20}" || say "no line '$1'"; }
count() { wait_for_count "$OUT" "$1" "$2" 20 || say "fewer than $2 lines '$1'"; }
burst() { for _ in $(seq 1 10); do mouse move 5 0; mouse sleep 10; done; }
to() { mouse move -4000 -4000; mouse move "$1" "$2"; mouse sleep 100; }
step '^\[game\] page up ' 40
sleep 0.5
# The middle of the screen: the crosshair in the middle of the window.
to 960 540
mouse click
step '^\[game\] change (view|body)$'
sleep 0.5
cat "$WORK/wmoves" >"$WORK/mouse"
step '^\[game\] look ' 30
for _ in 1 2 3 4; do mouse click; mouse sleep 150; done
for _ in 1 2 3; do mouse wheel 1; mouse sleep 150; done
step '^\[game\] clicks '
mouse press; mouse sleep 200; burst; mouse sleep 300; mouse release; mouse sleep 200; burst
step '^\[game\] buttons '
mouse key escape
count '^\[game\] change none$' 1
[ "$PLAN" = clicks ] && { sleep 0.5; kill "$SHELL_PID"; exit 0; }
sleep 0.3
mouse click
step '^\[game\] fullscreen on$'
sleep 1
mouse click
count '^\[game\] change (view|body)$' 2
sleep 1
mouse key escape
step '^\[game\] fullscreen off$'
count '^\[game\] change none$' 2
sleep 1
to 960 540
mouse click
step '^\[game\] removed '
# The frame in the window's top left corner (the window is 1200 x 800 in the middle).
to 480 320
mouse click
step '^\[game\] frame change fcanvas '
sleep 0.3; burst
step '^\[game\] frame change none '
to 960 540
mouse click
step '^\[game\] reloaded '
sleep 0.5
mouse move 20 0; mouse sleep 200; mouse move 20 0
step '^\[game\] free move seen$'
kill "$SHELL_PID"
DRIVER
sessions=("Wayland|-|three|full" "Wayland|-|playcanvas|full" "XWayland|--xwayland|playcanvas|clicks")
for s in "${sessions[@]}"; do
  IFS='|' read -r name session engine plan <<<"$s"
  rm -f "$OUT" "$ERR" "$OUT.driver"
  if [ "$session" = - ]; then session=; fi
  PLAN=$plan VESK_START_QUERY="engine=$engine" run_wayland_shell $session --timeout 150 --driver "$WORK/wayland.sh" \
    --config "for_window [title=\"^Korrowan$\"] floating enable, resize set 1200 800, move position center"
  [ ! -s "$OUT.driver" ] || wayland_fail "$name, $engine: the driver stopped"
  if [ "$plan" = full ]; then record "$name/$engine" "$OUT" "$engine" "$FULL"; else record "$name/$engine" "$OUT" "$engine" "$CLICKS" '[23]'; fi
  stop_sway
done

failed=0
printf '%-8s' row; printf ' %-20s' "${columns[@]}"; echo
for row in $FULL; do
  printf '%-8s' "$row"
  for c in "${columns[@]}"; do
    printf ' %-20s' "${table[$row,$c]}"
    [ "${table[$row,$c]}" != FAILED ] || failed=1
  done
  echo
done
[ "$failed" = 0 ] || { echo "--- what the pages said:"; cat "$WORK/seen"; fail "some rows differ from a browser"; }
pass
