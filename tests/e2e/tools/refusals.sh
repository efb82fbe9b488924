# Runs the shell against updates it must refuse; sourced after lib.sh,
# updates.sh and bundles.sh. Call refusals_begin once, then for each case
# prepare the download with release/offer and call expect_refusal.

# Starts the feed server, makes the keys and sets APP, VERSION and NEXT.
refusals_begin() {
  unset NO_AT_BRIDGE
  use_fixture updates
  start_feed_server
  make_keys
  APP=$WORK/apps/Korrowan.app
  VERSION=$(cat "$BUNDLE/version")
  local major=${VERSION%%.*} minor
  minor=$(echo "$VERSION" | cut -d. -f2)
  NEXT=$major.$((minor + 1)).0
  mkdir -p "$WORK/tmp"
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
}

# A fresh release folder holding a copy of the bundle as version $NEXT,
# signed with the named key.
release() { # key-name
  copy_bundle "$WORK/release"
  printf '%s\n' "$NEXT" >"$WORK/release/Korrowan.app/version"
  sign_bundle "$WORK/release/Korrowan.app" "$1"
}

# Offers a good update big enough that its check takes a while. Random bytes:
# zeros would be refused as unpacking to far more than the download.
offer_slow_check() {
  release test
  head -c 160M /dev/urandom >"$WORK/release/Korrowan.app/Resources/game/padding.bin"
  sign_bundle "$WORK/release/Korrowan.app" test
  pack "$WORK/release" "$WORK/update.tar.gz"
  rm -rf "$WORK/release"
  offer "$WORK/update.tar.gz" "$NEXT"
}

# Nothing of a download or an install is left in the temporary folder.
expect_clean_tmp() {
  local leftovers
  leftovers=$(ls -A "$WORK/tmp" | grep -E '^(zdupdate-|korrowan-download-)' || true)
  [ -z "$leftovers" ] || fail "left in the temporary folder: $leftovers"
}

# Runs the shell from a fresh copy of the bundle against what the feed offers
# now and expects the failure alert whose reason matches the Python regular
# expression REASON in full, the application folder unchanged and nothing left.
# A command in PLANT runs once the fresh copy is in place, before the snapshot.
expect_refusal() { # name reason-regex
  CASE_NAME=$(basename "${0%.sh}")/$1
  rm -rf "$WORK/alert" "$WORK/config" "$WORK/saves" "$WORK/feed/requests"
  copy_bundle "$WORK/apps"
  [ -z "${PLANT:-}" ] || eval "$PLANT"
  local before
  before=$(snapshot "$WORK/apps")
  : >"$OUT"
  run_shell --driver "$WORK/refuse.sh" --timeout 120
  expect_line "$OUT" "[native] update $NEXT auto-accepted (test)"
  grep -q '^GET /update.tar.gz$' "$WORK/feed/requests" || fail "no download request"
  python3 - "$WORK/alert" "$2" "$UPDATE_HOST" <<'PY' || fail "alert: $(cat "$WORK/alert" 2>/dev/null)"
import json, re, sys
file, reason, host = sys.argv[1:]
alert = json.load(open(file))
text = re.escape("The update couldn't be installed: ") + "(?:" + reason + ")" + re.escape(
    "\n\nYou can download it from " + host + " instead.")
ok = (alert["title"] == "Update" and len(alert["texts"]) == 2 and alert["texts"][0] == "Update"
      and re.fullmatch(text, alert["texts"][1]) is not None and alert["buttons"] == ["OK"])
sys.exit(0 if ok else 1)
PY
  [ "$(snapshot "$WORK/apps")" = "$before" ] || fail "the application folder changed"
  expect_clean_tmp
}

# A reason to be matched exactly.
literally() { python3 -c 'import re, sys; print(re.escape(sys.argv[1]))' "$1"; }
