#!/usr/bin/env bash
# Files added to the game folder after start follow the same rule as the
# others: a large one and a sound load from the loopback file server, and
# <audio> plays the sound to its end; a small one stays on vesk://.
source "$(dirname "$0")/../lib.sh"
use_fixture latefiles
cat >"$WORK/add.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] late waiting$' 60 || exit 1
mkdir -p "$WORK/game/late"
head -c $((2 * 1024 * 1024)) /dev/urandom >"$WORK/game/late/big.bin"
head -c 4096 /dev/urandom >"$WORK/game/late/small.bin"
# One second of silence, 8 kHz mono 16-bit.
python3 - "$WORK/game/late/tone.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(b'\0\0' * 8000)
PY
echo added >"$WORK/game/late/added.txt"
wait_for_line "$OUT" '^\[game\] late done$' 60
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/add.sh" --timeout 120
echo "seen:"; grep -E '^\[game\] ' "$OUT" || true
expect_line "$OUT" "[game] late big from=server status=200 bytes=2097152"
expect_line "$OUT" "[game] late small from=vesk status=200 bytes=4096"
expect_line "$OUT" "[game] late audio ended"
pass
