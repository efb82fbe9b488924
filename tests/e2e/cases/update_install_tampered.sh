#!/usr/bin/env bash
# Archives and bundles altered to get past the checks: an absolute path, a
# link followed by a file written through it, and a signed bundle with one
# file removed or one file changed afterwards. None is installed; each shows
# its exact failure alert and nothing is written outside the unpacked folder.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin

# The signed release with the entries NAME=KIND[:TARGET] appended by hand:
# "file" holds a line of text, "link" points at TARGET.
pack_with() { # entry...
  python3 - "$WORK/release" "$WORK/bad.tar.gz" "$@" <<'PY'
import io, sys, tarfile
folder, out, entries = sys.argv[1], sys.argv[2], sys.argv[3:]
with tarfile.open(out, "w:gz") as tar:
    tar.add(folder + "/Korrowan.app", arcname="Korrowan.app")
    for entry in entries:
        name, kind = entry.split("=", 1)
        info = tarfile.TarInfo(name)
        if kind.startswith("link:"):
            info.type, info.linkname = tarfile.SYMTYPE, kind[5:]
            tar.addfile(info)
        else:
            data = b"escaped\n"
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
PY
}

outside=$WORK/outside
mkdir -p "$outside"
unsigned=$(literally "the update's signature isn't valid, so it wasn't installed")

release test
pack_with "$outside/absolute=file"
offer "$WORK/bad.tar.gz" "$NEXT"
expect_refusal absolute_path "$(literally "the disk image couldn't be opened (Path is absolute: $outside/absolute)")"
[ ! -e "$outside/absolute" ] || fail "an absolute path was written"

release test
pack_with "Korrowan.app/Resources/out=link:$outside" "Korrowan.app/Resources/out/through=file"
offer "$WORK/bad.tar.gz" "$NEXT"
expect_refusal link_then_file \
  "$(literally "the disk image couldn't be opened (Cannot extract through symlink $WORK/tmp/zdupdate-mnt-")[0-9]+-[-0-9A-F]{36}$(literally "/Korrowan.app/Resources/out/through)")"
[ ! -e "$outside/through" ] || fail "a file was written through a link"

release test
victim=$(cd "$WORK/release/Korrowan.app" && find Resources/game -type f | LC_ALL=C sort | head -n 1)
rm "$WORK/release/Korrowan.app/$victim"
pack "$WORK/release" "$WORK/bad.tar.gz"
offer "$WORK/bad.tar.gz" "$NEXT"
expect_refusal missing_file "$unsigned"

release test
printf '\n/* changed after signing */\n' >>"$WORK/release/Korrowan.app/$victim"
pack "$WORK/release" "$WORK/bad.tar.gz"
offer "$WORK/bad.tar.gz" "$NEXT"
expect_refusal changed_file "$unsigned"

CASE_NAME=update_install_tampered
pass
