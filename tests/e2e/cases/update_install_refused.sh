#!/usr/bin/env bash
# Downloads that must never be installed: a wrong digest, a file that is no
# archive, no bundle at the top, a path leading out, an unsigned bundle, one
# signed by another key and one with a file added after signing. Each run
# starts from a fresh copy of the bundle, shows the exact failure alert (read
# through the accessibility tree) and leaves the bundle byte for byte as it was.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin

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

for entry in "${cases[@]}"; do
  name=${entry%%|*}
  DIGEST=
  rm -rf "$WORK/release" "$WORK/bad.tar.gz"
  "bad_$name"
  offer "$WORK/bad.tar.gz" "$NEXT" "$DIGEST"
  expect_refusal "$name" "$(literally "${entry#*|}")"
  [ ! -e "$WORK/x" ] && [ ! -e "$WORK/tmp/x" ] || fail "a path led out of the archive"
done
CASE_NAME=update_install_refused
pass
