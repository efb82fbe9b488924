#!/usr/bin/env bash
# What the page asks of the engine that would open a window of its own or take
# the page away from the game: an HTTP login (an image and a fetch answered 401
# by a loopback server) opens no login window and sends no credentials;
# window.open opens no second window and the page stays; a navigation to a file
# the engine cannot show is refused as a download with one debug line and
# nothing written; a file dragged from another program and dropped on the
# window leaves the game where it is (and reaches a page that takes drops);
# window.close() ends the game as its "quit" does, with the last save.
source "$(dirname "$0")/../lib.sh"
use_fixture requests
mkdir -p "$WORK/login" "$WORK/home/Downloads"
python3 "$E2E_DIR/tools/login_server.py" "$WORK/login" &
LOGIN_PID=$!
trap 'kill "$LOGIN_PID" 2>/dev/null || true; wait "$LOGIN_PID" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 100); do [ -s "$WORK/login/port" ] && break; sleep 0.05; done
[ -s "$WORK/login/port" ] || fail "the login server did not start"
echo "dropped by the test" >"$WORK/dropped.txt"
export DRAG_PY=$E2E_DIR/tools/drag_source.py
cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] asked$' 30
wait_for_line "$OUT" 'page dialog suppressed: download' 15
# A drag from another program's window to the middle of the game, in small
# steps so that the toolkits see a drag rather than a jump.
drag_file() {
  local src X Y WIDTH HEIGHT tx ty i
  src=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  tx=$((X + WIDTH / 2)) ty=$((Y + HEIGHT / 2))
  eval "$(xdotool getwindowgeometry --shell "$src")"
  xdotool mousemove --sync $((X + 100)) $((Y + 100)) mousedown 1
  for i in $(seq 1 20); do
    xdotool mousemove $((X + 100 + (tx - X - 100) * i / 20)) $((Y + 100 + (ty - Y - 100) * i / 20))
    sleep 0.05
  done
  xdotool mousemove $((tx + 5)) $((ty + 5))
  wait_for_line "$OUT" '^\[game\] dragover$' 10
  xdotool mouseup 1
}
/usr/bin/python3 "$DRAG_PY" "$WORK/dropped.txt" 2>>"$WORK/pyerr" &
drag=$!
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name '^drag source$' >/dev/null 2>&1 && break
  sleep 0.1
done
drag_file
# The page goes on: two more beats of its clock, from the same address. A page
# taken away by the drop answers nothing more: end here, and the checks say why.
n=$(grep -c '^\[game\] alive' "$OUT")
if ! wait_for_count "$OUT" '^\[game\] alive' $((n + 2)) 10; then
  kill "$SHELL_PID"
  exit 0
fi
echo "after the first drop: $(grep '^\[game\] alive' "$OUT" | tail -n 1)" >"$WORK/after-drop"
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key d
wait_for_line "$OUT" '^\[game\] accepting drops$' 10
drag_file
wait_for_line "$OUT" '^\[game\] drop reached the page' 10
kill "$drag" 2>/dev/null
# Read again while the window manager is still settling after the drag.
for _ in $(seq 1 20); do
  xdotool search --onlyvisible --pid "$SHELL_PID" 2>/dev/null | sort -u >"$WORK/windows"
  [ -s "$WORK/windows" ] && break
  sleep 0.25
done
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key c
DRIVER
export HOME=$WORK/home XDG_DOWNLOAD_DIR=$WORK/home/Downloads
VESK_DEBUG=1 VESK_START_QUERY=port=$(cat "$WORK/login/port") run_shell --driver "$WORK/driver.sh" --timeout 120
expect_line "$WORK/after-drop" "after the first drop: [game] alive index.html?port=$(cat "$WORK/login/port")"
expect_status 0
expect_line "$OUT" "[game] login image refused"
expect_line "$OUT" "[game] login fetch failed"
grep -q '^GET /image.png$' "$WORK/login/requests" || fail "the page's image was never asked for"
expect_no_text "$WORK/login/requests" "Authorization"
expect_line "$OUT" "[game] open returned null"
expect_line "$OUT" "[game] open blank returned null"
expect_no_line "$OUT" "[game] popup loaded"
expect_line "$OUT" "[native] page dialog suppressed: download, cancelled: vesk://game/payload.bin"
[ "$(grep -c 'page dialog suppressed: download' "$OUT")" = 1 ] || fail "the download was reported more than once"
expect_no_text "$ERR" "loading failed"
found=$(find "$WORK" /tmp -maxdepth 4 -name 'payload*' -newer "$WORK/game/index.html" -not -path "$WORK/game/*" 2>/dev/null || true)
[ -z "$found" ] || fail "the download was written: $found"
# The drop itself happened: a page that takes drops gets it (the engine lists no
# file the sandboxed web process could not read, so only the event is checked).
expect_text "$OUT" "[game] drop reached the page"
[ "$(wc -l <"$WORK/windows")" = 1 ] || fail "windows of the shell: $(cat "$WORK/windows")"
# window.close() asked for the last save like the page's "quit".
expect_line "$OUT" "[game] closing"
[ "$(grep -c '^\[native\] → flushSave$' "$OUT")" = 1 ] || fail "flushSave not sent exactly once"
grep -qF '"closed":true' "$WORK/saves/save.json" 2>/dev/null || fail "save.json holds '$(cat "$WORK/saves/save.json" 2>/dev/null)'"
pass
