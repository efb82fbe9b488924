#!/usr/bin/env bash
# Gamepads: what reading them costs the shell, under Xvfb, with the page of the
# gamepad cases reading navigator.getGamepads() every animation frame. Phases:
# no pad; one virtual pad, still; the same pad with its stick moving at every
# read. Prints per phase the CPU time per second of the shell (UI process) and
# of its web processes, the shell's main-thread wake-ups per second, and the
# updates per second the page reported.
#   bench/pad/run.sh [SECONDS]        (VESK_BUNDLE selects the built Korrowan.app)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export SECONDS_PER_PHASE=${1:-5}
export VESK_E2E=$HERE/../../tests/e2e
source "$VESK_E2E/lib.sh"
source "$E2E_DIR/tools/pads.sh"
use_fixture gamepads
use_virtual_pads
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"

cat >"$WORK/driver.sh" <<'DRIVER'
source "$WORK/pad-functions.sh"
ticks=$(getconf CLK_TCK)
# CPU ticks (user and system) of a process and of its web processes.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
web_cpu() { local t=0 p; for p in $(web_processes "$SHELL_PID"); do t=$(( t + $(cpu "$p") )); done; echo $t; }
wakeups() { awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' "/proc/$SHELL_PID/task/$SHELL_PID/status"; }
states() { grep -c '^\[game\] state ' "$OUT" || true; }
phase() { # name
  local c0 w0 k0 s0 t0 c1 w1 k1 s1 t1
  c0=$(cpu "$SHELL_PID") w0=$(web_cpu) k0=$(wakeups) s0=$(states) t0=$(date +%s.%N)
  sleep "$SECONDS_PER_PHASE"
  c1=$(cpu "$SHELL_PID") w1=$(web_cpu) k1=$(wakeups) s1=$(states) t1=$(date +%s.%N)
  awk -v n="$1" -v c=$(( c1 - c0 )) -v w=$(( w1 - w0 )) -v k=$(( k1 - k0 )) -v s=$(( s1 - s0 )) \
      -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN { t = t1 - t0; printf "%-28s shell %5.1f%% CPU   web %5.1f%% CPU   main thread %6.1f wake-ups/s   page %6.1f updates/s\n",
             n, 100 * c / hz / t, 100 * w / hz / t, k / t, s / t }' >>"$WORK/figures"
}
wait_for_line "$OUT" '^\[game\] polling ' 30
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 2
phase "no pad, page polling"
pad attach Bench_pad 045e 028e rumble
pad button Bench_pad a 1
pad button Bench_pad a 0
sleep 1
phase "one pad, still"
pad sweep Bench_pad 1
sleep 0.5
phase "one pad, stick moving"
kill "$SHELL_PID"
DRIVER
run_shell --timeout $(( SECONDS_PER_PHASE * 3 + 90 )) --driver "$WORK/driver.sh"
[ -s "$WORK/figures" ] || fail "no figures"
echo "Gamepads, $SECONDS_PER_PHASE s per phase (Xvfb, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
cat "$WORK/figures"
