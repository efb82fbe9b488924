#!/usr/bin/env bash
# Lists the shared libraries the given programs and modules need (readelf's
# NEEDED entries) and fails when one is not on scripts/stable-sonames, the
# libraries whose soname Debian 12 and 13 share: a release linked against one
# of the others would not load on the newer system.
#   scripts/check-libraries.sh FILE...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: scripts/check-libraries.sh FILE..." >&2; exit 2; }
allowed=$(sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$(dirname "$0")/stable-sonames")
refused=0
for file in "$@"; do
  if ! needed=$(LC_ALL=C readelf -d -- "$file" 2>&1); then
    echo "check-libraries.sh: $file is not a program or library readelf can read: $needed" >&2
    refused=1
    continue
  fi
  for soname in $(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$needed"); do
    if grep -qxF -- "$soname" <<<"$allowed"; then
      echo "$file: $soname"
    else
      echo "$file: $soname is not one whose soname Debian 12 and 13 share (scripts/stable-sonames)" >&2
      refused=1
    fi
  done
done
exit "$refused"
