#!/usr/bin/env bash
# Values the page's JSON reads cross whole or are refused with one clear line;
# no page text can break a line of the shell's output.
source "$(dirname "$0")/../lib.sh"
use_fixture values
VESK_SMOKE=1 VESK_DEBUG=1 run_shell

expect_status 0
# The three lone surrogates are stored as the escape the page's JSON.stringify writes.
[ "$(grep -cxF "[native] saved 14 bytes" "$OUT")" = 2 ] || fail 'expected {"s":"\ud83d"} and {"r":"\ud83d"}'
expect_line "$OUT" "[native] saved 15 bytes"   # {"o":"a\ud83d"}
expect_line "$OUT" "[native] saved 7 bytes"    # [1e400]
expect_line "$OUT" "[native] saved 20001 bytes"
expect_line "$OUT" "[native] saved 2049 bytes"
expect_line "$ERR" "[native] save ignored: no json string"
# Debug mode (this case runs in it) adds the engine's own reason on a line of its own.
expect_line "$ERR" "[native] save: the engine says: JSON.stringify cannot serialize cyclic structures."
expect_line "$ERR" "[native] save: json.big left out (undefined or a BigInt has no JSON form)"
expect_line "$OUT" "[game] lone $(printf '\xef\xbf\xbd') end"
expect_line "$ERR" '[game] warn: a\n[native] forged\r\u001b]0;title\u0007 \u009b31m end'
expect_no_line "$ERR" "[native] forged"
expect_line "$ERR" "[native] openURL failed: the link is too long to open (204821 bytes, limit 131071)"
[ "$(cat "$WORK/saves/save.json")" = '{"last":true}' ] || fail "last save not stored"
# Seven saves crossed whole, the BigInt one without its member (named above);
# the circular one was refused.
[ "$(grep -c "^\[native\] saved " "$OUT")" = 8 ] || fail "expected eight saves"
if { shell_lines "$OUT"; shell_lines "$ERR"; } | grep -qP '[\x00-\x08\x0b-\x1f\x7f]'; then fail "a control character reached the output"; fi
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
pass
