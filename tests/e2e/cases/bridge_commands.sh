#!/usr/bin/env bash
# The page finds VeskNative, saves as a string and as an object, sees refused
# commands on stderr, logs at each level, and after a reload finds its new save.
source "$(dirname "$0")/../lib.sh"
use_fixture bridge
VESK_SMOKE=1 VESK_DEBUG=1 run_shell
version=$(cat "$BUNDLE/version")

expect_status 0
expect_line "$OUT" "[game] page platform=linux version=$version initialSave=null phase=1"
expect_line "$OUT" "[native] saved 11 bytes"
expect_line "$ERR" "[native] save ignored: no json string"
[ "$(grep -cxF "[native] save ignored: no json string" "$ERR")" = 2 ] || fail "expected two 'no json string' lines"
expect_line "$ERR" "[native] save ignored: save is not valid JSON (must be an object or array)"
expect_line "$ERR" "[game] warning: w"
expect_line "$ERR" "[game] error: e"
expect_line "$OUT" "[game] 7"
expect_line "$OUT" '[game] debug: {"a":1}'
expect_line "$ERR" "[native] unknown bridge command: fly"
expect_line "$ERR" "[native] unknown bridge command: Save"
expect_line "$ERR" "[native] openURL ignored (https only): http://example.org/"
# An object is stored as the page's own JSON.stringify writes it.
[ "$(cat "$WORK/saves/save.json")" = '{"level":4,"path":"a/b","list":[1,2.5,true,null]}' ] ||
  fail "save.json holds $(cat "$WORK/saves/save.json")"
[ "$(cat "$WORK/saves/save.json.bak")" = '{"level":3}' ] || fail "save.json.bak holds $(cat "$WORK/saves/save.json.bak")"
expect_line "$OUT" "[game] page platform=linux version=$version initialSave=$(sed 's|\\/|/|g' "$WORK/saves/save.json") phase=2"
expect_last_lines 2 "[game] ready" "[native] smoke test passed"
pass
