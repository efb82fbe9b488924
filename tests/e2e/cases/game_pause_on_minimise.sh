#!/usr/bin/env bash
# Minimising the window pauses the demo game (its pause overlay opens) and
# restoring it resumes play.
source "$(dirname "$0")/../lib.sh"
cat >"$WORK/driver.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] ready$'
sleep 1.5
xdotool windowminimize --sync "$win"
wait_for_line "$OUT" '^\[game\] pause overlay shown$' 10
sleep 0.5
xdotool windowactivate --sync "$win"
wait_for_line "$OUT" '^\[game\] resumed$' 10
sleep 0.5
kill "$SHELL_PID"
DRIVER
VESK_DEBUG=1 run_shell --driver "$WORK/driver.sh"

# What the shell sent once the game was up, and what the game did with it.
sed -n '/^\[game\] ready$/,$p' "$OUT" | grep -E '^\[native\] → |^\[game\] (pause overlay shown|resumed)$' \
  | grep -v flushSave >"$WORK/after-ready"
expected=$(printf '%s\n' '[native] → pause' '[game] pause overlay shown' '[native] → resume-visible' '[game] resumed')
[ "$(cat "$WORK/after-ready")" = "$expected" ] || fail "after ready:
$(cat "$WORK/after-ready")"
expect_text "$OUT" "[native] visibility: active=false hidden=false miniaturized=true onScreen=false"
pass
