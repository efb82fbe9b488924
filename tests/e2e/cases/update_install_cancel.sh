#!/usr/bin/env bash
# Cancelling an install: with the Cancel button and with Escape while a slow
# download runs, and with the Cancel button while a big, good update is being
# verified. Nothing is shown, nothing is installed, the temporary folder ends
# clean and the game keeps running.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin
export CANCEL_PY=$E2E_DIR/tools/cancel.py E2E_DIR

release test
pack "$WORK/release" "$WORK/update.tar.gz"

cat >"$WORK/cancel.sh" <<'DRIVER'
source "$E2E_DIR/tools/refusals.sh"
wait_for_line "$OUT" 'auto-accepted' 30 || exit 1
if [ "$HOW" = escape ]; then
  for _ in $(seq 1 600); do
    ls -s "$WORK/tmp" | grep -qE '^ *[1-9][0-9]* korrowan-download-' && break
    sleep 0.1
  done
  # The panel takes the focus when it shows; ask for it again all the same.
  panel=$(xdotool search --onlyvisible --name '^Update$' | head -n 1)
  xdotool windowactivate --sync "$panel" key Escape 2>>"$WORK/pyerr" || true
else
  /usr/bin/python3 "$CANCEL_PY" "$WORK/tmp" "$PATTERN" 90 >"$WORK/cancelled" 2>>"$WORK/pyerr" || exit 1
fi
# The download or the job winds down on its own; then nothing may show.
for _ in $(seq 1 600); do
  [ -z "$(ls -A "$WORK/tmp" | grep -E '^(zdupdate-|korrowan-download-)')" ] && break
  sleep 0.1
done
sleep 2
if /usr/bin/python3 "$ALERT_PY" Update "" 3 >"$WORK/alert" 2>>"$WORK/pyerr"; then echo shown >"$WORK/after"; else echo none >"$WORK/after"; fi
wait_for_window 10 >/dev/null && ! has_ended "$SHELL_PID" && echo running >>"$WORK/after"
kill "$SHELL_PID"
DRIVER

# Runs one cancel and checks FOLDER is as it was; the driver reads HOW and PATTERN.
cancel_run() { # name how pattern folder
  CASE_NAME=update_install_cancel/$1
  rm -rf "$WORK/alert" "$WORK/after" "$WORK/cancelled" "$WORK/config" "$WORK/saves" "$WORK/feed/requests"
  copy_bundle "$WORK/apps"
  before=$(snapshot "$4")
  : >"$OUT"
  HOW=$2 PATTERN=$3 run_shell --driver "$WORK/cancel.sh" --timeout 150
  expect_line "$OUT" "[native] update $NEXT auto-accepted (test)"
  [ "$(cat "$WORK/after" 2>/dev/null)" = $'none\nrunning' ] \
    || fail "after the cancel: $(cat "$WORK/after" 2>/dev/null) $(cat "$WORK/alert" 2>/dev/null)"
  [ "$(snapshot "$4")" = "$before" ] || fail "$4 changed"
  [ ! -e "$WORK/apps/.Korrowan.app.journal" ] || fail "a swap began"
  [ "$(grep -c '^\[native\] Korrowan ' "$OUT")" = 1 ] || fail "the shell started again"
  expect_clean_tmp
}

# A download of a few seconds: 16 KiB every 0.1 s.
offer "$WORK/update.tar.gz" "$NEXT"
printf '/vesk.json 200 feed.json\n/update.tar.gz slow update.tar.gz\n' >"$WORK/feed/mode"
cancel_run download_button button '^korrowan-download-' "$WORK/apps"
panel=$(head -n 1 "$WORK/cancelled")
[ "$panel" = "{\"title\": \"Update\", \"texts\": [\"Downloading Korrowan $NEXT\u2026\"], \"buttons\": [\"Cancel\"]}" ] \
  || fail "the panel was $panel"
[ "$(sed -n 2p "$WORK/cancelled")" = '{"running": true}' ] || fail "the download had ended before the cancel"

cancel_run download_escape escape '' "$WORK/apps"

# A good update big enough that its check takes a while: the panel stays,
# the bar pulses and Cancel still works; the job runs to its end unseen.
offer_slow_check
# A copy checked after a cancel stays staged until the next install clears
# it, so only the application itself is compared.
cancel_run verification button '^zdupdate-.*\.dmg$' "$APP"
[ "$(sed -n 2p "$WORK/cancelled")" = '{"running": true}' ] || fail "the check had ended before the cancel"

CASE_NAME=update_install_cancel
pass
