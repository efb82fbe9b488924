#!/usr/bin/env bash
# Large game files and sounds load from the loopback file server, byte for
# byte; the server answers nobody without its secret or from another origin;
# with the server switched off (VESK_FILE_SERVER=0) everything still loads
# through vesk://.
source "$(dirname "$0")/../lib.sh"
use_fixture fastroute
mkdir -p "$WORK/game/data"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$WORK/game/data/big.bin"
want=$(sha256sum "$WORK/game/data/big.bin" | cut -d' ' -f1)
head -c $((32 * 1024 * 1024)) /dev/urandom >"$WORK/game/data/change.bin"
# Three seconds of silence, 8 kHz mono 16-bit.
python3 - "$WORK/game/tone.wav" <<'PY'
import sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(b'\0\0' * 24000)
PY
cat >"$WORK/probe.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] fastroute done$' 120 || exit 1
ss -Hltnp | grep "pid=$SHELL_PID," | awk '{ print $4 }' >"$WORK/listening"
port=$(sed -n 's/^127\.0\.0\.1://p' "$WORK/listening" | head -n 1)
probe() { curl -s -o /dev/null -w '%{http_code}\n' "$@" >>"$WORK/probes" || echo curl-failed >>"$WORK/probes"; }
if [ -n "$port" ]; then
  probe "http://127.0.0.1:$port/data/big.bin"
  probe "http://127.0.0.1:$port/"
  probe "http://127.0.0.1:$port/00000000000000000000000000000000/data/big.bin"
  probe "http://127.0.0.1:$port/00000000000000000000000000000000/../index.html"
  probe -H 'Origin: https://evil.example' "http://127.0.0.1:$port/00000000000000000000000000000000/index.html"
fi
# With the secret the page was given: HEAD has no body; a reader that stops
# frees the file at once; a file cut short mid-body breaks the body, and the
# shell neither crashes nor holds the file in memory.
base=$(sed -n 's#^\[game\] route \(http://127\.0\.0\.1:.*/\)data/big\.bin$#\1#p' "$OUT" | head -n 1)
if [ -n "$base" ]; then
  curl -s -I -o /dev/null -w '%{http_code} %{size_download}\n' "${base}data/big.bin" >"$WORK/head"
  curl -s --limit-rate 1M --max-time 1 -o /dev/null "${base}data/big.bin" || true
  sleep 0.5
  find "/proc/$SHELL_PID/fd" -lname '*big.bin' | wc -l >"$WORK/open-after-stop"
  rss() { awk '/^VmRSS/ { print $2 }' "/proc/$SHELL_PID/status"; }
  before=$(rss)
  curl -s --limit-rate 4M -o /dev/null -w '%{size_download}\n' "${base}data/change.bin" >"$WORK/changed" &
  reader=$!
  sleep 1
  echo $(($(rss) - before)) >"$WORK/rss-growth"
  truncate -s 1M "$WORK/game/data/change.bin"
  wait "$reader" && echo whole >>"$WORK/changed"
  kill -0 "$SHELL_PID" && echo alive >"$WORK/after-change"
  curl -s -o /dev/null -w '%{http_code}\n' "${base}small.txt" >>"$WORK/after-change"
fi
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/probe.sh" --timeout 180
echo "figures:"; grep -E '^\[game\] ' "$OUT" || true
expect_line "$OUT" "[game] whole from=server status=200 bytes=67108864 sha256=$want"
expect_line "$OUT" "[game] range from=server status=206 bytes=10 bytes 10-19/67108864"
expect_line "$OUT" "[game] small from=vesk text=small"
expect_line "$OUT" "[game] audio seeked at=1.5"
expect_line "$OUT" "[game] audio ended"
[ -s "$WORK/listening" ] || fail "the shell listens nowhere"
! grep -v '^127\.0\.0\.1:' "$WORK/listening" >/dev/null || fail "listening beyond loopback: $(cat "$WORK/listening")"
[ "$(tr '\n' ' ' <"$WORK/probes")" = "404 404 404 404 403 " ] || fail "probes answered $(tr '\n' ' ' <"$WORK/probes")"
! grep -q "file server unavailable" "$ERR" || fail "the server did not start"
[ "$(cat "$WORK/head")" = "200 0" ] || fail "HEAD answered $(cat "$WORK/head")"
[ "$(cat "$WORK/open-after-stop")" = 0 ] || fail "the file stays open after its reader left"
[ "$(head -n 1 "$WORK/changed")" -lt $((32 * 1024 * 1024)) ] && ! grep -q whole "$WORK/changed" ||
  fail "a file cut short was sent as whole: $(cat "$WORK/changed")"
[ "$(cat "$WORK/rss-growth")" -lt $((24 * 1024)) ] || fail "memory grew by $(cat "$WORK/rss-growth") KiB while serving"
[ "$(tr '\n' ' ' <"$WORK/after-change")" = "alive 200 " ] || fail "after the change: $(cat "$WORK/after-change")"

# Switched off: the same bytes through vesk://, and no listening socket.
: >"$OUT"; : >"$WORK/probes"
VESK_FILE_SERVER=0 run_shell --driver "$WORK/probe.sh" --timeout 180
expect_line "$OUT" "[game] whole from=vesk status=200 bytes=67108864 sha256=$want"
expect_line "$OUT" "[game] range from=vesk status=206 bytes=10 bytes 10-19/67108864"
[ ! -s "$WORK/listening" ] || fail "listening with the server off: $(cat "$WORK/listening")"
pass
