#!/usr/bin/env bash
# Downloads that must never be installed: a wrong digest, a file that is no
# archive, no bundle at the top, a path leading out, an unsigned bundle, one
# signed by another key and one with a file added after signing. Each run
# starts from a fresh copy of the bundle, shows the exact failure alert (read
# through the accessibility tree) and leaves the bundle byte for byte as it was.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
unset NO_AT_BRIDGE
use_fixture updates
start_feed_server
make_keys

APP=$WORK/apps/Korrowan.app
version=$(cat "$BUNDLE/version")
major=${version%%.*}
minor=$(echo "$version" | cut -d. -f2)
next=$major.$((minor + 1)).0
mkdir -p "$WORK/tmp"

# A release folder holding a signed copy of the bundle as version $next.
release() { # key-name
  copy_bundle "$WORK/release"
  printf '%s\n' "$next" >"$WORK/release/Korrowan.app/version"
  sign_bundle "$WORK/release/Korrowan.app" "$1"
}

# Each maker writes $WORK/bad.tar.gz and may set DIGEST to publish instead.
bad_digest() { release test; pack "$WORK/release" "$WORK/bad.tar.gz"; DIGEST=$(printf x | sha256sum | cut -d' ' -f1); }
bad_not_archive() { printf "Release notes, not an archive.\n%.0s" {1..200} >"$WORK/bad.tar.gz"; }
bad_no_app() {
  release test
  mv "$WORK/release/Korrowan.app" "$WORK/release/Korrowan"
  pack "$WORK/release" "$WORK/bad.tar.gz"
}
bad_path_out() {
  release test
  python3 - "$WORK/release" "$WORK/bad.tar.gz" <<'PY'
import io, sys, tarfile
folder, out = sys.argv[1], sys.argv[2]
with tarfile.open(out, "w:gz") as tar:
    tar.add(folder + "/Korrowan.app", arcname="Korrowan.app")
    data = b"escaped\n"
    info = tarfile.TarInfo("../x")
    info.size = len(data)
    tar.addfile(info, io.BytesIO(data))
PY
}
bad_unsigned() {
  release test
  rm -f "$WORK/release/Korrowan.app/manifest" "$WORK/release/Korrowan.app/manifest.minisig"
  pack "$WORK/release" "$WORK/bad.tar.gz"
}
bad_other_key() { release other; pack "$WORK/release" "$WORK/bad.tar.gz"; }
bad_extra_file() {
  release test
  printf 'added\n' >"$WORK/release/Korrowan.app/Resources/extra.js"
  pack "$WORK/release" "$WORK/bad.tar.gz"
}

unsigned="the update's signature isn't valid, so it wasn't installed"
cases=(
  "digest|the download doesn't match the published checksum"
  "not_archive|the disk image couldn't be opened (Unrecognized archive format)"
  "no_app|the update contains no app"
  "path_out|the disk image couldn't be opened (Path contains '..': ../x)"
  "unsigned|$unsigned"
  "other_key|$unsigned"
  "extra_file|$unsigned"
)

KORROWAN=$APP/korrowan
export TMPDIR=$WORK/tmp ALERT_PY=$E2E_DIR/tools/alert.py
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json
export VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1
cat >"$WORK/refuse.sh" <<'DRIVER'
wait_for_line "$OUT" 'auto-accepted' 30
# The progress panel bears the same title and no OK: wait for the alert.
for _ in $(seq 1 15); do
  /usr/bin/python3 "$ALERT_PY" Update OK 5 >"$WORK/alert" 2>>"$WORK/pyerr" && break
  sleep 0.3
done
sleep 0.3
kill "$SHELL_PID"
DRIVER

for entry in "${cases[@]}"; do
  name=${entry%%|*}
  reason=${entry#*|}
  CASE_NAME=update_install_refused/$name
  DIGEST=
  rm -rf "$WORK/release" "$WORK/bad.tar.gz" "$WORK/alert" "$WORK/config" "$WORK/saves"
  "bad_$name"
  offer "$WORK/bad.tar.gz" "$next" "$DIGEST"
  copy_bundle "$WORK/apps"
  before=$(snapshot "$WORK/apps")
  : >"$OUT"
  run_shell --driver "$WORK/refuse.sh" --timeout 90
  expect_line "$OUT" "[native] update $next auto-accepted (test)"
  grep -q '^GET /update.tar.gz$' "$WORK/feed/requests" || fail "no download request"
  expect_alert "$WORK/alert" Update \
    "The update couldn't be installed: $reason"$'\n\n'"You can download it from $UPDATE_HOST instead." OK
  [ "$(snapshot "$WORK/apps")" = "$before" ] || fail "the application folder changed"
  leftovers=$(ls -A "$WORK/tmp" | grep '^zdupdate-' || true)
  [ -z "$leftovers" ] || fail "left in the temporary folder: $leftovers"
  [ ! -e "$WORK/x" ] && [ ! -e "$WORK/tmp/x" ] || fail "a path led out of the archive"
  rm -f "$WORK/feed/requests"
done
CASE_NAME=update_install_refused
pass
