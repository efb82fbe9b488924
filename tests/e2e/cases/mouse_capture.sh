#!/usr/bin/env bash
# A click asks for the capture; a burst of relative moves arrives at
# window.VeskInput.mouse as sums that add up exactly, at no more than 120 calls
# a second and none while still; switching to another window releases the
# pointer and tells the page. Mice come and go beneath the pointer (a spare
# XTEST device plugged and unplugged) during the burst and while free: the
# motion still adds up, and the next click captures again.
source "$(dirname "$0")/../lib.sh"
use_fixture mouse
export SPARE_MOUSE=${VESK_SPARE_MOUSE:-$(dirname "$KORROWAN")/../tests/e2e-tools/spare_mouse}

# 300 moves in one xdotool call, 3 ms apart, so the burst spans more than a
# second of delivery ticks; every tenth comes in a bunch without a pause.
moves=() sumx=0 sumy=0
for i in $(seq 1 300); do
  x=$(( i % 7 - 3 )) y=$(( i % 5 - 1 ))
  moves+=(mousemove_relative -- "$x" "$y")
  (( i % 10 == 0 )) || moves+=(sleep 0.003)
  sumx=$(( sumx + x )) sumy=$(( sumy + y ))
done
printf '%s\n' "${moves[@]}" >"$WORK/moves"

cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] page up$'
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 300 300 click 1
wait_for_line "$OUT" '^\[game\] asked for capture$'
sleep 0.5
mapfile -t moves <"$WORK/moves"
replug() {
  for _ in 1 2 3; do
    "$SPARE_MOUSE" plug && sleep 0.2 && "$SPARE_MOUSE" unplug && sleep 0.1 || return 1
  done
}
replug &
churn=$!
xdotool "${moves[@]}"
wait "$churn" || echo "driver: devices not added or removed" >>"$OUT.driver"
wait_for_line "$OUT" '^\[game\] still calls=' 20
# Another window takes the focus: the capture ends and the page hears of it.
xlogo -geometry 200x200+10+10 &
other=$!
for _ in $(seq 1 50); do
  w=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -n 1)
  [ -n "$w" ] && break
  sleep 0.1
done
xdotool windowactivate "$w" 2>/dev/null
wait_for_line "$OUT" '^\[game\] released$' 10
kill "$other"
wait "$other" 2>/dev/null
replug || echo "driver: devices not added or removed while free" >>"$OUT.driver"
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 300 300 click 1
wait_for_count "$OUT" '^\[game\] asked for capture$' 2
sleep 0.5
xdotool "${moves[@]}"
wait_for_count "$OUT" '^\[game\] still calls=' 2 20
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

line=$(grep -E '^\[game\] motion ' "$OUT" | head -n 1) || fail "no motion reached the page"
case $line in
  "[game] motion dx=$sumx dy=$sumy "*) ;;
  *) fail "sums differ from the moves sent (dx=$sumx dy=$sumy): $line" ;;
esac
# The shell keeps a steady beat; arrival in the page may jitter by some
# milliseconds at either end of the burst, which 20 ms of allowance covers.
rate=$(sed -E 's/.* per-second=([0-9.]+).*/\1/' <<<"$line")
calls=$(sed -E 's/.* calls=([0-9]+).*/\1/' <<<"$line")
[ "$calls" -ge 2 ] || fail "the burst arrived in $calls call(s): $line"
awk -v r="$rate" -v n="$calls" 'BEGIN { exit !((n - 1) / ((n - 1) / r + 0.02) <= 120) }' ||
  fail "more than 120 calls a second: $line"
expect_line "$OUT" "[game] still calls=0"
expect_line "$OUT" "[game] released"
expect_no_text "$OUT" "not numbers"
[ ! -s "$OUT.driver" ] || fail "the driver stopped"
again=$(grep -E '^\[game\] motion ' "$OUT" | sed -n 2p)
case $again in
  "[game] motion dx=$(( sumx * 2 )) dy=$(( sumy * 2 )) "*) ;;
  *) fail "after devices came and went, the second capture's sums differ (dx=$(( sumx * 2 )) dy=$(( sumy * 2 ))): $again" ;;
esac
echo "${line#"[game] "}"
pass
