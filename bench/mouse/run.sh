#!/usr/bin/env bash
# Mouse look under a flood of motion: the real shell under Xvfb captures the
# pointer, then sits still for a few seconds and takes relative moves at about
# 1 kHz for as long. Prints the page's script calls per second and the shell's
# CPU time per second of each phase (the shell process only, not the engine's).
#   bench/mouse/run.sh [SECONDS]     (VESK_BUNDLE selects the built Korrowan.app)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export SECONDS_PER_PHASE=${1:-4}
export VESK_E2E=$HERE/../../tests/e2e
source "$VESK_E2E/lib.sh"
use_fixture mouse

cat >"$WORK/driver.sh" <<'DRIVER'
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$SHELL_PID/stat"; }
now() { date +%s.%N; }
wait_for_line "$OUT" '^\[game\] page up$'
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool mousemove --window "$win" 300 300 click 1
wait_for_line "$OUT" '^\[game\] asked for capture$'
sleep 1

c0=$(cpu) t0=$(now)
sleep "$SECONDS_PER_PHASE"
c1=$(cpu) t1=$(now)

moves=()
for _ in $(seq 1 $(( SECONDS_PER_PHASE * 1000 / 2 ))); do
  moves+=(mousemove_relative -- 1 0 sleep 0.001 mousemove_relative -- 0 1 sleep 0.001)
done
c2=$(cpu) t2=$(now)
xdotool "${moves[@]}"
c3=$(cpu) t3=$(now)
wait_for_line "$OUT" '^\[game\] still calls=' 20
awk -v ticks="$ticks" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v c2="$c2" -v c3="$c3" -v t2="$t2" -v t3="$t3" \
    -v moves="$(( ${#moves[@]} / 6 ))" 'BEGIN {
  idle = (c1 - c0) / ticks / (t1 - t0); busy = (c3 - c2) / ticks / (t3 - t2)
  printf "still:  %.1f s, shell CPU %.2f ms per second\n", t1 - t0, idle * 1000
  printf "motion: %.1f s, %.0f moves per second, shell CPU %.2f ms per second\n", t3 - t2, moves / (t3 - t2), busy * 1000
  printf "CPU under motion / still: %.2f (goal: at most 1.5)\n", (idle > 0 ? busy / idle : 0)
}' >"$WORK/figures"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh" --timeout $(( SECONDS_PER_PHASE * 3 + 60 ))

cat "$WORK/figures" 2>/dev/null || fail "no figures"
line=$(grep -E '^\[game\] motion ' "$OUT" | head -n 1) || fail "no motion reached the page"
echo "page: ${line#"[game] "}"
grep -E '^\[game\] still calls=' "$OUT" | sed 's/^\[game\] /page, still afterwards: /'
