#!/usr/bin/env bash
# The page's "quit", closing the window (Alt+F4 through the window manager) and
# SIGTERM each ask the page for its save once, write the page's last answer and
# end with status 0 after the short wait.
source "$(dirname "$0")/../lib.sh"
use_fixture flush

# Waits for the flush, then for the process to end, and notes how long that took.
cat >"$WORK/measure.sh" <<'MEASURE'
measure_quit() {
  wait_for_line "$OUT" '^\[native\] → flushSave$' 10 || return 1
  local start=$(date +%s.%N)
  for _ in $(seq 1 500); do has_ended "$SHELL_PID" && break; sleep 0.005; done
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", b - a }' >"$WORK/quit-seconds"
}
MEASURE
cat >"$WORK/page-quit.sh" <<'DRIVER'
source "$WORK/measure.sh"
measure_quit
DRIVER
cat >"$WORK/close.sh" <<'DRIVER'
source "$WORK/measure.sh"
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] loaded$'
xdotool windowactivate --sync "$win"
xdotool key alt+F4
measure_quit
DRIVER
cat >"$WORK/term.sh" <<'DRIVER'
source "$WORK/measure.sh"
wait_for_line "$OUT" '^\[game\] loaded$'
kill -TERM "$SHELL_PID"
measure_quit
DRIVER

for way in page-quit close term; do
  rm -rf "$WORK/saves"
  if [ $way = page-quit ]; then
    VESK_DEBUG=1 VESK_START_QUERY=quit=1 run_shell --driver "$WORK/$way.sh" --timeout 60
  else
    VESK_DEBUG=1 run_shell --driver "$WORK/$way.sh" --timeout 60
  fi
  expect_status 0
  [ "$(grep -c '^\[native\] → flushSave$' "$OUT")" = 1 ] || fail "$way: flushSave not sent exactly once"
  [ "$(grep -c '^\[game\] flushSave answered$' "$OUT")" = 1 ] || fail "$way: the page did not answer once"
  node -e 'const s = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    process.exit(s.flushed === 1 && s.part === 5 ? 0 : 1)' "$WORK/saves/save.json" 2>/dev/null \
    || fail "$way: save.json holds '$(cat "$WORK/saves/save.json" 2>/dev/null)', not the page's last answer"
  echo "$way: ended $(cat "$WORK/quit-seconds" 2>/dev/null || echo '?') s after flushSave"
done
pass
