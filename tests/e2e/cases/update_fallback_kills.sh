#!/usr/bin/env bash
# An update on a file system that cannot trade two folders in one step (the
# exchange refused by a preloaded stand-in), installed with scripts/install.sh
# and started through its desktop entry as the desktop would start it. The
# swap's three renames are each cut short by a kill right after them:
#   1   the bundle moved aside: nothing at the bundle's path
#   2   the new copy moved in, the old one still aside
#   3   the old copy at the staged path, as after an exchange
# and the next start through the desktop entry ends with the old version
# back, whole, and nothing beside it. Without a kill the same renames install
# the update, which is kept.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
use_fixture updategame
start_feed_server
make_keys
[ -f "$RENAME_SHIM" ] || fail "no $RENAME_SHIM"

prefix=$WORK/prefix
APP=$prefix/Korrowan.app
export VESK_APPARMOR_DIR=$WORK/apparmor.d
mkdir -p "$VESK_APPARMOR_DIR" "$WORK/tmp" "$WORK/saves"
copy_bundle "$WORK/source"
install_bundle() {
  bash "$SOURCE_DIR/scripts/install.sh" --prefix "$prefix" --bundle "$WORK/source/Korrowan.app" \
    >"$WORK/install.log" 2>&1 || fail "install: $(cat "$WORK/install.log")"
}
install_bundle
VERSION=$(cat "$APP/version")
offer_next_release
mapfile -d '' launch < <(/usr/bin/python3 "$E2E_DIR/tools/desktop_exec.py" "$prefix/applications/com.zindle.Korrowan.desktop")
[ "${#launch[@]}" -gt 1 ] || fail "the desktop entry has no command"
printf '{"n":7}' >"$WORK/saves/save.json"
saves_before=$(snapshot "$WORK/saves")
export TMPDIR=$WORK/tmp APP E2E_DIR NEXT=$next JOURNAL=$prefix/.Korrowan.app.journal
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json

cat >"$WORK/swap.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
say() { echo "$*" >>"$WORK/driver-errors"; }
wait_for_line "$OUT" 'auto-accepted' 30 || { say "not accepted"; exit 1; }
if [ -n "$VESK_SHIM_KILL_AFTER_FOLDER_RENAME" ]; then
  wait_for_line "$ERR" '^\[shim\] killed after renaming' 90 || say "the swap was not stopped"
  exit 0
fi
wait_for_line "$OUT" "^\\[native\\] Korrowan $NEXT · game: " 90 || { say "$NEXT did not start"; exit 1; }
for _ in $(seq 1 600); do
  sed -n "/^\\[native\\] Korrowan $NEXT · game: /,\$p" "$OUT" | grep -qx '\[game\] ready' && break
  sleep 0.1
done
sleep 1
end_processes_of "$APP/korrowan"
for _ in $(seq 1 100); do [ -e "$JOURNAL" ] || break; sleep 0.1; done
DRIVER
cat >"$WORK/again.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60 || echo "no ready" >>"$WORK/driver-errors"
kill "$SHELL_PID"
DRIVER

beside() { ls -A "$prefix" | grep -vx -e applications -e icons -e Korrowan.app | tr '\n' ' '; }

for point in 1 2 3 none; do
  CASE_NAME=update_fallback_kills/$point
  install_bundle
  offer "$WORK/update.tar.gz" "$next"
  before=$(snapshot "$APP")
  rm -f "$WORK/driver-errors"
  kill_at=$point
  [ "$point" != none ] || kill_at=
  KORROWAN=${launch[0]} LD_PRELOAD=$RENAME_SHIM VESK_SHIM_NO_EXCHANGE=1 VESK_SHIM_KILL_AFTER_FOLDER_RENAME=$kill_at \
    VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 run_shell --driver "$WORK/swap.sh" --timeout 150 "${launch[@]:1}"
  [ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
  expect_line "$OUT" "[native] update $next auto-accepted (test)"
  if [ "$point" = none ]; then
    expect_no_text "$ERR" "[shim] killed"
    [ "$(snapshot "$APP")" = "$(snapshot "$fresh")" ] || fail "the bundle is not $next as released"
    [ -z "$(beside)" ] || fail "beside the application: $(beside)"
    expect_no_text "$ERR" "interrupted"
    continue
  fi
  # Stopped where the point means.
  case $point in
    1) [ ! -e "$APP" ] || fail "the bundle's path is not empty" ;;
    *) [ "$(cat "$APP/version")" = "$next" ] || fail "the new copy is not in place" ;;
  esac

  echo '* 404' >"$WORK/feed/mode"
  KORROWAN=${launch[0]} VESK_DEBUG=1 run_shell --driver "$WORK/again.sh" --timeout 120 "${launch[@]:1}"
  [ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
  expect_line "$ERR" "[native] update: the update to $next was interrupted; $VERSION is back"
  grep -qE "^\\[native\\] Korrowan $VERSION · game: " "$OUT" || fail "the next start did not run $VERSION"
  [ "$(snapshot "$APP")" = "$before" ] || fail "the bundle is not $VERSION as it was"
  [ -z "$(beside)" ] || fail "beside the application: $(beside)"
  [ "$(snapshot "$WORK/saves")" = "$saves_before" ] || fail "the save folder changed: $(ls -lA "$WORK/saves")"
done
CASE_NAME=update_fallback_kills
pass
