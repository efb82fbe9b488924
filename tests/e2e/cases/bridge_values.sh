#!/usr/bin/env bash
# Each value the page posts, through VeskNative.post or straight to the
# engine's handler (from the page or a frame inside it), gets the outcome of
# the page's own JSON.stringify at once: a save is stored whole or refused with
# one clear line, never stored in part; texts are read whatever they hold; no
# page text can break a line of the shell's output.
source "$(dirname "$0")/../lib.sh"
use_fixture values
VESK_SMOKE=1 VESK_DEBUG=1 run_shell

expect_status 0
# The three lone surrogates are stored as the escape the page's JSON.stringify writes.
[ "$(grep -cxF "[native] saved 14 bytes" "$OUT")" = 2 ] || fail 'expected {"s":"\ud83d"} and {"r":"\ud83d"}'
expect_line "$OUT" "[native] saved 15 bytes"   # {"o":"a\ud83d"}

# Every "case NAME: expect N bytes" is stored, every "expect refused" is not.
# Saves are written off the main thread, so a save's line may come after later
# page lines; but stored saves end in the order they were posted, each with its
# line: the Nth "saved" line is the Nth save expected to be stored.
mismatch=$(shell_lines "$OUT" | awk '
  function bytes(line) { sub(/.*(expect|saved) /, "", line); sub(/ bytes$/, "", line); return line }
  /^\[game\] step (escaped lone surrogate|raw lone surrogate in a string)$/ { want[n++] = 14; what[n - 1] = $0 }
  /^\[game\] step raw lone surrogate in an object$/ { want[n++] = 15; what[n - 1] = $0 }
  /^\[game\] case .*: expect [0-9]+ bytes$/ { what[n] = $0; want[n++] = bytes($0); cases++ }
  /^\[game\] case .*: expect refused$/ { cases++ }
  /^\[native\] saved [0-9]+ bytes$/ { have[m++] = bytes($0) }
  END {
    if (cases < 27) print "only " cases " cases ran";
    for (i = 0; i < n || i < m; i++)
      if (want[i] != have[i]) {
        print "stored save " i + 1 ": expected " (i < n ? want[i] " bytes (" what[i] ")" : "none") ", got " (i < m ? have[i] " bytes" : "none");
        break;
      }
  }')
[ -z "$mismatch" ] || fail "$mismatch"
for route in post raw; do
  expect_line "$OUT" "[game] case bigint member via $route: expect refused"
  expect_line "$OUT" "[game] case bigint deep inside via $route: expect refused"
  expect_line "$OUT" "[game] case 100,000 levels via $route: expect refused"
  expect_line "$OUT" "[game] case 1,000 levels via $route: expect 2001 bytes"
  expect_line "$OUT" "[game] case undefined, function and symbol members via $route: expect 23 bytes" # {"l":[null,null],"n":1}
done
expect_line "$OUT" "[game] case frame bigint member: expect refused"
expect_line "$OUT" "[game] frame says x"
refused=$(grep -c ': expect refused$' "$OUT")
# Reached past the page's conversion, the engine's own postMessage hands over a
# circular, a hugely shared and a too deep save: the shell's own walk refuses them.
[ "$(grep -cxF "[native] save ignored: no json string" "$ERR")" = $((refused + 3)) ] ||
  fail "expected $((refused + 3)) refused saves"
expect_line "$ERR" "[native] save: the engine says: the value is larger than 5242880 bytes as JSON"
expect_line "$ERR" "[native] save: the engine says: the value is nested deeper than 10000 levels"
# Debug mode (this case runs in it) adds the engine's own reason on a line of its own.
expect_line "$ERR" "[native] save: the engine says: JSON.stringify cannot serialize BigInt."
expect_line "$ERR" "[native] save: the engine says: JSON.stringify cannot serialize cyclic structures."
expect_line "$ERR" "[native] save: the engine says: Maximum call stack size exceeded."

# Texts: a BigInt by its digits (through both routes, and from the frame), a
# cycle or a value too deep for JSON by its description.
[ "$(grep -cxF "[game] 10" "$OUT")" = 2 ] || fail "expected the BigInt message through both routes"
expect_line "$OUT" "[game] 11"
[ "$(grep -cxF "[game] [object Object]" "$OUT")" = 3 ] || fail "expected the cyclic message through all three routes"
expect_line "$OUT" "[game] NaN"
[ "$(grep -cxF "[game] [object Array]" "$OUT")" = 2 ] || fail "expected the too deep and the hugely shared message by their description"
expect_line "$OUT" "[game] lone $(printf '\xef\xbf\xbd') end"
expect_line "$ERR" '[game] warn: a\n[native] forged\r\u001b]0;title\u0007 \u009b31m end'
expect_no_line "$ERR" "[native] forged"
expect_line "$ERR" "[native] openURL failed: the link is too long to open (204821 bytes, limit 131071)"
expect_line "$ERR" '[native] openURL ignored (https only): {"href":"https://example.org/"}'
# Messages without a string "cmd" are dropped without a line, whatever they hold.
expect_no_text "$ERR" "bridge message ignored"
expect_no_text "$ERR" "unknown bridge command"
expect_no_text "$OUT" "page could not post"
[ "$(cat "$WORK/saves/save.json")" = '{"last":true}' ] || fail "last save not stored"
if { shell_lines "$OUT"; shell_lines "$ERR"; } | grep -qP '[\x00-\x08\x0b-\x1f\x7f]'; then fail "a control character reached the output"; fi
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
pass
