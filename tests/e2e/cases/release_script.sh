#!/usr/bin/env bash
# The project's release script with a throw-away key makes a whole release:
# the archive holds the game and its bundle passes its own self-test. Offered
# as an update, it is swapped in, starts, reports ready and leaves no old copy.
# The release build is kept beside the build under test, so reruns are incremental.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
start_feed_server
make_keys

release_build=$(dirname "$BUNDLE")/release-e2e
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
RELEASE_BUILD_DIR=$release_build RELEASE_OUT_DIR=$WORK/out RELEASE_DEB_SYSTEMS=0 RELEASE_PORTABLE_SYSTEMS=0 RELEASE_KILL_RUNS=0 \
  "$SOURCE_DIR/scripts/release.sh" "$KEYS/test.key" "$KEYS/test.pub" "http://127.0.0.1:$FEED_PORT" "A note" \
  >"$WORK/entry.json" 2>"$WORK/release.log" || fail "release.sh failed: $(tail -n 40 "$WORK/release.log")"
expect_line "$WORK/release.log" "Libraries of the release bundle"
expect_line "$WORK/release.log" "  Korrowan.app/korrowan: libwebkitgtk-6.0.so.4"
expect_line "$WORK/release.log" "Self-test of the release bundle"
expect_line "$WORK/release.log" "Smoke run of the release bundle"
expect_line "$WORK/release.log" "Debian package of the release bundle"
expect_line "$WORK/release.log" "Portable folder of the release bundle"
version=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' "$WORK/entry.json")
archive=$WORK/out/Korrowan-$version-linux.tar.gz
tar -tzf "$archive" >"$WORK/listing" || fail "the release archive is unreadable"
grep -qx 'Korrowan.app/Resources/game/index.html' "$WORK/listing" || fail "the release holds no game"
grep -qx 'Korrowan.app/Resources/game/vendor/three.min.js' "$WORK/listing" || fail "the release holds no three.js"
# The portable folder: its launcher, the shell and its runtime, signed, with a feed entry of its own.
zstd -dc "$WORK/out/Korrowan-$version-linux-x86_64.tar.zst" | tar -t >"$WORK/portable-listing" \
  || fail "no readable portable archive: $(ls "$WORK/out")"
for path in Korrowan/korrowan Korrowan/Korrowan.app/korrowan Korrowan/Korrowan.app/korrowan-shell \
  Korrowan/Korrowan.app/manifest.minisig Korrowan/Korrowan.app/runtime/lib/libwebkitgtk-6.0.so.4 \
  Korrowan/Korrowan.app/runtime/packages; do
  grep -qx "$path" "$WORK/portable-listing" || fail "the portable archive lacks $path"
done
python3 - "$WORK/out" "$version" <<'PY' || fail "the portable feed entry does not match: $(cat "$WORK/out/vesk-portable.json")"
import hashlib, json, os, sys
out, version = sys.argv[1], sys.argv[2]
entry = json.load(open(os.path.join(out, "vesk-portable.json")))
archive = os.path.join(out, os.path.basename(entry["url"]))
assert entry["version"] == version and entry["size"] == os.path.getsize(archive)
assert entry["sha256"] == hashlib.sha256(open(archive, "rb").read()).hexdigest()
for key in ("manifestUrl", "manifestSigUrl", "filesUrl"):
    assert os.path.exists(os.path.join(out, os.path.basename(entry[key]))), key
PY
# The package holds the same bundle, marked as the package manager's.
deb=$WORK/out/korrowan_${version}_amd64.deb
dpkg-deb -c "$deb" >"$WORK/deb-listing" || fail "no readable package: $(ls "$WORK/out")"
for path in ./usr/lib/korrowan/Korrowan.app/system-managed ./usr/bin/korrowan \
  ./usr/share/applications/com.zindle.Korrowan.desktop ./usr/share/metainfo/com.zindle.Korrowan.metainfo.xml; do
  grep -q " $path\( ->.*\)\?$" "$WORK/deb-listing" || fail "the package lacks $path"
