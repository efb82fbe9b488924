#!/usr/bin/env bash
# Serving speed of vesk:// and of the shell's loopback file server ("route")
# against nginx in the real engine: one 64 MiB file
# whole, the same file as 64 ranges of 1 MiB, and 2,000 files of 4 KiB.
#   bench/scheme/run.sh [ROUNDS]     (VESK_BUNDLE selects the built Korrowan.app)
# VESK_BENCH_ONLY=route,whole narrows the run to those sources and cases.
# Prints MiB/s and files/s per source and case, and the ratios to nginx.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROUNDS=${1:-3}
export VESK_E2E=$HERE/../../tests/e2e
source "$VESK_E2E/lib.sh"

NGINX_PID=
stop_nginx() {
  if [ -n "$NGINX_PID" ]; then
    kill "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
    NGINX_PID=
  fi
}
trap 'stop_nginx; cleanup' EXIT

game=$WORK/game
mkdir -p "$game/data" "$game/small"
cp "$HERE/page/index.html" "$HERE/page/bench.js" "$game/"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$game/data/big.bin"
head -c $((2000 * 4096)) /dev/urandom >"$WORK/small.all"
split -a 4 -d -b 4096 "$WORK/small.all" "$game/small/f"
for f in "$game"/small/f*; do mv "$f" "$f.bin"; done
rm "$WORK/small.all"
# nginx workers may run as another user.
chmod -R a+rX "$WORK"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$WORK/nginx"
cat >"$WORK/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  types { application/octet-stream bin; text/html html; text/javascript js; }
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$port;
    root $game;
    add_header Cache-Control no-cache always;
    add_header Access-Control-Allow-Origin * always;
    location / {
      if (\$request_method = OPTIONS) {
        add_header Access-Control-Allow-Origin * always;
        add_header Access-Control-Allow-Headers Range always;
        return 204;
      }
    }
  }
}
CONF
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
NGINX_PID=$!
for _ in $(seq 1 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/index.html" && break
  sleep 0.05
done
curl -sf -o /dev/null "http://127.0.0.1:$port/index.html" || { cat "$WORK/nginx/error.log"; echo "nginx did not start"; exit 1; }

export VESK_GAME_DIR=$game
# The file server takes every large file it can, so vesk:// alone is measured
# with it off; nginx runs in both sessions, and its better figure counts.
wanted=${VESK_BENCH_ONLY:-}
pick() { tr ',' '\n' <<<"$1" | grep -E "$2" | paste -sd, - || true; }
sources=$(pick "$wanted" '^(vesk|route|nginx)$')
cases=$(pick "$wanted" '^(whole|ranges|small)$')
sources=${sources:-vesk,route,nginx}
: >"$WORK/bench"
for run in "0 vesk" "1 route"; do
  read -r server source <<<"$run"
  [[ ",$sources," == *",$source,"* || ( "$source" = route && ",$sources," == *",nginx,"* && ",$sources," != *",vesk,"* ) ]] || continue
  only=$(pick "$sources" "^($source|nginx)\$")
  VESK_FILE_SERVER=$server VESK_START_QUERY="port=$port&rounds=$ROUNDS&only=$only${cases:+,$cases}" run_shell --timeout 600
  grep -q '^\[game\] bench failed' "$OUT" && { grep '^\[game\] bench failed' "$OUT"; exit 1; }
  [ "$STATUS" = 0 ] || fail "the shell ended with status $STATUS"
  sed -n 's/^\[game\] \(round .*\)/\1 s/p' "$OUT"
  grep '^\[game\] bench ' "$OUT" >>"$WORK/bench"
done
stop_nginx

awk '
  { source = $3; name = $4; secs = $5; bytes = $6; files = $7
    if ((source, name) in mibs && bytes / 1048576 / secs <= mibs[source, name]) next
    mibs[source, name] = bytes / 1048576 / secs; fps[source, name] = files / secs; names[name] = 1 }
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  END {
    printf "%-8s %12s %12s %12s %12s %12s %12s %8s %8s\n", "case", "vesk MiB/s", "route MiB/s", "nginx MiB/s", "vesk files/s", "route files/s", "nginx files/s", "vesk", "route"
    split("whole ranges small", order, " ")
    for (i = 1; i <= 3; i++) {
      n = order[i]
      if (!((n) in names)) continue
      printf "%-8s %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f %8.2f %8.2f\n", n, mibs["vesk", n], mibs["route", n], mibs["nginx", n], fps["vesk", n], fps["route", n], fps["nginx", n], ratio(mibs["vesk", n], mibs["nginx", n]), ratio(mibs["route", n], mibs["nginx", n])
    }
  }' "$WORK/bench"
