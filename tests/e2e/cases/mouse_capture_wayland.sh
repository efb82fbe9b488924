#!/usr/bin/env bash
# Under a headless sway, natively on Wayland and through XWayland: a click asks
# for the capture; 200
# relative moves of 40 px from a virtual mouse, far beyond any screen edge,
# reach window.VeskInput.mouse as exact sums, with the window full screen and
# as a 1200 x 800 window; nothing arrives while still; the pointer stays in the
# window (a click after the capture still lands on the page); switching away
# lifts the compositor's lock and tells the page.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/wayland.sh"
use_fixture mouse

moves=() sumx=0 sumy=0
for i in $(seq 1 200); do
  x=40 y=$(( i % 3 - 1 ))
  moves+=("move $x $y" "sleep 2")
  sumx=$(( sumx + x )) sumy=$(( sumy + y ))
done
printf '%s\n' "${moves[@]}" >"$WORK/moves"

cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] page up$'
sleep 0.5
# To the middle of the screen, inside the window in either layout.
mouse move -4000 -4000
mouse move 960 540
mouse click
wait_for_line "$OUT" '^\[game\] asked for capture$' 10
sleep 0.5
cat "$WORK/moves" >"$WORK/mouse"
wait_for_line "$OUT" '^\[game\] still calls=' 20
sway_msg workspace 2
wait_for_line "$OUT" '^\[game\] released$' 10
sway_msg workspace 1
sleep 0.3
mouse click
wait_for_line "$OUT" '^\[game\] asked for capture$' 10
sleep 0.3
kill "$SHELL_PID"
DRIVER

cases=(
  "native, full screen|-|for_window [title=\"^Korrowan$\"] fullscreen enable"
  "native, window 1200x800|-|for_window [title=\"^Korrowan$\"] floating enable, resize set 1200 800, move position center"
  "XWayland, full screen|--xwayland|for_window [title=\"^Korrowan$\"] fullscreen enable"
  "XWayland, window 1200x800|--xwayland|for_window [title=\"^Korrowan$\"] floating enable, resize set 1200 800, move position center"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name session config <<<"$c"
  rm -f "$OUT" "$ERR"
  if [ "$session" = - ]; then session=; fi
  run_wayland_shell $session --config "$config" --driver "$WORK/driver.sh"
  line=$(grep -E '^\[game\] motion ' "$OUT" | head -n 1) || wayland_fail "$name: no motion reached the page"
  case $line in
    "[game] motion dx=$sumx dy=$sumy "*) ;;
    *) wayland_fail "$name: sums differ from the moves sent (dx=$sumx dy=$sumy): $line" ;;
  esac
  rate=$(sed -E 's/.* per-second=([0-9.]+).*/\1/' <<<"$line")
  calls=$(sed -E 's/.* calls=([0-9]+).*/\1/' <<<"$line")
  # Arrival in the page may jitter by some milliseconds at either end of the burst.
  awk -v r="$rate" -v n="$calls" 'BEGIN { exit !(n >= 2 && (n - 1) / ((n - 1) / r + 0.02) <= 120) }' ||
    wayland_fail "$name: more than 120 calls a second: $line"
  expect_line "$OUT" "[game] still calls=0"
  expect_line "$OUT" "[game] released"
  [ "$(grep -c '^\[game\] asked for capture$' "$OUT")" -eq 2 ] ||
    wayland_fail "$name: the click after the capture did not reach the page: the pointer left the window"
  expect_no_text "$OUT" "pointer positions only"
  echo "$name: ${line#"[game] "}"
  stop_sway
done
pass
