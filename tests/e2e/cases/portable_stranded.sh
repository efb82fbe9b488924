#!/usr/bin/env bash
# The portable folder's start when an update, on a file system that cannot
# trade two folders in one step, was stopped between its renames and left no
# Korrowan.app: the start runs the copy that update kept aside in its own
# staging folder, but only one of the player's own, never through a link,
# and says why it cannot start when there is none.
source "$(dirname "$0")/../lib.sh"
launcher=$(dirname "$BUNDLE")/portable/korrowan
[ -x "$launcher" ] || fail "no portable launcher built at $launcher"

player=4201
chmod 711 "$WORK"
folder=$WORK/Korrowan
mkdir -p "$folder"
cp "$launcher" "$folder/korrowan"
# Stand-ins for the copy kept aside: a program that says which one ran.
kept() { # staging-folder-name owner
  mkdir -p "$folder/$1/previous"
  printf '#!/bin/sh\necho "ran %s $*"\n' "$1" >"$folder/$1/previous/korrowan"
  chmod 755 "$folder/$1/previous/korrowan"
  chown -R "$2:$2" "$folder/$1"
}
chown "$player:$player" "$folder" "$folder/korrowan"
as_player() { setpriv --reuid="$player" --regid="$player" --clear-groups "$@"; }

# No bundle and nothing kept aside: one line naming what is missing.
as_player "$folder/korrowan" >"$OUT" 2>"$ERR" && fail "started with nothing to start"
expect_text "$ERR" "cannot start $folder/Korrowan.app/korrowan: No such file or directory"

# Another user's copy and a link to a copy are never run.
kept .Korrowan.app.update-1-theirs 4202
mkdir -p "$WORK/elsewhere/previous"
printf '#!/bin/sh\necho "ran the link"\n' >"$WORK/elsewhere/previous/korrowan"
chmod 755 "$WORK/elsewhere/previous/korrowan"
chown -R "$player:$player" "$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$folder/.Korrowan.app.update-2-link"
as_player "$folder/korrowan" >"$OUT" 2>"$ERR" && fail "ran a copy that is not the player's own: $(cat "$OUT")"
expect_no_text "$OUT" "ran"

# The player's own kept copy runs, with the start's arguments.
kept .Korrowan.app.update-3-mine "$player"
as_player "$folder/korrowan" --selftest >"$OUT" 2>"$ERR" || fail "the kept copy did not run"
expect_line "$OUT" "ran .Korrowan.app.update-3-mine --selftest"

# With the bundle back, the bundle's own program runs, not the kept copy.
mkdir -p "$folder/Korrowan.app"
printf '#!/bin/sh\necho "ran the bundle"\n' >"$folder/Korrowan.app/korrowan"
chmod 755 "$folder/Korrowan.app/korrowan"
chown -R "$player:$player" "$folder/Korrowan.app"
as_player "$folder/korrowan" >"$OUT" 2>"$ERR" || fail "the bundle did not run"
expect_line "$OUT" "ran the bundle"
pass
