#!/usr/bin/env bash
# Prints the manifest of an application bundle: every folder, file and
# symbolic link with its mode, size and SHA-256 or link target, sorted by path.
# The updater checks a new version against it once its signature verifies.
set -euo pipefail
bundle=${1:?usage: bundle-manifest.sh BUNDLE}
cd "$bundle"
printf 'korrowan-manifest 1\n'
find . -mindepth 1 ! -path ./manifest ! -path ./manifest.minisig -print0 | LC_ALL=C sort -z |
  while IFS= read -r -d '' entry; do
    path=${entry#./}
    case $path in
      *$'\t'* | *$'\n'*) echo "bundle-manifest: a name holds a tab or line feed: $path" >&2; exit 1 ;;
    esac
    if [ -L "$entry" ]; then
      printf 'l\t-\t-\t%s\t%s\n' "$(readlink "$entry")" "$path"
    elif [ -d "$entry" ]; then
      printf 'd\t%s\t-\t-\t%s\n' "$(stat -c %a "$entry")" "$path"
    elif [ -f "$entry" ]; then
      digest=$(sha256sum <"$entry")
      printf 'f\t%s\t%s\t%s\t%s\n' "$(stat -c %a "$entry")" "$(stat -c %s "$entry")" "${digest%% *}" "$path"
    else
      echo "bundle-manifest: not a file, folder or link: $path" >&2; exit 1
    fi
  done
