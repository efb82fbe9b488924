#!/usr/bin/env bash
# A served file rewritten in place while the page fetches it: the shell lives
# on, and every response is either whole or a failed load, never a mixture.
source "$(dirname "$0")/../lib.sh"
use_fixture serving
# These are the scheme handler's own rules: keep large files and sounds off the file server.
export VESK_FILE_SERVER=0
head -c $((64 << 20)) /dev/zero | tr '\0' a >"$WORK/a.bin"
head -c $((48 << 20)) /dev/zero | tr '\0' b >"$WORK/b.bin"
cp "$WORK/a.bin" "$WORK/game/big.bin"
cat >"$WORK/rewrite.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] rewrite start$' 60 || exit 1
for i in $(seq 1 24); do
  if [ $((i % 2)) = 1 ]; then cp "$WORK/b.bin" "$WORK/game/big.bin"; else cp "$WORK/a.bin" "$WORK/game/big.bin"; fi
  echo "$i" >"$WORK/rewrites"
  sleep 0.2
done
echo done >"$WORK/game/done.txt"
DRIVER
VESK_SMOKE=1 VESK_START_QUERY=rewrite run_shell --driver "$WORK/rewrite.sh" --timeout 240

expect_status 0
[ "$(cat "$WORK/rewrites" 2>/dev/null)" = 24 ] || fail "the file was not rewritten 24 times"
grep -E '^\[game\] rewrite whole=[0-9]+ failed=[0-9]+ partial=[0-9]+ mixed=0$' "$OUT" || fail "a response mixed two versions"
expect_no_text "$OUT" "mixed response"
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
pass
