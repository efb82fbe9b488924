#!/usr/bin/env bash
# A copy the system's package manager installed (its bundle holds the marker
# the Debian package puts there): automatic checks are off without any stored
# choice, and "Check for Updates…" finding a newer version says the package
# manager installs it, even on the test path that would install at once;
# nothing is downloaded and the bundle stays as it was.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
unset NO_AT_BRIDGE
start_feed_server
make_keys
APP=$WORK/apps/Korrowan.app
copy_bundle "$WORK/apps"
printf 'Installed by the Debian package korrowan.\n' >"$APP/system-managed"
KORROWAN=$APP/korrowan
before=$(snapshot "$APP")
version=$(cat "$APP/version")
major=${version%%.*}
minor=$(echo "$version" | cut -d. -f2)
next=$major.$((minor + 1)).0
printf '{"version":"%s","url":"http://127.0.0.1:%s/update.tar.gz","size":1000,"notes":["New floors"]}' \
  "$next" "$FEED_PORT" >"$WORK/feed/feed.json"
printf 'not an archive\n' >"$WORK/feed/update.tar.gz"
printf '/vesk.json 200 feed.json\n/update.tar.gz 200 update.tar.gz\n' >"$WORK/feed/mode"
mkdir -p "$WORK/tmp"
export TMPDIR=$WORK/tmp ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/ VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1
export ALERT_PY=$E2E_DIR/tools/alert.py TITLE="Korrowan $next is available."
# The menu's actions as the application exports them on the session bus.
cat >"$WORK/check.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$'
name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | grep -o "com\.zindle\.Korrowan\.h[0-9a-f]*" | head -n 1)
path=/$(echo "$name" | tr . /)
gdbus call --session --dest "$name" --object-path "$path" --method org.gtk.Actions.Describe toggleAutoUpdates \
  >"$WORK/mark"
gdbus call --session --dest "$name" --object-path "$path" --method org.gtk.Actions.Activate checkForUpdates '[]' '{}' \
  >/dev/null &
/usr/bin/python3 "$ALERT_PY" "$TITLE" OK 60 >"$WORK/alert" 2>>"$WORK/pyerr"
sleep 0.5
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/check.sh" --timeout 120
expect_text "$WORK/mark" "[<false>]"
expect_alert "$WORK/alert" "$TITLE" \
  "You have version $version. The system's package manager installed this copy and installs the new version too."$'\n\nWhat\'s new:\n\u2022 New floors' \
  OK
expect_no_text "$OUT" "auto-accepted"
[ "$(grep -c '^GET /vesk.json$' "$WORK/feed/requests")" = 1 ] || fail "feed requests: $(cat "$WORK/feed/requests")"
! grep -q '^GET /update.tar.gz$' "$WORK/feed/requests" || fail "the update was downloaded"
[ "$(snapshot "$APP")" = "$before" ] || fail "the bundle changed"
[ -z "$(ls -A "$WORK/tmp" | grep -E '^(zdupdate-|korrowan-download-)' || true)" ] || fail "update files: $(ls -A "$WORK/tmp")"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
pass
