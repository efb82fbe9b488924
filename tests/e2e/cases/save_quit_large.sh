#!/usr/bin/env bash
# Saves are written off the main thread: a quit while the largest save is on
# its way, through the page's "quit" and through SIGTERM, still ends with the
# page's last save in save.json, whole, and the one before it in the backup;
# a page that saves and reloads at once starts again from that save.
source "$(dirname "$0")/../lib.sh"
use_fixture largesave

cat >"$WORK/term.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] posted$' 60 && kill -TERM "$SHELL_PID"
DRIVER

whole_save() { # file n
  python3 -c 'import json, os, sys
v = json.load(open(sys.argv[1]))
sys.exit(0 if v["n"] == int(sys.argv[2]) and os.path.getsize(sys.argv[1]) == 5242880 else 1)' "$1" "$2" 2>/dev/null
}

for way in quit term; do
  rm -rf "$WORK/saves"
  if [ $way = quit ]; then
    VESK_DEBUG=1 VESK_START_QUERY=quit run_shell --timeout 90
  else
    VESK_DEBUG=1 run_shell --driver "$WORK/term.sh" --timeout 90
  fi
  expect_status 0
  [ "$(grep -cxF '[native] saved 5242880 bytes' "$OUT")" = 2 ] || fail "$way: not both saves were written"
  whole_save "$WORK/saves/save.json" 2 || fail "$way: save.json is not the flush's whole save"
  whole_save "$WORK/saves/save.json.bak" 1 || fail "$way: save.json.bak is not the first whole save"
done

rm -rf "$WORK/saves"
VESK_DEBUG=1 VESK_START_QUERY=reload run_shell --timeout 90
expect_status 0
expect_line "$OUT" "[game] reloaded with save 3"
pass
