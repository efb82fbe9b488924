#!/usr/bin/env bash
# Large game files and sounds load from the loopback file server, byte for
# byte, while every address the page reads is the game's own; the server
# answers nobody without the key the web process sends, nor another origin;
# a reader that stops frees the file, a file cut short breaks the body, and
# memory stays flat; with the server switched off (VESK_FILE_SERVER=0)
# everything still loads through vesk://.
source "$(dirname "$0")/../lib.sh"
use_fixture fastroute
mkdir -p "$WORK/game/data"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$WORK/game/data/big.bin"
want=$(sha256sum "$WORK/game/data/big.bin" | cut -d' ' -f1)
# Three seconds of silence, 8 kHz mono 16-bit.
python3 - "$WORK/game/tone.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(b'\0\0' * 24000)
PY
cat >"$WORK/probe.sh" <<'DRIVER'
rm -f "$WORK/game/data/change.bin"; truncate -s 1G "$WORK/game/data/change.bin"
: >"$WORK/probes"
wait_for_line "$OUT" '^\[game\] streaming ' 120 || exit 1
ss -Hltnp | grep "pid=$SHELL_PID," | awk '{ print $4 }' >"$WORK/listening"
port=$(sed -n 's/^127\.0\.0\.1://p' "$WORK/listening" | head -n 1)
# The long read holds a connection to the shell's server open: that is where it comes from.
ss -Htnp state established "( sport = :${port:-0} )" | grep -c "pid=$SHELL_PID," >"$WORK/served" || true
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$SHELL_PID/status"; }
before=$(rss)
sleep 0.3
echo $(($(rss) - before)) >"$WORK/rss-growth"
truncate -s 1M "$WORK/game/data/change.bin"
probe() { curl -s -o /dev/null -w '%{http_code}\n' "$@" >>"$WORK/probes" || echo curl-failed >>"$WORK/probes"; }
if [ -n "$port" ]; then
  probe "http://127.0.0.1:$port/data/big.bin"
  probe "http://127.0.0.1:$port/"
  probe -H 'Vesk-File-Key: 00000000000000000000000000000000' "http://127.0.0.1:$port/data/big.bin"
  probe -H 'Vesk-File-Key: 00000000000000000000000000000000' "http://127.0.0.1:$port/../index.html"
  probe -H 'Origin: https://evil.example' "http://127.0.0.1:$port/index.html"
fi
wait_for_line "$OUT" '^\[game\] fastroute done$' 60 || exit 1
sleep 0.5
find "/proc/$SHELL_PID/fd" -lname '*big.bin' | wc -l >"$WORK/open-after-stop"
kill -0 "$SHELL_PID" && echo alive >"$WORK/after-change"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/probe.sh" --timeout 180
echo "figures:"; grep -E '^\[game\] ' "$OUT" || true
expect_line "$OUT" "[game] whole url=game status=200 bytes=67108864 sha256=$want"
expect_line "$OUT" "[game] range url=game status=206 bytes=10 bytes 10-19/67108864"
expect_line "$OUT" "[game] head status=200 length=67108864 bytes=0"
expect_line "$OUT" "[game] small url=game text=small"
expect_line "$OUT" "[game] audio seeked at=1.5"
expect_line "$OUT" "[game] audio ended"
expect_line "$OUT" "[game] streaming url=game"
grep -qE '^\[game\] changed broken bytes=[0-9]+$' "$OUT" || fail "a file cut short was read as whole: $(grep changed "$OUT")"
expect_line "$OUT" "[game] stopped reading"
! grep -q 'http://127\.0\.0\.1' "$OUT" || fail "the page saw the server's address"
[ -s "$WORK/listening" ] || fail "the shell listens nowhere"
! grep -v '^127\.0\.0\.1:' "$WORK/listening" >/dev/null || fail "listening beyond loopback: $(cat "$WORK/listening")"
[ "$(cat "$WORK/served")" -ge 1 ] || fail "the large file did not come from the shell's server"
[ "$(tr '\n' ' ' <"$WORK/probes")" = "404 404 404 404 403 " ] || fail "probes answered $(tr '\n' ' ' <"$WORK/probes")"
! grep -q "file server unavailable" "$ERR" || fail "the server did not start"
[ "$(cat "$WORK/open-after-stop")" = 0 ] || fail "the file stays open after its reader left"
[ "$(cat "$WORK/rss-growth")" -lt $((24 * 1024)) ] || fail "memory grew by $(cat "$WORK/rss-growth") KiB while serving"
[ "$(cat "$WORK/after-change")" = alive ] || fail "the shell did not survive the file cut short"

# Switched off: the same bytes through vesk://, and no listening socket.
: >"$OUT"
VESK_FILE_SERVER=0 run_shell --driver "$WORK/probe.sh" --timeout 180
expect_line "$OUT" "[game] whole url=game status=200 bytes=67108864 sha256=$want"
expect_line "$OUT" "[game] range url=game status=206 bytes=10 bytes 10-19/67108864"
[ ! -s "$WORK/listening" ] || fail "listening with the server off: $(cat "$WORK/listening")"
pass
