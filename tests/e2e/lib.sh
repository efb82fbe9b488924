#!/usr/bin/env bash
# End-to-end harness: runs the real shell under its own Xvfb with a window
# manager, in its own D-Bus session, with every user folder pointed at a fresh
# temporary one. Cases run in parallel: each display is picked by the server.
set -euo pipefail

E2E_DIR=${VESK_E2E:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
BUNDLE=${VESK_BUNDLE:-$(cd "$E2E_DIR/../.." && pwd)/build/Korrowan.app}
KORROWAN=$BUNDLE/korrowan
CASE_NAME=$(basename "${0%.sh}")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vesk-e2e-XXXXXX")
# The engine's processes may still be writing caches for a moment after the shell ends.
cleanup() { rm -rf "$WORK" 2>/dev/null || { sleep 1; rm -rf "$WORK" 2>/dev/null; } || true; }
trap cleanup EXIT

unset VESK_DEBUG VESK_SMOKE VESK_GAME_DIR VESK_START_QUERY VESK_UPDATE_AUTOACCEPT ZINDLE_UPDATE_FEED VESK_FILE_SERVER VESK_WEB_SANDBOX
export VESK_SAVE_DIR=$WORK/saves
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
export GSK_RENDERER=cairo
export NO_AT_BRIDGE=1

OUT=$WORK/stdout
ERR=$WORK/stderr
STATUS=

# Copies a fixture game (tests/e2e/fixtures/NAME) to $WORK/game and serves it.
use_fixture() {
  rm -rf "$WORK/game"
  cp -r "$E2E_DIR/fixtures/$1" "$WORK/game"
  export VESK_GAME_DIR=$WORK/game
}

# Runs the shell until it exits; STATUS, OUT and ERR hold what it did.
#   run_shell [--driver SCRIPT] [--timeout SECONDS] [ARGS...]
# A driver script runs beside the shell in the same display with SHELL_PID,
# WORK, OUT and ERR set; it can use xdotool and take screenshots.
run_shell() {
  local driver=- limit=90
  while [ $# -gt 0 ]; do
    case $1 in
      --driver) driver=$2; shift 2 ;;
      --timeout) limit=$2; shift 2 ;;
      *) break ;;
    esac
  done
  export WORK OUT ERR
  rm -f "$WORK/status"
  echo "=== session $(date -u +%H:%M:%S) $*" >>"$WORK/session.log"
  timeout --kill-after=5 "$limit" dbus-run-session -- \
    bash "$E2E_DIR/session.sh" "$OUT" "$ERR" "$WORK/status" "$driver" "$KORROWAN" "$@" \
    >>"$WORK/session.log" 2>&1 || true
  STATUS=$(cat "$WORK/status" 2>/dev/null || echo timeout)
}

# Says why a case failed: what the shell wrote, what its driver and the
# session around it (display server, window manager, D-Bus) reported.
fail() {
  echo "FAIL $CASE_NAME: $*"
  echo "--- exit status: ${STATUS:-none}"
  echo "--- stdout:"; cat "$OUT" 2>/dev/null || true
  echo "--- stderr:"; cat "$ERR" 2>/dev/null || true
  if [ -s "$OUT.driver" ]; then echo "--- driver:"; cat "$OUT.driver"; fi
  echo "--- session log (display server, window manager, D-Bus):"; tail -n 80 "$WORK/session.log" 2>/dev/null || true
  exit 1
}

pass() { echo "PASS $CASE_NAME"; exit 0; }

# A command of the case that fails outside a condition ends it (set -e); say
# which, with the session's logs, instead of ending silently.
set -E
trap 'e2e_status=$?; trap - ERR; fail "line $LINENO: \"$BASH_COMMAND\" exited with status $e2e_status"' ERR

expect_status() { [ "$STATUS" = "$1" ] || fail "exit status $STATUS, expected $1"; }

# The file holds a line exactly equal to the text.
expect_line() { grep -qxF -- "$2" "$1" || fail "no line '$2' in $(basename "$1")"; }
expect_no_line() { ! grep -qxF -- "$2" "$1" || fail "unexpected line '$2' in $(basename "$1")"; }
# The file holds the text somewhere.
expect_text() { grep -qF -- "$2" "$1" || fail "no '$2' in $(basename "$1")"; }
expect_no_text() { ! grep -qF -- "$2" "$1" || fail "unexpected '$2' in $(basename "$1")"; }

# The last N lines of stdout, exactly.
expect_last_lines() {
  local n=$1; shift
  local expected actual
  expected=$(printf '%s\n' "$@")
  actual=$(tail -n "$n" "$OUT")
  [ "$actual" = "$expected" ] || fail "last $n lines were:
$actual
expected:
$expected"
}

# Lines of stdout written by the shell or page, without engine noise.
shell_lines() { grep -E '^\[(native|game)\] ' "$1" || true; }
