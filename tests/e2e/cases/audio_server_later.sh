#!/usr/bin/env bash
# A sound server that starts after the shell is noticed once it is up: the first
# device seen then is a change from none.
source "$(dirname "$0")/../lib.sh"
use_fixture audio

export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
trap 'kill "$(cat "$WORK/pulse.pid" 2>/dev/null)" 2>/dev/null; cleanup' EXIT

cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] page up$'
sleep 2
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --load=module-native-protocol-unix \
  --load='module-null-sink sink_name=a' >>"$WORK/pulse.log" 2>&1 &
echo $! >"$WORK/pulse.pid"
for _ in $(seq 1 100); do grep -qxF '[native] default audio output changed' "$OUT" && break; sleep 0.1; done
sleep 0.5
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

[ "$(grep -cxF '[native] default audio output changed' "$OUT")" = 1 ] ||
  fail "expected one notice for the server that came, got $(grep -cxF '[native] default audio output changed' "$OUT"): $(cat "$WORK/pulse.log" 2>/dev/null)"
expect_line "$OUT" "[game] command audioDevice"
pass
