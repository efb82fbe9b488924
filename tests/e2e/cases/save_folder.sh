#!/usr/bin/env bash
# The save folder as a damaged disk leaves it: a refused or failed save never
# costs the good backup, the process survives a file-size limit, temporary
# files of killed writes go at start, and kill -9 amid saves keeps a backup.
source "$(dirname "$0")/../lib.sh"
use_fixture saves
saves=$WORK/saves
good='{"n":0}'
fresh() { rm -rf "$saves"; mkdir -p "$saves"; printf '%s' "$good" >"$saves/save.json.bak"; }

# Damaged save.json, leftovers of killed writes: the page gets the backup, and
# the new save does not put the damaged one in the backup's place.
fresh
printf '{"n":' >"$saves/save.json"
head -c 1048576 /dev/zero >"$saves/.save.json.Ab12Cd"
head -c 1024 /dev/zero >"$saves/.save.json.bak.Zz9900"
VESK_SMOKE=1 VESK_START_QUERY=once run_shell
expect_status 0
expect_line "$OUT" "[game] initialSave=$good"
[ "$(cat "$saves/save.json")" = '{"n":1}' ] || fail "save.json holds $(cat "$saves/save.json")"
[ "$(cat "$saves/save.json.bak")" = "$good" ] || fail "the damaged save replaced the backup"
[ "$(ls -A "$saves" | sort | tr '\n' ' ')" = "save.json save.json.bak " ] || fail "left in the folder: $(ls -A "$saves")"

# save.json a folder: the save is refused with its reason, the backup stays.
fresh
mkdir "$saves/save.json"
VESK_SMOKE=1 VESK_START_QUERY=once run_shell
expect_status 0
expect_line "$OUT" "[game] initialSave=$good"
grep -qE '^\[native\] save ignored: Could not replace .*save\.json.*: Is a directory$' "$ERR" || fail "no line for the refused save"
[ "$(cat "$saves/save.json.bak")" = "$good" ] || fail "the backup was lost"

# A file-size limit: the write fails with an error line, the shell lives on.
fresh
printf '{"n":2}' >"$saves/save.json"
cat >"$WORK/limit.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] initialSave=' 60 && prlimit --pid "$SHELL_PID" --fsize=262144
DRIVER
VESK_SMOKE=1 VESK_START_QUERY=big run_shell --driver "$WORK/limit.sh"
expect_status 0
expect_line "$ERR" "[native] save ignored: Could not write “$saves/save.json”: File too large"
[ "$(cat "$saves/save.json")" = '{"n":2}' ] || fail "save.json changed"
[ "$(cat "$saves/save.json.bak")" = '{"n":2}' ] || fail "the backup is not the last good save"
expect_last_lines 2 "[game] ready" "[native] smoke test passed"

# kill -9 amid a burst of saves, three times: a whole save and a whole backup remain.
fresh
cat >"$WORK/kill.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[native\] saved ' 60 || exit 1
sleep 0.$((RANDOM % 9 + 1))
kill -9 "$SHELL_PID"
DRIVER
for round in 1 2 3; do
  VESK_DEBUG=1 VESK_START_QUERY=burst run_shell --driver "$WORK/kill.sh"
  [ "$STATUS" = 137 ] || fail "round $round: the shell was not killed (status $STATUS)"
  for name in save.json save.json.bak; do
    python3 -c 'import json,sys; v=json.load(open(sys.argv[1])); assert isinstance(v, dict)' "$saves/$name" \
      || fail "round $round: $name is not a whole save"
  done
done
pass
