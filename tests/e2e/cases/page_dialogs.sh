#!/usr/bin/env bash
# The page's alert, confirm and prompt never wait for the player (confirm is
# false, prompt null), file and colour choosers are cancelled, leaving the page
# is never questioned, notifications and the position are refused (and said
# to be when the page asks), printing is refused, a download is cancelled with
# nothing written; no window of the engine ever opens, and debug mode names
# each on one escaped line.
source "$(dirname "$0")/../lib.sh"
use_fixture dialogs
cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] asked$' 30
xdotool windowactivate --sync "$win"
sleep 0.5
xdotool key a
wait_for_line "$OUT" '^\[game\] choosers returned$' 10
sleep 1
xdotool search --onlyvisible --pid "$SHELL_PID" 2>/dev/null | sort -u >"$WORK/windows"
xdotool key b
wait_for_line "$OUT" '^\[game\] left the page$' 10
kill "$SHELL_PID"
DRIVER
export HOME=$WORK/home XDG_DOWNLOAD_DIR=$WORK/home/Downloads
mkdir -p "$HOME"
VESK_DEBUG=1 run_shell --driver "$WORK/driver.sh"
expect_line "$OUT" "[game] answers confirm=false prompt=null waited=no"
expect_line "$OUT" "[game] notifications=denied"
expect_line "$OUT" "[game] geolocation=refused 1"
expect_line "$OUT" "[game] print returned waited=no"
# The engine answers the query for notifications and devices itself ("prompt"); asking still gets "denied" at once.
expect_line "$OUT" "[game] query geolocation=denied"
expect_line "$OUT" "[native] page dialog suppressed: print, refused"
expect_line "$OUT" "[native] page dialog suppressed: download, cancelled: vesk://game/saved.txt"
found=$(find "$WORK" /tmp -maxdepth 4 -name 'saved*.txt' -newer "$WORK/game/index.html" -not -path "$WORK/game/*" 2>/dev/null)
[ -z "$found" ] || fail "the download was written: $found"
expect_line "$OUT" "[game] choosers returned"
expect_line "$OUT" "[game] left the page"
[ "$(wc -l <"$WORK/windows")" = 1 ] || fail "windows of the shell: $(cat "$WORK/windows")"
expect_line "$OUT" '[native] page dialog suppressed: alert: hello from the page\n[native] forged'
expect_line "$OUT" "[native] page dialog suppressed: confirm, answered false: Sure?"
expect_line "$OUT" "[native] page dialog suppressed: prompt, answered null: Name?"
expect_line "$OUT" "[native] page dialog suppressed: file chooser, cancelled"
expect_line "$OUT" "[native] page dialog suppressed: colour chooser, cancelled"
# WebKit may leave without asking at all; when it asks, the answer is to leave.
expect_no_text "$OUT" "leave-page question, answered stay"
expect_line "$OUT" "[native] page permission denied: notifications"
expect_line "$OUT" "[native] page permission denied: geolocation"
pass
