#!/usr/bin/env bash
# What the page asks of the engine that would open a window of its own or take
# the page away from the game: an HTTP login (an image, a fetch and a frame
# answered 401 by a loopback server) is cancelled without a login window or
# credentials sent; window.open opens no second window and the page stays; a
# navigation the engine turns into a download is cancelled with nothing
# written; a file dragged from the desktop and dropped on the window leaves the
# game where it is; window.close() ends the game as its "quit" does, with the save.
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
wait_for_count "$OUT" '^\[game\] alive index.html' 2 10
# A file dragged from another program onto the middle of the game.
/usr/bin/python3 "$DRAG_PY" "$WORK/dropped.txt" 2>>"$WORK/pyerr" &
drag=$!
for _ in $(seq 1 100); do
  src=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1)
  [ -n "$src" ] && break
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$win")"
tx=$((X + WIDTH / 2)) ty=$((Y + HEIGHT / 2))
eval "$(xdotool getwindowgeometry --shell "$src")"
xdotool mousemove --sync $((X + 100)) $((Y + 100)) mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove $((X + 100 + (tx - X - 100) * i / 20)) $((Y + 100 + (ty - Y - 100) * i / 20))
  sleep 0.05
done
sleep 0.5
xdotool mousemove $((tx + 5)) $((ty + 5))
sleep 0.5
xdotool mouseup 1
echo "dragged from $src to $tx,$ty" >>"$OUT.driver"
sleep 2
kill "$drag" 2>/dev/null
n=$(grep -c '^\[game\] alive' "$OUT")
wait_for_count "$OUT" '^\[game\] alive' $((n + 2)) 10
xdotool search --onlyvisible --pid "$SHELL_PID" 2>/dev/null | sort -u >"$WORK/windows"
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key c
wait_for_line "$OUT" '^\[game\] closing$' 10
for _ in $(seq 1 100); do has_ended "$SHELL_PID" && break; sleep 0.1; done
has_ended "$SHELL_PID" || { echo "still running after window.close()" >>"$OUT.driver"; kill "$SHELL_PID"; }
DRIVER
export HOME=$WORK/home XDG_DOWNLOAD_DIR=$WORK/home/Downloads
VESK_DEBUG=1 VESK_START_QUERY=port=$(cat "$WORK/login/port") run_shell --driver "$WORK/driver.sh"
cat "$OUT.driver" 2>/dev/null
shell_lines "$OUT"
cat "$WORK/login/requests"
cat "$WORK/windows"
cat "$ERR"; pass
