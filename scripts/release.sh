#!/usr/bin/env bash
# Builds a release: the whole bundle (the game included), checked by its own
# self-test, a smoke run and 50 updates of it killed at random moments
# (scripts/check-update-kills.sh), its signed manifest, the update archive, the
# Debian package (checked by lintian, appstreamcli and by installing it on
# Debian 12 and 13 with scripts/check-deb.sh), the portable folder for any
# x86-64 Linux (scripts/make-portable.sh, tried on Debian 11, 12 and 13 with
# scripts/check-portable.sh) with its own update files and feed entry, and
# the feed entry to publish, printed on standard output. Beside the archive it
# publishes the signed manifest and the bundle's files one by one, named by
# digest, so that installed versions fetch only what changed; shells that do
# not know those members of the feed entry download the archive.
#
#   scripts/release.sh SECRET_KEY PUBLIC_KEY BASE_URL [NOTE...]
#
# SECRET_KEY and PUBLIC_KEY are minisign key files (minisign -G). The public
# key is built into the bundle: the installed application accepts only
# updates signed with it. BASE_URL is where the archive, the manifest and
# the files folder will be published.
# RELEASE_BUILD_DIR and RELEASE_OUT_DIR override build-release/ and release/;
# RELEASE_KILL_RUNS the number of killed updates (0: none).
# The package is also written to the output folder, as korrowan_VERSION_amd64.deb,
# and the portable folder as Korrowan-VERSION-linux-x86_64.tar.zst, its feed
# entry (for the feed vesk-portable.json) as vesk-portable.json.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
secret_key=$(realpath "$1")
public_key=$(realpath "$2")
base_url=${3%/}
shift 3

cd "$(dirname "$0")/.."
root=$(pwd)
build=${RELEASE_BUILD_DIR:-$root/build-release}
out=${RELEASE_OUT_DIR:-$root/release}

# A bundle that fails a check is not shipped: one line says which, then its output.
refuse() { # what output-file
  echo "release.sh: $1; no release made." >&2
  sed 's/^/  | /' "$2" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=OFF \
  -DVESK_UPDATE_PUBLIC_KEY="$(cat "$public_key")" >&2
cmake --build "$build" -j"$(nproc)" --target korrowan >&2

version=$(head -n 1 "$build/Korrowan.app/version")
stage=$(mktemp -d)
# The engine's helpers may still be writing caches of the smoke run for a moment.
trap 'rm -rf "$stage" 2>/dev/null || { sleep 1; rm -rf "$stage"; } || true' EXIT
cp -a "$build/Korrowan.app" "$stage/Korrowan.app"
rm -f "$stage/Korrowan.app/manifest" "$stage/Korrowan.app/manifest.minisig"
# Players get no symbols, as from Debian's own packages; the checks below run the stripped files.
find "$stage/Korrowan.app" -type f \( -name korrowan -o -name '*.so' -o -name '*.so.*' \) \
  -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} +

# The bundle about to ship checks itself, with user folders of its own so the
# maker's saves and settings stay out of it.
mkdir -p "$stage/check/tmp"
check_env=(env -u VESK_GAME_DIR -u VESK_DEBUG -u VESK_START_QUERY -u VESK_UPDATE_AUTOACCEPT -u ZINDLE_UPDATE_FEED
  TMPDIR="$stage/check/tmp" VESK_SAVE_DIR="$stage/check/saves" XDG_CONFIG_HOME="$stage/check/config"
  XDG_DATA_HOME="$stage/check/data" XDG_CACHE_HOME="$stage/check/cache")
app=$stage/Korrowan.app/korrowan
# Every shared library the bundle needs must have the same soname on Debian 12
# and 13, or the release would not load on the newer one.
echo "Libraries of the release bundle" >&2
mapfile -t binaries < <(find "$stage/Korrowan.app" -type f \( -name korrowan -o -name '*.so' -o -name '*.so.*' \) | sort)
if ! "$root/scripts/check-libraries.sh" "${binaries[@]}" >"$stage/check/libraries" 2>&1; then
  refuse "the bundle needs a library whose soname is not the same on Debian 12 and 13" "$stage/check/libraries"
