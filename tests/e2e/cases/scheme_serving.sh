#!/usr/bin/env bash
# The engine loads a module graph, an image and a sound through vesk://, and
# sees the exact statuses, headers and bodies for whole files, byte ranges and
# refused requests; nothing beside the game folder is ever served.
source "$(dirname "$0")/../lib.sh"
use_fixture scheme
# These are the scheme handler's own rules: keep large files and sounds off the file server.
export VESK_FILE_SERVER=0
echo "secret beside the game" >"$WORK/secret.txt"
VESK_SMOKE=1 VESK_DEBUG=1 run_shell

for check in modules whole range suffix unsatisfiable empty "encoded traversal" "nested traversal" \
  "foreign host" missing texture sound; do
  expect_line "$OUT" "[game] check $check ok"
done
expect_line "$OUT" "[game] scheme checks done: 12 passed, 0 failed"
expect_line "$OUT" "[native] 404 vesk://game/..%2Fsecret.txt"
expect_line "$OUT" "[native] 404 vesk://other/index.html"
expect_no_text "$OUT" "secret beside the game"
expect_status 0
pass
