#!/usr/bin/env bash
# The bundle in a folder other users may write to (sticky, 1777), another
# user plants an update journal beside it, and the player starts the game:
#   home     the journal names the player's home folder as the staged copy
#   theirs   it names the other user's own Korrowan.app (whose executable
#            says so if it runs), with identities read by stat
#   stuck    it matches neither copy, and the player cannot remove it
# Every start, as the player, ignores it: nothing of the player's is moved or
# removed, nothing of the other user's runs, the start never starts itself
# again, and the player's own backup Korrowan.app.old stays as well.
# The starts have no display: what is looked at happens before the window.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
make_keys

player=4201 other=4202
chmod 711 "$WORK"
shared=$WORK/shared
APP=$shared/Korrowan.app
copy_bundle "$shared"
chmod 1777 "$shared"
home=$WORK/home
mkdir -p "$home/saves" "$home/.config/Korrowan"
printf 'my notes\n' >"$home/notes.txt"
printf '{"n":7}' >"$home/saves/save.json"
marks=$WORK/marks
mkdir -p "$marks"
chmod 1777 "$marks"
chown -R "$player:$player" "$APP" "$home"
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups env -i PATH=/usr/bin:/bin "$@"; }
xdg=$WORK/player-xdg
mkdir -p "$xdg"
chown "$player:$player" "$xdg"
as_player() {
  setpriv --reuid="$player" --regid="$player" --clear-groups env -i PATH=/usr/bin:/bin HOME="$home" \
    XDG_CONFIG_HOME="$xdg/config" XDG_DATA_HOME="$xdg/data" XDG_CACHE_HOME="$xdg/cache" "$@"
}
# The player's own copy of the version that runs, kept beside it by hand.
as_player cp -a "$APP" "$shared/Korrowan.app.old"
identity() { python3 -c 'import os, sys; s = os.lstat(sys.argv[1]); print((s.st_dev << 40) ^ s.st_ino)' "$1"; }
uuid() { cat /proc/sys/kernel/random/uuid | tr a-f A-F; }
journal=$shared/.Korrowan.app.journal

# Writes a journal as the other user: STAGED, its old and new identities.
plant() { # staged old-identity new-identity
  as_other sh -c 'cat >"$1"' sh "$journal" <<JSON
{"step":"trial","version":"9.9.9","oldVersion":"0.1.0","currentApp":"$APP","stagedApp":"$1","saveFolder":"$home/saves","shellPid":999999,"oldIdentity":"$2","newIdentity":"$3"}
JSON
}

for point in home theirs stuck; do
  CASE_NAME=update_planted_journal/$point
  case $point in
    home) plant "$home/x.app" 0 0 ;;
    theirs)
      staging=$shared/.Korrowan.app.update-1-$(uuid)
      as_other mkdir -m 777 "$staging" "$staging/Korrowan.app"
      as_other sh -c 'printf "#!/bin/sh\ntouch %s/ran\n" "$1" >"$2/korrowan"; chmod 755 "$2/korrowan"' sh "$marks" \
        "$staging/Korrowan.app"
      plant "$staging/Korrowan.app" "$(identity "$staging/Korrowan.app")" "$(identity "$APP")"
      ;;
    stuck) plant "$shared/.Korrowan.app.update-1-$(uuid)/Korrowan.app" 12345 67890 ;;
  esac
  [ "$(stat -c %u "$journal")" = "$other" ] || fail "the journal is not the other user's"
  home_before=$(snapshot "$home")
  app_before=$(snapshot "$APP")
  shared_before=$(snapshot "$shared")
  status=0
  as_player timeout 30 "$APP/korrowan" >"$OUT" 2>"$ERR" || status=$?
  STATUS=$status
  [ "$status" != 124 ] || fail "the start did not end: it kept starting itself again"
  expect_line "$ERR" "[native] update: $journal is not a file of this user's; it is ignored"
  [ "$(grep -c 'cannot open display' "$ERR")" = 1 ] || fail "not exactly one start: $(grep -c 'cannot open display' "$ERR")"
  [ ! -e "$marks/ran" ] || fail "the other user's program ran as the player"
  [ "$(snapshot "$home")" = "$home_before" ] || fail "the home folder changed"
  [ "$(snapshot "$APP")" = "$app_before" ] || fail "the bundle changed"
  # The other user's journal and folder, and the player's backup, stay as they were.
  [ "$(snapshot "$shared")" = "$shared_before" ] || fail "beside the bundle: $(ls -la "$shared")"
  rm -rf "$journal" "$shared"/.Korrowan.app.update-*
done
CASE_NAME=update_planted_journal
pass
