#!/usr/bin/env bash
# "Check for Updates…" from the menu asks the feed server with the updater's
# headers and shows the exact alert for each answer: up to date, an error
# status, damaged and oversized feeds, a newer release and a newer major one,
# and a server that is gone. Alerts are read and answered through the
# accessibility tree.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
unset NO_AT_BRIDGE
use_fixture updates
start_feed_server
version=$(cat "$BUNDLE/version")
major=${version%%.*}
minor=$(echo "$version" | cut -d. -f2)
feed=$WORK/feed
printf '{"version":"%s"}' "$version" >"$feed/same.json"
printf '[{"version":"%s"}]' "$major.$((minor + 1)).0" >"$feed/array.json"
python3 -c "import sys; sys.stdout.write('{\"version\":\"9.9.9\",\"pad\":\"' + 'x' * (2 << 20) + '\"}')" >"$feed/big.json"
printf '{"version":"%s","url":"","notes":["Faster loading","","New level"]}' "$major.$((minor + 1)).0" >"$feed/minor.json"
printf '{"version":"%s","notes":["A new world"]}' "$((major + 1)).0.0" >"$feed/major.json"
# No automatic check gets in the way of the ones asked for here.
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/
export ALERT_PY=$E2E_DIR/tools/alert.py
cat >"$WORK/check.sh" <<'DRIVER'
win=$(wait_for_window)
wait_for_line "$OUT" '^\[game\] tick 3$'
check() { # name mode title button
  echo "* $2" >"$WORK/feed/mode"
  xdotool windowactivate --sync "$win"
  sleep 0.5
  xdotool key F10; sleep 0.7; xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return
  /usr/bin/python3 "$ALERT_PY" "$3" "$4" 30 >"$WORK/alert-$1" 2>>"$WORK/pyerr"
  sleep 0.5
}
check same "200 same.json" "Check for Updates" OK
check status "503 same.json" "Check for Updates" OK
check array "200 array.json" "Check for Updates" OK
check big "200 big.json" "Check for Updates" OK
check minor "200 minor.json" "$MINOR_TITLE" Later
check major "200 major.json" "$MAJOR_TITLE" "Skip This Version"
kill "$FEED_PID"
sleep 0.5
check down "hang" "Check for Updates" OK
xdotool windowactivate --sync "$win"
sleep 0.3
xdotool key ctrl+q
DRIVER
next_minor=$major.$((minor + 1)).0
export MINOR_TITLE="Korrowan $next_minor is available." MAJOR_TITLE="Korrowan $((major + 1)).0.0 is out."
run_shell --driver "$WORK/check.sh" --timeout 180
expect_status 0
unreachable=$'The update server can\'t be reached right now.\n\n'
expect_alert "$WORK/alert-same" "Check for Updates" "Korrowan $version is the newest version." OK
expect_alert "$WORK/alert-status" "Check for Updates" "${unreachable}The server answered 503." OK
expect_alert "$WORK/alert-array" "Check for Updates" "${unreachable}The update information is damaged." OK
expect_alert "$WORK/alert-big" "Check for Updates" "${unreachable}The update information couldn't be read." OK
expect_alert "$WORK/alert-minor" "$MINOR_TITLE" \
  "You have version $version. The update is free and takes a minute; the app restarts when it's done."$'\n\nWhat\'s new:\n\u2022 Faster loading\n\u2022 New level' \
  Later "Install and Restart"
expect_alert "$WORK/alert-major" "$MAJOR_TITLE" \
  "You have version $version. A new major version is a separate purchase, and owners upgrade for 50% of the price."$'\n\nWhat\'s new:\n\u2022 A new world' \
  Later "Skip This Version" "See What's New"
expect_alert "$WORK/alert-down" "Check for Updates" \
  "${unreachable}Could not connect to 127.0.0.1: Connection refused" OK

# Every request carried the updater's headers and asked for the feed in the folder.
[ "$(grep -c '^GET /vesk.json$' "$feed/requests")" = 6 ] || fail "requests: $(cat "$feed/requests")"
[ "$(grep -cxF "User-Agent: Zindle-vesk/$version (Linux)" "$feed/requests")" = 6 ] || fail "User-Agent: $(cat "$feed/requests")"
[ "$(grep -cxF "Accept: application/json" "$feed/requests")" = 6 ] || fail "Accept: $(cat "$feed/requests")"
settings=$WORK/config/Korrowan/settings.ini
expect_line "$settings" "updates.lastCheck=$((major + 1)).0.0"
expect_line "$settings" "updates.skip=$((major + 1)).0.0"
expect_line "$settings" "updates.auto=false"
pass
