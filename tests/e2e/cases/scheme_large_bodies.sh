#!/usr/bin/env bash
# HEAD and an aborted GET of an 8 GiB file, and a 512 MiB response streaming:
# the shell's memory stays bounded and small requests keep being answered.
# Prints the figures (latencies, the shell's peak memory); asserts no time.
source "$(dirname "$0")/../lib.sh"
use_fixture serving
# These are the scheme handler's own rules: keep large files and sounds off the file server.
export VESK_FILE_SERVER=0
truncate -s 8G "$WORK/game/huge.bin"
truncate -s 512M "$WORK/game/big512.bin"
cat >"$WORK/memory.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] serving done$' 200 || exit 1
grep -E '^Vm(HWM|RSS):' "/proc/$SHELL_PID/status" >"$WORK/memory"
for child in $(pgrep -P "$SHELL_PID"); do
  for p in $child $(pgrep -P "$child"); do
    grep -E '^(Name|VmHWM):' "/proc/$p/status" 2>/dev/null | tr '\n' ' ' >>"$WORK/engine-memory"; echo >>"$WORK/engine-memory"
  done
done
kill "$SHELL_PID"
DRIVER
# No smoke mode: the 512 MiB may take longer than its 40 s; the driver ends the shell.
VESK_START_QUERY=large run_shell --driver "$WORK/memory.sh" --timeout 240

[ -f "$WORK/memory" ] || fail "the shell did not finish the requests"
echo "figures:"
grep -E '^\[game\] (head|small|stream) ' "$OUT"
cat "$WORK/memory" "$WORK/engine-memory"
expect_line "$OUT" "[game] serving done"
grep -E '^\[game\] head status=200 length=8589934592 ms=[0-9]+$' "$OUT" >/dev/null || fail "HEAD not answered with the file's headers"
grep -E '^\[game\] stream bytes=536870912 ' "$OUT" >/dev/null || fail "the 512 MiB body did not arrive whole"
peak_kib=$(awk '/^VmHWM:/ { print $2 }' "$WORK/memory")
[ -n "$peak_kib" ] || fail "no memory figure"
echo "shell peak resident memory: $((peak_kib / 1024)) MiB"
# Generous, as the engine queues what the page has not read yet; the 8 GiB body
# held at once, as before, would be far above it.
[ "$peak_kib" -lt $((2 * 1024 * 1024)) ] || fail "the shell grew to $((peak_kib / 1024)) MiB"
pass
