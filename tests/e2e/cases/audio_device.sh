#!/usr/bin/env bash
# With a private PulseAudio holding two null sinks, switching the default sink
# to the other one, back, the same again and across once more makes three
# notices; the server going away and coming back makes two more.
source "$(dirname "$0")/../lib.sh"
use_fixture audio

export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
# The driver runs in another shell; it reads the same helpers from this file.
cat >"$WORK/pulse.sh" <<'PULSE'
start_pulse() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --load=module-native-protocol-unix \
    --load='module-null-sink sink_name=a' --load='module-null-sink sink_name=b' >>"$WORK/pulse.log" 2>&1 &
  echo $! >"$WORK/pulse.pid"
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
stop_pulse() {
  local pid
  pid=$(cat "$WORK/pulse.pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  rm -f "$WORK/pulse.pid"
}
PULSE
source "$WORK/pulse.sh"
trap 'stop_pulse; cleanup' EXIT

start_pulse || fail "PulseAudio did not start: $(cat "$WORK/pulse.log")"
pactl set-default-sink a

cat >"$WORK/driver.sh" <<'DRIVER'
source "$WORK/pulse.sh"
notices() { grep -cxF '[native] default audio output changed' "$OUT"; }
wait_for_notices() { # count
  for _ in $(seq 1 60); do [ "$(notices)" -ge "$1" ] && return 0; sleep 0.1; done
}
wait_for_line "$OUT" '^\[game\] page up$'
sleep 1 # the shell's first answer from the server is its starting point
pactl set-default-sink b; wait_for_notices 1
pactl set-default-sink a; wait_for_notices 2
pactl set-default-sink a; sleep 1
pactl set-default-sink b; wait_for_notices 3
sleep 0.5
notices >"$WORK/switches"
stop_pulse; wait_for_notices 4
start_pulse; wait_for_notices 5
sleep 0.5
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

[ "$(cat "$WORK/switches")" = 3 ] || fail "$(cat "$WORK/switches") notices for three switches"
[ "$(grep -cxF '[native] default audio output changed' "$OUT")" = 5 ] || fail "expected five notices in all"
[ "$(grep -cxF '[game] command audioDevice' "$OUT")" = 5 ] || fail "expected five audioDevice commands"
pass
