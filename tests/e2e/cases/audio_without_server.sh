#!/usr/bin/env bash
# Without any sound server the shell starts, runs and passes its smoke test.
source "$(dirname "$0")/../lib.sh"
use_fixture ready
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
export PULSE_SERVER=unix:$WORK/runtime/no-such-socket
VESK_SMOKE=1 run_shell --timeout 60

expect_status 0
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
expect_no_text "$OUT" "default audio output changed"
pass
