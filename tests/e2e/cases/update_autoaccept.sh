#!/usr/bin/env bash
# With VESK_DEBUG and VESK_UPDATE_AUTOACCEPT both "1", the automatic check after
# launch finds a newer release of the same major version, logs its acceptance
# and hands it to the installer without a prompt: the download is requested.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
use_fixture updates
start_feed_server
version=$(cat "$BUNDLE/version")
major=${version%%.*}
minor=$(echo "$version" | cut -d. -f2)
next=$major.$((minor + 1)).0
feed=$WORK/feed
printf '{"version":"%s","url":"http://127.0.0.1:%s/missing.tar.gz","size":10}' "$next" "$FEED_PORT" >"$feed/minor.json"
# The download itself is refused, so nothing is installed over the build.
printf '/vesk.json 200 minor.json\n' >"$feed/mode"
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json
export VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1
cat >"$WORK/wait.sh" <<'DRIVER'
wait_for_line "$OUT" 'auto-accepted' 30
for _ in $(seq 1 100); do grep -q '^GET /missing.tar.gz$' "$WORK/feed/requests" && break; sleep 0.1; done
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/wait.sh" --timeout 90
expect_line "$OUT" "[native] update $next auto-accepted (test)"
grep -q '^GET /missing.tar.gz$' "$feed/requests" || fail "no download request: $(cat "$feed/requests")"
expect_line "$feed/requests" "User-Agent: Zindle-vesk/$version (Linux)"
expect_line "$WORK/config/Korrowan/settings.ini" "updates.lastCheck=$next"
pass
