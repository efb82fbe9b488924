#!/usr/bin/env bash
# With a sound server, the self-test's device line shows the default sink as
# the audio watcher sees it: its index plus one.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/selftest.sh"
selftest_environment

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --load=module-native-protocol-unix \
  --load='module-null-sink sink_name=a' --load='module-null-sink sink_name=b' >>"$WORK/pulse.log" 2>&1 &
PULSE_PID=$!
trap 'kill "$PULSE_PID" 2>/dev/null || true; wait "$PULSE_PID" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(cat "$WORK/pulse.log")"

for sink in b a; do
  pactl set-default-sink "$sink"
  index=$(pactl list short sinks | awk -v name="$sink" '$2 == name { print $1 }')
  run_selftest "$KORROWAN"
  expect_status 0
  expect_selftest_output "$OUT" yes $((index + 1))
done

kill "$PULSE_PID"; wait "$PULSE_PID" 2>/dev/null || true
run_selftest "$KORROWAN"
expect_status 0
expect_selftest_output "$OUT" yes 0
pass
