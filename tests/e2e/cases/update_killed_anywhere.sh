#!/usr/bin/env bash
# An update killed at a random moment, once each: the old shell, the process
# that finishes the swap, the new version, and all of them at once. Each time
# the next start reaches "ready" on one complete version with the save as it
# was. The release runs the same check 50 times.
here=$(cd "$(dirname "$0")/../../.." && pwd)
exec bash "$here/scripts/check-update-kills.sh" 4 "${VESK_BUNDLE:-$here/build/Korrowan.app}"
