#!/usr/bin/env bash
# The release's library check: the built shell, its web-process module and the
# modules it loads later need only libraries whose soname Debian 12 and 13
# share, and a program linked against one whose soname changes with each
# release (simdjson's) is refused by name. The release script runs the same
# check before anything is signed.
source "$(dirname "$0")/../lib.sh"
check=$E2E_DIR/../../scripts/check-libraries.sh

"$check" "$KORROWAN" "$BUNDLE"/lib/web-extension/*.so "$BUNDLE"/lib/modules/*.so >"$OUT" 2>"$ERR" \
  || fail "the built bundle was refused"
expect_line "$OUT" "$KORROWAN: libwebkitgtk-6.0.so.4"
expect_line "$OUT" "$KORROWAN: libgtk-4.so.1"
# What the start does not use is linked by the modules, not by the executable.
expect_line "$OUT" "$BUNDLE/lib/modules/vesk_audio.so: libpulse.so.0"
expect_line "$OUT" "$BUNDLE/lib/modules/vesk_archive.so: libarchive.so.13"
for library in libpulse.so.0 libarchive.so.13 libcrypto.so.3; do
  expect_no_text "$OUT" "$KORROWAN: $library"
done
expect_no_text "$OUT" "simdjson"

# A library with simdjson's Debian 12 soname, and a program that needs it.
mkdir -p "$WORK/lib"
echo 'int parse(void) { return 0; }' >"$WORK/lib/lib.c"
echo 'int parse(void); int main(void) { return parse(); }' >"$WORK/lib/main.c"
cc -shared -fPIC -Wl,-soname,libsimdjson.so.14 -o "$WORK/lib/libsimdjson.so.14" "$WORK/lib/lib.c"
cc -o "$WORK/lib/program" "$WORK/lib/main.c" "$WORK/lib/libsimdjson.so.14"
status=0
"$check" "$KORROWAN" "$WORK/lib/program" >"$OUT" 2>"$ERR" || status=$?
STATUS=$status
expect_status 1
expect_line "$ERR" "$WORK/lib/program: libsimdjson.so.14 is not one whose soname Debian 12 and 13 share (scripts/stable-sonames)"
# The rest is still listed, so one run shows everything to fix.
expect_line "$OUT" "$WORK/lib/program: libc.so.6"
expect_line "$OUT" "$KORROWAN: libc.so.6"

# Something that is no program at all is refused, not passed.
status=0
"$check" "$E2E_DIR/lib.sh" >"$OUT" 2>"$ERR" || status=$?
STATUS=$status
expect_status 1
expect_text "$ERR" "is not a program or library readelf can read"
pass