fi
sed "s|^$stage/||; s/^/  /" "$stage/check/libraries" >&2
echo "Self-test of the release bundle" >&2
if ! "${check_env[@]}" timeout 120 "$app" --selftest >"$stage/check/selftest" 2>&1 \
  || ! grep -qE '^All [0-9]+ checks passed\.$' "$stage/check/selftest" \
  || grep -q 'bundle checks skipped' "$stage/check/selftest"; then
  refuse "the bundle's self-test failed" "$stage/check/selftest"
fi
echo "Smoke run of the release bundle" >&2
smoke=("${check_env[@]}" VESK_SMOKE=1 timeout 120)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: a virtual one with a window manager, as scripts/run.sh does.
  smoke=("${smoke[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp"
    env GSK_RENDERER=cairo bash -c 'openbox --sm-disable >/dev/null 2>&1 & exec "$@"' _)
fi
if ! "${smoke[@]}" "$app" >"$stage/check/smoke" 2>&1 || ! grep -qxF '[native] smoke test passed' "$stage/check/smoke"; then
  refuse "the bundle did not reach \"ready\" in a smoke run" "$stage/check/smoke"
fi
rm -rf "$stage/check" 2>/dev/null || true

"$root/scripts/bundle-manifest.sh" "$stage/Korrowan.app" >"$stage/manifest"
mv "$stage/manifest" "$stage/Korrowan.app/manifest"
minisign -S -s "$secret_key" -m "$stage/Korrowan.app/manifest" -x "$stage/Korrowan.app/manifest.minisig" \
  -t "Korrowan $version" >&2
minisign -V -p "$public_key" -m "$stage/Korrowan.app/manifest" -x "$stage/Korrowan.app/manifest.minisig" >&2

# Updates of this bundle killed at unlucky moments must each leave a game that starts.
kill_runs=${RELEASE_KILL_RUNS:-50}
if [ "$kill_runs" = 0 ]; then
  echo "  updates killed midway were NOT tried (RELEASE_KILL_RUNS=0)" >&2
else
  echo "Updates of the release bundle killed midway ($kill_runs runs)" >&2
  mkdir -p "$stage/check"
  if ! "$root/scripts/check-update-kills.sh" "$kill_runs" "$stage/Korrowan.app" >"$stage/check/kills" 2>&1; then
    refuse "an update killed midway kept the game from starting" "$stage/check/kills"
  fi
  grep -E '^[0-9]+ runs: ' "$stage/check/kills" | sed 's/^/  /' >&2
fi

# The Debian package of the same bundle, checked before anything is published.
echo "Debian package of the release bundle" >&2
mkdir -p "$stage/check"
homepage=$(sed -n 's/^VESK_PRODUCT_URL:STRING=//p' "$build/CMakeCache.txt")
if ! deb=$("$root/scripts/make-deb.sh" "$stage/Korrowan.app" "$stage/deb" "$homepage" 2>"$stage/check/deb"); then
  refuse "the Debian package could not be made" "$stage/check/deb"
fi
# Errors fail; the warnings lintian may give are listed in the README.
if ! lintian --fail-on error "$deb" >"$stage/check/lintian" 2>&1; then
  refuse "lintian found errors in the Debian package" "$stage/check/lintian"
fi
sed 's/^/  /' "$stage/check/lintian" >&2
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/metainfo/com.zindle.Korrowan.metainfo.xml >"$stage/check/metainfo.xml"
if ! appstreamcli validate --no-net "$stage/check/metainfo.xml" >"$stage/check/appstream" 2>&1; then
  refuse "the package's AppStream metainfo is not valid" "$stage/check/appstream"
fi
if [ "${RELEASE_DEB_SYSTEMS:-1}" = 0 ]; then
  # Only the script's own test skips this: it has no network to spare for two systems.
  echo "  the package was NOT tried on Debian 12 and 13 (RELEASE_DEB_SYSTEMS=0)" >&2
