#!/usr/bin/env bash
# Files added to the game folder after start follow the same rule as the
# others: a large one and a sound load from the loopback file server (seen
# from outside: the page reads the game address), and <audio> plays the
# sound to its end; a small one loads too.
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
# Only the large file has asked the shell's server so far: the connection it
# leaves open shows where it came from, which the page cannot tell.
wait_for_line "$OUT" '^\[game\] late big ' 60
port=$(ss -Hltnp | grep "pid=$SHELL_PID," | awk '{ print $4 }' | sed -n 's/^127\.0\.0\.1://p' | head -n 1)
ss -Htnp state established "( sport = :${port:-0} )" | grep -c "pid=$SHELL_PID," >"$WORK/served" || true
echo go >"$WORK/game/late/go.txt"
wait_for_line "$OUT" '^\[game\] late done$' 60
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/add.sh" --timeout 120
echo "seen:"; grep -E '^\[game\] ' "$OUT" || true
expect_line "$OUT" "[game] late big url=game status=200 bytes=2097152"
[ "$(cat "$WORK/served" 2>/dev/null || echo 0)" -ge 1 ] || fail "the large file did not come from the shell's server"
expect_line "$OUT" "[game] late small url=game status=200 bytes=4096"
expect_line "$OUT" "[game] late audio ended"
pass
