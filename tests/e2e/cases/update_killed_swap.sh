#!/usr/bin/env bash
# An update killed (SIGKILL to the swap and to every shell run from the
# bundle, as a power cut would leave it) at two points; the next start finds
# exactly one complete version, the one the point calls for, which reaches
# "ready", with nothing left beside it and the saves as they were:
#   trial   the new version runs, not yet ready   -> the old version is back
#   ready   the new version has reported "ready"  -> the new version is kept
# (A kill before the exchange cannot be timed from outside the shell here: the
# unit tests cover it, with every other point of the swap.)
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
use_fixture ready
start_feed_server
make_keys

APP=$WORK/apps/Korrowan.app
VERSION=$(cat "$BUNDLE/version")
copy_bundle "$WORK/apps"
offer_next_release
mkdir -p "$WORK/tmp"
export TMPDIR=$WORK/tmp APP E2E_DIR NEXT=$next JOURNAL=$WORK/apps/.Korrowan.app.journal
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json

cat >"$WORK/kill.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
kill_everything() {
  local pid
  for pid in $(pgrep -f -- "--finish-update $JOURNAL") $(processes_of "$APP/korrowan"); do
    kill -KILL "$pid" 2>/dev/null || true
  done
}
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
case $POINT in
  trial)
    # Its page holds "ready" back (the start query "late").
    wait_for_line "$OUT" "^\\[native\\] Korrowan $NEXT · game: " 90 || exit 1
    sleep 1
    kill_everything
    ;;
  ready)
    for _ in $(seq 1 900); do
      sed -n "/^\\[native\\] Korrowan $NEXT · game: /,\$p" "$OUT" | grep -qx '\[game\] ready' && break
      sleep 0.1
    done
    kill_everything
    ;;
esac
DRIVER
cat >"$WORK/again.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60 || echo "no ready" >>"$WORK/driver-errors"
kill "$SHELL_PID"
DRIVER

# point, the start query of the killed run, the version the next start runs,
# what it logs about the update
while IFS='|' read -r point query expected line; do
  CASE_NAME=update_killed_swap/$point
  copy_bundle "$WORK/apps"
  offer "$WORK/update.tar.gz" "$next"
  rm -rf "$WORK/saves" "$WORK/driver-errors"
  mkdir -p "$WORK/saves"
  printf '{"n":7}' >"$WORK/saves/save.json"
  printf '{"n":6}' >"$WORK/saves/save.json.bak"
  saves_before=$(snapshot "$WORK/saves")
  [ "$expected" = "$VERSION" ] && before=$(snapshot "$APP") || before=$(snapshot "$fresh")

  KORROWAN=$APP/korrowan POINT=$point VESK_START_QUERY=$query VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 \
    run_shell --driver "$WORK/kill.sh" --timeout 150
  expect_line "$OUT" "[native] update $next auto-accepted (test)"
  [ -z "$(pgrep -f -- "--finish-update $JOURNAL")" ] || fail "the swap still runs"

  # Nothing more to offer: the next start must only deal with what the kill left.
  echo '* 404' >"$WORK/feed/mode"
  KORROWAN=$APP/korrowan run_shell --driver "$WORK/again.sh" --timeout 120
  [ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
  grep -qE "^\\[native\\] Korrowan $expected · game: " "$OUT" || fail "the next start did not run $expected"
  expect_line "$OUT" "[game] ready"
  expect_line "$ERR" "$line"
  [ "$(snapshot "$APP")" = "$before" ] || fail "the bundle is not version $expected as released"
  [ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
  [ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the save folder changed: $(ls -lA "$WORK/saves")"
done <<EOF
trial|late|$VERSION|[native] update: the update to $next was interrupted; $VERSION is back
ready||$next|[native] update: $next is kept
EOF
CASE_NAME=update_killed_swap
pass
