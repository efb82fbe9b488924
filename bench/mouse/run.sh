#!/usr/bin/env bash
# Mouse look, the shell (its bridge capture, and the standard Pointer Lock API it
# serves) against the engine's own Pointer Lock: each runs under Xvfb, captures
# the pointer, sits still for a few seconds, then takes relative moves at about
# 1 kHz for as long. Prints, per column, the CPU time per second
# of the whole process tree (UI and web processes, in a control group of their
# own, so processes that ended still count) in each phase, the page's
# calls per second and how much of the motion reached the page.
#   bench/mouse/run.sh [SECONDS]     (VESK_BUNDLE selects the built Korrowan.app)
# The reference is build/bench/bench_mouse_reference (VESK_MOUSE_REFERENCE).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export SECONDS_PER_PHASE=${1:-6}
export VESK_E2E=$HERE/../../tests/e2e
source "$VESK_E2E/lib.sh"
REFERENCE=${VESK_MOUSE_REFERENCE:-$(dirname "$BUNDLE")/bench/bench_mouse_reference}
[ -x "$REFERENCE" ] || fail "no reference at $REFERENCE"
use_fixture mouse
# No update check in the middle of a phase: the reference has none either.
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"

# Each program runs in a control group of its own, so its CPU time counts every
# process of its tree, those that ended between two readings too (summing the
# live processes instead made a figure go down, even below zero).
CPU_GROUP=
for base in /sys/fs/cgroup /sys/fs/cgroup/unified; do
  [ -f "$base/cgroup.procs" ] && [ -f "$base/cgroup.controllers" ] || continue
  if mkdir "$base/vesk-bench-$$" 2>/dev/null && [ -f "$base/vesk-bench-$$/cpu.stat" ]; then
    CPU_GROUP=v2:$base/vesk-bench-$$
    break
  fi
  rmdir "$base/vesk-bench-$$" 2>/dev/null || true
done
if [ -z "$CPU_GROUP" ] && [ -d /sys/fs/cgroup/cpuacct ] && mkdir /sys/fs/cgroup/cpuacct/vesk-bench-$$ 2>/dev/null; then
  CPU_GROUP=v1:/sys/fs/cgroup/cpuacct/vesk-bench-$$
fi
[ -n "$CPU_GROUP" ] || fail "no control group to measure CPU time in (cgroup v2, or v1 with cpuacct, writable)"
export CPU_GROUP
trap 'rmdir "${CPU_GROUP#*:}" 2>/dev/null || true; cleanup' EXIT
# Starts the program inside the group; exec keeps its process id.
cat >"$WORK/in-group.sh" <<'GROUP'
#!/bin/sh
echo $$ >"${CPU_GROUP#*:}/cgroup.procs" || exit 99
exec "$MEASURED" "$@"
GROUP
chmod +x "$WORK/in-group.sh"

cat >"$WORK/driver.sh" <<'DRIVER'
# CPU time in nanoseconds of the program's control group (the scheduler's own
# count: clock ticks are too coarse for a still mouse).
cpu() {
  case $CPU_GROUP in
    v2:*) awk '$1 == "usage_usec" { printf "%.0f\n", $2 * 1000 }' "${CPU_GROUP#v2:}/cpu.stat" ;;
    v1:*) cat "${CPU_GROUP#v1:}/cpuacct.usage" ;;
  esac
}
now() { date +%s.%N; }
wait_for_line "$OUT" '^\[game\] page up$'
if type mouse >/dev/null 2>&1; then # Wayland: the virtual mouse
  mouse move -4000 -4000
  mouse move 960 540
  click() { mouse click; }
  burst() {
    local n i
    n=$(grep -c '^ok$' "$WORK/mouse.out")
    for (( i = 0; i < SECONDS_PER_PHASE * 1000 / 2; i++ )); do printf 'move 1 0\nsleep 1\nmove 0 1\nsleep 1\n'; done \
      >"$WORK/mouse"
    mouse sync
    until [ "$(grep -c '^ok$' "$WORK/mouse.out")" -gt "$n" ]; do sleep 0.01; done
  }
else
  win=$(wait_for_window)
  xdotool windowactivate --sync "$win" 2>/dev/null
  xdotool mousemove --window "$win" 300 300
  click() { xdotool click 1; }
  burst() { xdotool "${moves[@]}"; }
