#!/usr/bin/env bash
# A quit (SIGTERM, as at logout) during an update: while the download runs,
# while a downloaded update is being verified, and while a failure alert is
# open and unanswered. Each time the process ends at once through the quit
# flush, the alert does not hold it, and nothing of the update is left in the
# temporary folder or beside the application.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin
export E2E_DIR

cat >"$WORK/quit.sh" <<'DRIVER'
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
for _ in $(seq 1 600); do
  eval "$READY" && break
  sleep 0.05
done
eval "$READY" || { echo "never ready: $READY" >"$WORK/quit"; exit 1; }
ls -A "$WORK/tmp" >"$WORK/during"
start=$(date +%s%N)
kill -TERM "$SHELL_PID"
# The process's state every 0.1 s until it is gone: a slow exit shows where it waits.
# Once seen ended it counts as ended: a process in the middle of its exit may
# read as another state for a moment.
ended=
for _ in $(seq 1 300); do
  has_ended "$SHELL_PID" && { ended=1; break; }
  echo "$(awk '{print $3}' "/proc/$SHELL_PID/stat" 2>/dev/null) $(ls "/proc/$SHELL_PID/task" 2>/dev/null | wc -l)" >>"$WORK/states"
  sleep 0.1
done
end=$(date +%s%N)
if [ -n "$ended" ]; then
  echo "ended $(( (end - start) / 1000000 ))" >"$WORK/quit"
else
  echo "running; states: $(uniq -c "$WORK/states" | tr '\n' ';') main thread: $(gdb -p "$SHELL_PID" -batch -ex 'thread apply 1 bt' 2>&1 | grep -E '^#' | head -30)" >"$WORK/quit"
fi
DRIVER

# Runs one quit; READY is a shell condition the driver waits for before the signal.
quit_run() { # name ready
  CASE_NAME=update_quit_midway/$1
  rm -rf "$WORK/quit" "$WORK/during" "$WORK/states" "$WORK/config" "$WORK/saves" "$WORK/feed/requests"
  copy_bundle "$WORK/apps"
  local before
  before=$(snapshot "$WORK/apps")
  : >"$OUT"
  READY=$2 run_shell --driver "$WORK/quit.sh" --timeout 150
  expect_line "$OUT" "[native] update $NEXT auto-accepted (test)"
  local result
  result=$(cat "$WORK/quit" 2>/dev/null || echo "no result")
  echo "$1: during the update the temporary folder held: $(tr '\n' ' ' <"$WORK/during" 2>/dev/null); $result ms after SIGTERM"
  echo "$1: process states after SIGTERM (state, threads): $(uniq -c "$WORK/states" 2>/dev/null | tr "\n" ";")"
  [[ $result == ended* ]] || fail "after SIGTERM: $result"
  # The page's ticks (one each 0.1 s) after "flushSave" show how long the shell went on.
  local ticks
  ticks=$(awk '/flushSave/ { on = 1 } on && /\[game\] tick/ { n++ } END { print n + 0 }' "$OUT")
  echo "$1: $ticks page ticks after flushSave"
  [ "$ticks" -le 10 ] || fail "the shell ran on for $ticks ticks after flushSave"
  [ "$(snapshot "$WORK/apps")" = "$before" ] || fail "the application folder changed: $(ls -A "$WORK/apps")"
  expect_clean_tmp
}

release test
pack "$WORK/release" "$WORK/update.tar.gz"

offer "$WORK/update.tar.gz" "$NEXT"
printf '/vesk.json 200 feed.json\n/update.tar.gz slow update.tar.gz\n' >"$WORK/feed/mode"
quit_run download 'ls -s "$WORK/tmp" | grep -qE "^ *[1-9][0-9]* korrowan-download-"'

offer "$WORK/update.tar.gz" "$NEXT"
printf '/vesk.json 200 feed.json\n/update.tar.gz 404\n' >"$WORK/feed/mode"
quit_run alert '/usr/bin/python3 "$ALERT_PY" Update "" 1 2>/dev/null | grep -q "answered 404"'

offer_slow_check
quit_run verification 'ls "$WORK/tmp" | grep -q "^zdupdate-mnt-"'
grep -q 'zdupdate-mnt-' "$WORK/during" || fail "the quit came before the check unpacked anything"

CASE_NAME=update_quit_midway
pass
