#!/usr/bin/env bash
# A power cut that brings the disk back under another device number: the
# bundle on a file system of its own (a loop device), a real update swapped
# in and at "ready", the new version saving for 3 s more; then the swap and
# the new version are killed, and the same file system comes back through
# another loop device (same inodes, another device number). The next start
# keeps the new version and the player's last save; nothing is put back.
# In a mount namespace of its own, so the mounts are this case's alone.
[ -n "${VESK_E2E_OWN_MOUNTS:-}" ] || exec unshare -m --propagation private env VESK_E2E_OWN_MOUNTS=1 bash "$0" "$@"
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"

disk=$WORK/disk
loops=()
trap 'unmount; cleanup' EXIT
umount_disk() { umount "$disk" 2>/dev/null || { sleep 1; umount -l "$disk" 2>/dev/null; } || true; }
unmount() {
  umount_disk
  local loop
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
}
# The disk comes back through a loop device it never had.
mount_disk() {
  local loop
  loop=$(losetup -f --show "$WORK/disk.img") || fail "no loop device"
  loops+=("$loop")
  mount "$loop" "$disk" || fail "cannot mount $loop"
}
truncate -s 1G "$WORK/disk.img"
mkfs.ext4 -q -F "$WORK/disk.img" || fail "mkfs.ext4 failed"
mkdir -p "$disk"
mount_disk

use_fixture updategame
start_feed_server
trap 'kill "$FEED_PID" 2>/dev/null || true; wait "$FEED_PID" 2>/dev/null || true; unmount; cleanup' EXIT
make_keys
APP=$disk/apps/Korrowan.app
VERSION=$(cat "$BUNDLE/version")
copy_bundle "$disk/apps"
offer_next_release
export VESK_SAVE_DIR=$disk/saves
mkdir -p "$VESK_SAVE_DIR" "$WORK/tmp"
printf '{"n":1000,"by":"before"}' >"$VESK_SAVE_DIR/save.json"
export TMPDIR=$WORK/tmp APP E2E_DIR NEXT=$next JOURNAL=$disk/apps/.Korrowan.app.journal
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json

cat >"$WORK/kill.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
for _ in $(seq 1 900); do grep -q '"step":"ready"' "$JOURNAL" 2>/dev/null && break; sleep 0.1; done
grep -q '"step":"ready"' "$JOURNAL" || { echo "never ready" >>"$WORK/driver-errors"; exit 1; }
# The player plays on after "ready"; the old copy is still kept.
sleep 3
for pid in $(pgrep -f -- "--finish-update $JOURNAL") $(processes_of "$APP/korrowan"); do
  kill -KILL "$pid" 2>/dev/null || true
done
DRIVER
cat >"$WORK/again.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60 || echo "no ready" >>"$WORK/driver-errors"
kill "$SHELL_PID"
DRIVER

KORROWAN=$APP/korrowan VESK_START_QUERY=tick VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 \
  run_shell --driver "$WORK/kill.sh" --timeout 150
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_line "$OUT" "[native] update $next auto-accepted (test)"
grep -q '"step":"ready"' "$JOURNAL" || fail "the kill did not find the journal at ready"
last=$(cat "$VESK_SAVE_DIR/save.json")
grep -q "\"by\":\"$next\"" <<<"$last" || fail "the new version did not save after ready: $last"
[ -e "$VESK_SAVE_DIR/save.json.from-$VERSION" ] || fail "no copy of the saves before the update"

# The first loop device stays attached meanwhile: the second is another one.
device=$(stat -c %d "$APP")
umount_disk
mount_disk
[ "$(stat -c %d "$APP")" != "$device" ] || fail "the device number did not change"

echo '* 404' >"$WORK/feed/mode"
cp "$OUT" "$WORK/stdout.first"
KORROWAN=$APP/korrowan VESK_DEBUG=1 run_shell --driver "$WORK/again.sh" --timeout 120
[ ! -s "$WORK/driver-errors" ] || fail "$(cat "$WORK/driver-errors")"
expect_line "$ERR" "[native] update: $next is kept"
grep -qE "^\\[native\\] Korrowan $next · game: " "$OUT" || fail "the next start did not run $next"
expect_line "$OUT" "[game] initialSave=$last"
[ "$(cat "$VESK_SAVE_DIR/save.json")" = "$last" ] || fail "the save is not the last one: $(cat "$VESK_SAVE_DIR/save.json")"
[ "$(snapshot "$APP")" = "$(snapshot "$fresh")" ] || fail "the bundle is not $next as released"
[ "$(ls -A "$disk/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$disk/apps")"
[ -z "$(ls -A "$VESK_SAVE_DIR" | grep from- || true)" ] || fail "save copies left: $(ls -A "$VESK_SAVE_DIR")"
pass
