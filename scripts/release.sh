#!/usr/bin/env bash
# Builds a release: the bundle, its signed manifest, the update archive, and
# the feed entry to publish, printed on standard output.
#
#   scripts/release.sh SECRET_KEY PUBLIC_KEY BASE_URL [NOTE...]
#
# SECRET_KEY and PUBLIC_KEY are minisign key files (minisign -G). The public
# key is built into the bundle: the installed application accepts only
# updates signed with it. BASE_URL is where the archive will be published.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '2,10s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
secret_key=$(realpath "$1")
public_key=$(realpath "$2")
base_url=${3%/}
shift 3

cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-release
out=$root/release

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESK_BENCH=OFF \
  -DVESK_UPDATE_PUBLIC_KEY="$(cat "$public_key")" >&2
cmake --build "$build" -j"$(nproc)" --target korrowan >&2

version=$(head -n 1 "$build/Korrowan.app/version")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -a "$build/Korrowan.app" "$stage/Korrowan.app"
rm -f "$stage/Korrowan.app/manifest" "$stage/Korrowan.app/manifest.minisig"

"$root/scripts/bundle-manifest.sh" "$stage/Korrowan.app" >"$stage/manifest"
mv "$stage/manifest" "$stage/Korrowan.app/manifest"
minisign -S -s "$secret_key" -m "$stage/Korrowan.app/manifest" -x "$stage/Korrowan.app/manifest.minisig" \
  -t "Korrowan $version" >&2
minisign -V -p "$public_key" -m "$stage/Korrowan.app/manifest" -x "$stage/Korrowan.app/manifest.minisig" >&2

mkdir -p "$out"
archive=$out/Korrowan-$version-linux.tar.gz
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --hard-dereference -czf "$archive" Korrowan.app

size=$(stat -c %s "$archive")
digest=$(sha256sum "$archive")
major=${version%%.*}
notes=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "$@")
cat <<JSON
{
  "version": "$version",
  "url": "$base_url/${archive##*/}",
  "size": $size,
  "sha256": "${digest%% *}",
  "notes": $notes,
  "major": $major
}
JSON
