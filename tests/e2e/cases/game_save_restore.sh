#!/usr/bin/env bash
# The game starts from a stored save, saves its progress when paused, and starts from
# that save next time.
source "$(dirname "$0")/../lib.sh"
mkdir -p "$WORK/saves"
seed='{"version":1,"level":3,"x":2.5,"z":6.5,"yaw":0.5,"time":4,"reached":3}'
printf '%s' "$seed" >"$WORK/saves/save.json"
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$'
sleep 1.5
xdotool key p
wait_for_line "$OUT" '^\[native\] saved' 5
kill "$SHELL_PID"
DRIVER
VESK_DEBUG=1 run_shell --driver "$WORK/driver.sh"

expect_line "$OUT" "[game] restored level 3 from the save"
expect_line "$OUT" "[game] pause overlay shown"
expect_text "$OUT" "[native] saved "
save=$(cat "$WORK/saves/save.json")
for member in '"version":1' '"level":3' '"x":2.5' '"z":6.5' '"reached":3'; do
  expect_text "$WORK/saves/save.json" "$member"
done
# The backup is the seed, or the pause's save when the game's answer to the quit's
# flushSave also arrived within the short wait.
expect_text "$WORK/saves/save.json.bak" '"level":3'
time=$(node -e 'console.log(JSON.parse(process.argv[1]).time)' "$save")
node -e 'process.exit(Number(process.argv[1]) > 4 ? 0 : 1)' "$time" || fail "play time did not go on from the save: $save"

# The next start finds the game's own save.
printf '%s' "$save" >"$WORK/expected"
VESK_SMOKE=1 run_shell
expect_status 0
expect_line "$OUT" "[game] restored level 3 from the save"
cmp -s "$WORK/saves/save.json" "$WORK/expected" || fail "save.json changed on a run without saving"
pass
