#!/usr/bin/env bash
# A page cannot tell that its large files came from the shell's loopback file
# server: an error thrown in a 2 MiB script, in a module and inside
# PlayCanvas's own 2.9 MB bundle reports its file and line (to the page and to
# the shell's log); fetch() (with custom headers, POST or credentials too),
# XMLHttpRequest and a worker read the vesk:// address; a large image fetched, loaded by an element or named relative to a
# response uploads to WebGL and reads back from a canvas; nothing the page
# sees names 127.0.0.1 or the server's secret. Checked against the same page
# with the server off.
source "$(dirname "$0")/../lib.sh"
use_fixture largeorigin
PLAYCANVAS=${VESK_PLAYCANVAS:-$(dirname "$KORROWAN")/../engines/node_modules/playcanvas}
[ -f "$PLAYCANVAS/build/playcanvas.min.js" ] || fail "no PlayCanvas package at $PLAYCANVAS (built with the tests)"
cp "$PLAYCANVAS/build/playcanvas.min.js" "$WORK/game/"
python3 - "$WORK/game" <<'PY'
import os, struct, sys, zlib
game = sys.argv[1]
pad = ('// ' + 'x' * 76 + '\n') * (2 * 1024 * 1024 // 80)
with open(os.path.join(game, 'big.js'), 'w') as f:
    f.write(pad + "window.bigScriptSrc = document.currentScript.src;\n"
            "window.throwLater = function () { setTimeout(function () { null.boom(); }, 0); };\n")
with open(os.path.join(game, 'big.mjs'), 'w') as f:
    f.write(pad + "export const url = import.meta.url;\nexport function fail() { throw new Error('module boom'); }\n")
w = h = 1024  # noise, so the PNG stays above 1 MiB
raw = b''.join(b'\0' + os.urandom(w * 3) for _ in range(h))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
with open(os.path.join(game, 'big.png'), 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 1)) + chunk(b'IEND', b''))
with open(os.path.join(game, 'big.bin'), 'wb') as f:
    f.write(os.urandom(3 * 1024 * 1024))
PY
line=$(($(wc -l <"$WORK/game/big.js") - 0))
cat >"$WORK/wait.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] origin done$' 90 || exit 1
port=$(ss -Hltnp | grep "pid=$SHELL_PID," | awk '{ print $4 }' | sed -n 's/^127\.0\.0\.1://p' | head -n 1)
ss -Htnp state established "( sport = :${port:-0} )" | grep -c "pid=$SHELL_PID," >"$WORK/served" || true
kill "$SHELL_PID"
DRIVER
check() { # name
  expect_line "$OUT" "[game] currentScript vesk://game/big.js"
  expect_line "$OUT" "[game] fetch url=vesk://game/big.bin type=basic redirected=false"
  for form in "custom header" post credentials; do expect_line "$OUT" "[game] $form status=200 bytes=3145728"; done
  for what in "fetched image" "image element" "image named by the response"; do
    expect_line "$OUT" "[game] $what texImage2D ok"
    expect_line "$OUT" "[game] $what getImageData ok"
  done
  expect_line "$OUT" "[game] xhr url=vesk://game/big.bin"
  expect_line "$OUT" "[game] module url=vesk://game/big.mjs"
  expect_line "$OUT" "[game] worker fetch url=vesk://game/big.bin"
  expect_line "$OUT" "[game] error TypeError: null is not an object (evaluating 'null.boom') @ vesk://game/big.js:$line"
  grep -qE '^\[game\] error Error: module boom @ vesk://game/big\.mjs:[0-9]+$' "$OUT" || fail "$1: the module's error lost its file"
  grep -qE '^\[game\] error TypeError: .* @ vesk://game/playcanvas\.min\.js:[1-9][0-9]*$' "$OUT" ||
    fail "$1: the error inside PlayCanvas lost its file and line"
  grep -qE '^\[game\] error: TypeError: .* @ vesk://game/playcanvas\.min\.js:[1-9][0-9]*$' "$ERR" ||
    fail "$1: the shell's log lost the file and line of PlayCanvas's error"
  expect_no_text "$OUT" "Script error"
  expect_no_text "$ERR" "Script error"
  expect_no_text "$OUT" "127.0.0.1"
  expect_no_text "$OUT" "failed "
}
run_shell --driver "$WORK/wait.sh" --timeout 120
echo "seen:"; grep -E '^\[game\] ' "$OUT" || true
check "file server"
[ "$(cat "$WORK/served" 2>/dev/null || echo 0)" -ge 1 ] || fail "the large files did not come from the shell's server"
: >"$OUT"; : >"$ERR"
VESK_FILE_SERVER=0 run_shell --driver "$WORK/wait.sh" --timeout 120
check "vesk:// alone"
pass
