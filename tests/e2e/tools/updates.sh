# Helpers for the update-check cases; sourced after lib.sh.

# Starts the loopback feed server in $WORK/feed (see feed_server.py); sets
# FEED_PORT and FEED_PID and stops the server when the case ends.
start_feed_server() {
  mkdir -p "$WORK/feed"
  echo "* hang" >"$WORK/feed/mode"
  python3 "$E2E_DIR/tools/feed_server.py" "$WORK/feed" &
  FEED_PID=$!
  trap 'kill "$FEED_PID" 2>/dev/null || true; wait "$FEED_PID" 2>/dev/null || true; cleanup' EXIT
  for _ in $(seq 1 100); do [ -s "$WORK/feed/port" ] && break; sleep 0.05; done
  [ -s "$WORK/feed/port" ] || fail "the feed server did not start"
  FEED_PORT=$(cat "$WORK/feed/port")
  export FEED_PID FEED_PORT
}

# The alert saved by alert.py in FILE has exactly this title, text and buttons
# (buttons as the accessibility tree lists them).
expect_alert() { # file title text button...
  python3 - "$@" <<'PY' || fail "alert in $(basename "$1"): $(cat "$1" 2>/dev/null)"
import json, sys
file, title, text, buttons = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
alert = json.load(open(file))
ok = alert["title"] == title and alert["texts"] == [title, text] and alert["buttons"] == buttons
sys.exit(0 if ok else 1)
PY
}