else
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if ! "${sudo_cmd[@]}" "$root/scripts/check-deb.sh" "$deb" >"$stage/check/debian" 2>&1; then
    refuse "the Debian package failed on Debian 12 or 13" "$stage/check/debian"
  fi
  sed 's/^/  /' "$stage/check/debian" >&2
fi

# The portable folder of the same bundle, signed as its own bundle: the
# copies it makes update from the portable build's files.
echo "Portable folder of the release bundle" >&2
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ! portable_archive=$("${sudo_cmd[@]}" "$root/scripts/make-portable.sh" --sign "$secret_key" "$public_key" \
  "$stage/Korrowan.app" "$stage/portable" 2>"$stage/check/portable"); then
  refuse "the portable folder could not be made" "$stage/check/portable"
fi
portable=$stage/portable/Korrowan
if [ "${RELEASE_PORTABLE_SYSTEMS:-1}" = 0 ]; then
  echo "  the portable folder was NOT tried on Debian 11, 12 and 13 (RELEASE_PORTABLE_SYSTEMS=0)" >&2
elif ! "${sudo_cmd[@]}" "$root/scripts/check-portable.sh" "$portable" >"$stage/check/portable-systems" 2>&1; then
  refuse "the portable folder failed on Debian 11, 12 or 13" "$stage/check/portable-systems"
else
  sed 's/^/  /' "$stage/check/portable-systems" >&2
fi

mkdir -p "$out"
cp "$deb" "$out/"
cp "$portable_archive" "$out/"
# The portable copies' updates: their bundle as an update archive, its manifest and its files.
portable_name=Korrowan-$version-linux-x86_64
portable_update=$out/$portable_name-update.tar.gz
tar -C "$portable" --sort=name --owner=0 --group=0 --numeric-owner -czf "$portable_update" Korrowan.app
cp "$portable/Korrowan.app/manifest" "$out/$portable_name.manifest"
cp "$portable/Korrowan.app/manifest.minisig" "$out/$portable_name.manifest.minisig"
rm -rf "$out/$portable_name-files"
"$root/scripts/release-files.sh" "$portable/Korrowan.app" "$out/$portable_name-files"
archive=$out/Korrowan-$version-linux.tar.gz
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --hard-dereference -czf "$archive" Korrowan.app

manifest=$out/Korrowan-$version-linux.manifest
cp "$stage/Korrowan.app/manifest" "$manifest"
cp "$stage/Korrowan.app/manifest.minisig" "$manifest.minisig"
files=$out/Korrowan-$version-files
rm -rf "$files"
"$root/scripts/release-files.sh" "$stage/Korrowan.app" "$files"

size=$(stat -c %s "$archive")
digest=$(sha256sum "$archive")
major=${version%%.*}
notes=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "$@")
portable_size=$(stat -c %s "$portable_update")
portable_digest=$(sha256sum "$portable_update")
cat >"$out/vesk-portable.json" <<JSON
{
  "version": "$version",
  "url": "$base_url/${portable_update##*/}",
  "size": $portable_size,
  "sha256": "${portable_digest%% *}",
  "notes": $notes,
  "major": $major,
  "manifestUrl": "$base_url/$portable_name.manifest",
  "manifestSigUrl": "$base_url/$portable_name.manifest.minisig",
  "filesUrl": "$base_url/$portable_name-files"
}
JSON
echo "The portable copies' feed entry (publish it as vesk-portable.json beside vesk.json): $out/vesk-portable.json" >&2
cat <<JSON
{
  "version": "$version",
  "url": "$base_url/${archive##*/}",
  "size": $size,
  "sha256": "${digest%% *}",
  "notes": $notes,
  "major": $major,
  "manifestUrl": "$base_url/${manifest##*/}",
  "manifestSigUrl": "$base_url/${manifest##*/}.minisig",
  "filesUrl": "$base_url/${files##*/}"
}
JSON
