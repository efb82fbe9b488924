#!/usr/bin/env bash
# The portable copy updates itself like the bundle it holds: from the
# portable feed (vesk-portable.json), through the differential path, so a fix
# of the engine fetches only the library that changed (with the version file
# and a game file), and it restarts as the new version from the new folder.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/portable.sh"
use_fixture ready
start_feed_server
make_keys
make_portable "$WORK/apps"

APP=$PORTABLE/Korrowan.app
cp "$KEYS/test.pub" "$APP/update-key.pub"
sign_bundle "$APP" test
version=$(cat "$APP/version")
next=${version%%.*}.$(( $(echo "$version" | cut -d. -f2) + 1 )).0
rm -rf "$WORK/release"
mkdir -p "$WORK/release"
cp -a "$APP" "$WORK/release/Korrowan.app"
fresh=$WORK/release/Korrowan.app
printf '%s\n' "$next" >"$fresh/version"
game_file=$(cd "$fresh" && find Resources/game -type f | LC_ALL=C sort | head -n 1)
printf '\n/* changed in %s */\n' "$next" >>"$fresh/$game_file"
library=runtime/lib/libsoup-3.0.so.0
printf '\0' >>"$fresh/$library"
sign_bundle "$fresh" test
pack "$WORK/release" "$WORK/update.tar.gz"
offer "$WORK/update.tar.gz" "$next"
offer_files "$fresh"
# The portable copy asks for its own feed in the feed folder.
{ printf '/vesk-portable.json 200 feed.json\n'; cat "$WORK/feed/mode"; } >"$WORK/feed/mode.new"
mv "$WORK/feed/mode.new" "$WORK/feed/mode"
expected_blobs=$(for file in version "$game_file" "$library"; do blob_of "$fresh/$file"; done | LC_ALL=C sort)

mkdir -p "$WORK/tmp"
export TMPDIR=$WORK/tmp APP NEXT=$next E2E_DIR
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/
export VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1
cat >"$WORK/swap.sh" <<'DRIVER'
source "$E2E_DIR/tools/portable.sh"
wait_for_line "$OUT" 'auto-accepted' 30
wait_for_line "$OUT" "^\\[native\\] Korrowan $NEXT · game: " 120
for _ in $(seq 1 900); do
  sed -n "/^\\[native\\] Korrowan $NEXT · game: /,\$p" "$OUT" | grep -qx '\[game\] ready' && break
  sleep 0.1
done
sleep 1
# Where the new version runs from; then the player quits it.
pids=$(processes_running "$APP/korrowan-shell")
for pid in $pids; do
  echo "$(readlink "/proc/$pid/cwd")" >>"$WORK/cwd"
  kill "$pid"
done
# Its quit is over before the display goes.
for _ in $(seq 1 100); do
  alive=
  for pid in $pids; do [ -e "/proc/$pid" ] && alive=1; done
  [ -z "$alive" ] && break
  sleep 0.1
done
DRIVER
run_shell --driver "$WORK/swap.sh" --timeout 200
for _ in $(seq 1 100); do [ -e "$PORTABLE/.Korrowan.app.journal" ] || break; sleep 0.1; done

expect_line "$OUT" "[native] update $next auto-accepted (test)"
grep -q '^GET /vesk-portable.json$' "$WORK/feed/requests" || fail "the portable feed was never asked for"
expect_no_text "$ERR" "downloading the whole archive"
requests=$(grep '^GET ' "$WORK/feed/requests" | sed 's/^GET //')
! echo "$requests" | grep -q '^/update.tar.gz$' || fail "the whole archive was fetched: $requests"
fetched_blobs=$(echo "$requests" | sed -n 's|^/files/||p' | grep -vx index | LC_ALL=C sort)
[ "$fetched_blobs" = "$expected_blobs" ] || fail "fetched blobs: $fetched_blobs; expected only: $expected_blobs"
[ "$(cat "$APP/version")" = "$next" ] || fail "the installed version is $(cat "$APP/version")"
[ "$(snapshot "$APP")" = "$(snapshot "$fresh")" ] || fail "the installed bundle differs from the release"
sed -n "/^\\[native\\] Korrowan $next · game: /,\$p" "$OUT" | grep -qx '\[game\] ready' || fail "the new version was not ready"
[ "$(cat "$WORK/cwd" 2>/dev/null)" = "$APP/runtime" ] || fail "the new version runs in $(cat "$WORK/cwd" 2>/dev/null)"
expect_no_text "$ERR" "rolled back"
[ "$(ls -A "$PORTABLE")" = "$(printf 'Korrowan.app\nkorrowan')" ] || fail "beside the bundle: $(ls -A "$PORTABLE")"
pass