fi
sleep 1
f0=$(cpu) u0=$(now)
sleep "$SECONDS_PER_PHASE"
f1=$(cpu) u1=$(now)
click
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
burst
c3=$(cpu) t3=$(now)
wait_for_line "$OUT" '^\[game\] still calls=' 20
awk -v ticks=1e9 -v f0="$f0" -v f1="$f1" -v u0="$u0" -v u1="$u1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v c2="$c2" -v c3="$c3" -v t2="$t2" -v t3="$t3" \
    -v moves="$(( ${#moves[@]} / 6 ))" 'BEGIN {
  printf "%.2f %.2f %.0f %.2f\n", (c1 - c0) / ticks / (t1 - t0) * 1000, (c3 - c2) / ticks / (t3 - t2) * 1000, moves,
    (f1 - f0) / ticks / (u1 - u0) * 1000
}' >"$WORK/figures"
kill "$SHELL_PID"
DRIVER

# Runs one column (add --wayland for native Wayland under sway); prints "still-ms motion-ms sent dx+dy calls-per-second still-calls free-still-ms".
column() { # program [--wayland]
  rm -f "$OUT" "$WORK/figures"
  export MEASURED=$1
  if [ "${2:-}" = --wayland ]; then
    (KORROWAN=$WORK/in-group.sh run_wayland_shell --config 'for_window [title="^Korrowan$"] fullscreen enable' \
       --driver "$WORK/driver.sh" --timeout $(( SECONDS_PER_PHASE * 4 + 60 ))
     # A subshell keeps no exit trap: the compositor is ended here.
     stop_sway)
  else
    KORROWAN=$WORK/in-group.sh run_shell --driver "$WORK/driver.sh" --timeout $(( SECONDS_PER_PHASE * 4 + 60 ))
  fi
  [ -s "$WORK/figures" ] || fail "no figures from $1"
  local line still
  line=$(grep -E '^\[game\] motion ' "$OUT" | head -n 1) || line="dx=0 dy=0 calls=0 per-second=0"
  still=$(sed -nE 's/^\[game\] still calls=([0-9]+).*/\1/p' "$OUT" | head -n 1)
  sed -E 's/.*dx=(-?[0-9.]+) dy=(-?[0-9.]+) calls=[0-9]+ per-second=([0-9.]+).*/\1 \2 \3/' <<<"$line" |
    awk -v f="$(cat "$WORK/figures")" -v still="${still:-?}" '{
      split(f, a, " "); printf "%s %s %s %s %s %s %s\n", a[1], a[2], a[3], $1 + $2, $3, still, a[4] }'
}

# The shell's game page written against the standard Pointer Lock API.
standard_column() { # [--wayland]
  local bridge_game=$VESK_GAME_DIR
  rm -rf "$WORK/standard" && cp -r "$HERE/standard" "$WORK/standard"
  export VESK_GAME_DIR=$WORK/standard
  column "$KORROWAN" "$@"
  export VESK_GAME_DIR=$bridge_game
}

table() { # title bridge-figures standard-figures reference-figures
awk -v title="$1" -v s="$2" -v p="$3" -v r="$4" 'BEGIN {
  split(s, a, " "); split(p, c, " "); split(r, b, " ")
  printf "%-34s %12s %12s %12s %8s %8s\n", title, "bridge", "standard API", "engine lock", "ratio", "std/bridge"
  printf "%-34s %12.2f %12.2f %12.2f %8.2f %8.2f\n", "still before the capture, CPU ms/s", a[7], c[7], b[7],
    (b[7] > 0 ? a[7] / b[7] : 0), (a[7] > 0 ? c[7] / a[7] : 0)
  printf "%-34s %12.2f %12.2f %12.2f %8.2f %8.2f   (goals: at most 1.2; at most 1.0)\n", "captured & still, CPU ms/s",
    a[1], c[1], b[1], (b[1] > 0 ? a[1] / b[1] : 0), (a[1] > 0 ? c[1] / a[1] : 0)
  printf "%-34s %12.2f %12.2f %12.2f %8.2f %8.2f   (goals: at most 1.0; at most 1.0)\n", "under motion, CPU ms/s",
    a[2], c[2], b[2], (b[2] > 0 ? a[2] / b[2] : 0), (a[2] > 0 ? c[2] / a[2] : 0)
  printf "%-34s %12s %12s %12s\n", "motion reaching the page, px", a[4] " of " a[3], c[4] " of " c[3], b[4] " of " b[3]
  printf "%-34s %12s %12s %12s   (goal: at most 120)\n", "page calls per second", a[5], c[5], b[5]
  printf "%-34s %12s %12s %12s\n", "page calls while still afterwards", a[6], c[6], b[6]
}'
}

table "X11 (Xvfb + openbox)" "$(column "$KORROWAN")" "$(standard_column)" "$(column "$REFERENCE")"
if command -v sway >/dev/null; then
  source "$VESK_E2E/wayland.sh"
  echo
  table "native Wayland (headless sway)" "$(column "$KORROWAN" --wayland)" "$(standard_column --wayland)" \
    "$(column "$REFERENCE" --wayland)"
fi
