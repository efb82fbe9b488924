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
export SUMS="$sumx $sumy"

# The sums of every motion report: on a loaded machine the burst may stall
# long enough for the page to report it in parts.
motion_sums() {
  awk '/^\[game\] motion / { for (i = 1; i <= NF; i++) { if ($i ~ /^dx=/) x += substr($i, 4); if ($i ~ /^dy=/) y += substr($i, 4) } }
       END { print x + 0, y + 0 }' "$1"
}
export -f motion_sums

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
for _ in $(seq 1 900); do [ "$(motion_sums "$OUT")" = "$SUMS" ] && break; sleep 0.1; done
wait_for_count "$OUT" '^\[game\] still calls=' "$(grep -c '^\[game\] motion ' "$OUT")" 20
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
  [ "$(motion_sums "$OUT")" = "$sumx $sumy" ] ||
    wayland_fail "$name: sums differ from the moves sent (dx=$sumx dy=$sumy): $(grep -E '^\[game\] motion ' "$OUT")"
  while read -r part; do
    rate=$(sed -E 's/.* per-second=([0-9.]+).*/\1/' <<<"$part")
    calls=$(sed -E 's/.* calls=([0-9]+).*/\1/' <<<"$part")
    # Arrival in the page may jitter by some milliseconds at either end of the burst.
    awk -v r="$rate" -v n="$calls" 'BEGIN { exit !(n < 2 || (n - 1) / ((n - 1) / r + 0.02) <= 120) }' ||
      wayland_fail "$name: more than 120 calls a second: $part"
  done < <(grep -E '^\[game\] motion ' "$OUT")
  expect_line "$OUT" "[game] still calls=0"
  expect_line "$OUT" "[game] released"
  [ "$(grep -c '^\[game\] asked for capture$' "$OUT")" -eq 2 ] ||
    wayland_fail "$name: the click after the capture did not reach the page: the pointer left the window"
  expect_no_text "$OUT" "pointer positions only"
  echo "$name: ${line#"[game] "}"
  stop_sway
done
pass
