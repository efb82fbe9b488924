#!/usr/bin/env bash
# Archives and servers that try to fill the disk: a signed release with a
# 512 MiB file of zeros added after signing (a small download, its true size
# and digest in the feed), and a server that sends 128 MiB for the feed's
# size. Unpacking stops at sixteen times the archive's size and the download
# at the feed's size; neither the temporary folder nor the application's
# folder grows past that, and both end exactly as they were.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
source "$E2E_DIR/tools/peak.sh"
refusals_begin
MiB=$((1024 * 1024))

# Runs one refusal while measuring; prints the peaks of tmp and apps on failure.
measured_refusal() { # name reason-regex tmp-limit
  start_peak "$WORK/tmp" "$WORK/apps"
  expect_refusal "$1" "$2"
  local peaks
  peaks=$(stop_peak)
  read -r -d '' tmp_peak apps_peak <<<"$peaks" || true
  echo "$1: peak use of the temporary folder $tmp_peak bytes, of the application folder $apps_peak bytes (limit $3)"
  [ "${tmp_peak:-0}" -le "$3" ] || fail "the temporary folder grew to $tmp_peak bytes"
  [ "${apps_peak:-0}" -le "$apps_size" ] || fail "the application folder grew to $apps_peak bytes"
}
copy_bundle "$WORK/apps"
apps_size=$(du -sb "$WORK/apps" | cut -f1)

release test
truncate -s 512M "$WORK/release/Korrowan.app/Resources/zeros" # after signing
pack "$WORK/release" "$WORK/bomb.tar.gz"
rm -rf "$WORK/release"
size=$(stat -c %s "$WORK/bomb.tar.gz")
bound=$((size * 16 > 16 * MiB ? size * 16 : 16 * MiB))
offer "$WORK/bomb.tar.gz" "$NEXT"
measured_refusal tar_bomb \
  "$(literally "the disk image couldn't be opened (The update unpacks to more than $bound bytes)")" \
  $((size + bound + MiB))

release test
pack "$WORK/release" "$WORK/update.tar.gz"
size=$(stat -c %s "$WORK/update.tar.gz")
cp "$WORK/update.tar.gz" "$WORK/long.tar.gz"
truncate -s 128M "$WORK/long.tar.gz"
offer "$WORK/long.tar.gz" "$NEXT" "$(sha256sum <"$WORK/update.tar.gz" | cut -d' ' -f1)" "$size"
measured_refusal overlong_download \
  "$(literally "the download is incomplete (")[0-9]+$(literally " of $size bytes)")" $((size + MiB))

CASE_NAME=update_disk_bounds
pass