done

# The bundle as shipped checks itself: every check, the bundle's included.
mkdir -p "$WORK/shipped" "$WORK/selftest-tmp"
tar -C "$WORK/shipped" -xzf "$archive"
env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$WORK/selftest-tmp" timeout 60 "$WORK/shipped/Korrowan.app/korrowan" \
  --selftest >"$WORK/selftest" 2>&1 || fail "the shipped bundle's self-test failed: $(cat "$WORK/selftest")"
expect_line "$WORK/selftest" "All 50 checks passed."

# Beside the archive: the shipped manifest with its signature, and every file
# of the bundle once, named by its digest and listed in the index.
python3 - "$WORK/entry.json" "$WORK/out" "http://127.0.0.1:$FEED_PORT" "$WORK/shipped/Korrowan.app" <<'PY' \
  || fail "the published files do not match the feed entry: $(cat "$WORK/entry.json")"
import json, os, sys
entry, out, base, shipped = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3] + "/", sys.argv[4]
def local(url):
    assert url.startswith(base), url
    return os.path.join(out, url[len(base):])
manifest, signature, files = (local(entry[k]) for k in ("manifestUrl", "manifestSigUrl", "filesUrl"))
assert open(manifest, "rb").read() == open(shipped + "/manifest", "rb").read()
assert open(signature, "rb").read() == open(shipped + "/manifest.minisig", "rb").read()
index = dict(line.split(" ") for line in open(os.path.join(files, "index")).read().splitlines())
assert set(index) == set(os.listdir(files)) - {"index"}, "index and folder differ"
assert all(int(size) == os.path.getsize(os.path.join(files, name)) for name, size in index.items())
digests = {line.split("\t")[3] for line in open(manifest).read().splitlines()[1:] if line.startswith("f\t")}
assert {name[:64] for name in index} == digests and len(index) == len(digests)
PY

# Installed over an older copy that trusts the same key.
APP=$WORK/apps/Korrowan.app
copy_bundle "$WORK/apps"
printf '0.0.1\n' >"$APP/version"
offer "$archive" "$version"
mkdir -p "$WORK/tmp"
KORROWAN=$APP/korrowan
export TMPDIR=$WORK/tmp APP E2E_DIR VERSION=$version
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json
export VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1
cat >"$WORK/swap.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
wait_for_line "$OUT" 'auto-accepted' 30
wait_for_line "$OUT" "^\\[native\\] Korrowan $VERSION · game: " 90
for _ in $(seq 1 600); do
  sed -n "/^\\[native\\] Korrowan $VERSION · game: /,\$p" "$OUT" | grep -qx '\[game\] ready' && break
  sleep 0.1
done
sleep 1
end_processes_of "$APP/korrowan"
DRIVER
run_shell --driver "$WORK/swap.sh" --timeout 200
end_processes_of "$APP/korrowan"
for _ in $(seq 1 100); do [ -e "$WORK/apps/.Korrowan.app.journal" ] || break; sleep 0.1; done

expect_line "$OUT" "[native] update $version auto-accepted (test)"
[ "$(cat "$APP/version")" = "$version" ] || fail "the installed version is $(cat "$APP/version")"
[ "$(snapshot "$APP")" = "$(snapshot "$WORK/shipped/Korrowan.app")" ] || fail "the installed bundle differs from the release"
sed -n "/^\\[native\\] Korrowan $version · game: /,\$p" "$OUT" >"$WORK/new-version-out"
grep -qx '\[game\] ready' "$WORK/new-version-out" || fail "the new version was not ready"
[ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
expect_no_text "$ERR" "rolled back"
leftovers=$(ls -A "$WORK/tmp" | grep '^zdupdate-' || true)
[ -z "$leftovers" ] || fail "left in the temporary folder: $leftovers"
pass
