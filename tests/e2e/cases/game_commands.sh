#!/usr/bin/env bash
# The bundled game answers the shell's game commands visibly; the start query
# (VESK_START_QUERY) names the commands to rehearse once it is up.
source "$(dirname "$0")/../lib.sh"
export VESK_START_QUERY='command=pause&command=help&command=openSettings&command=openEpisodes&command=flushSave'
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] save flushed$'
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh"

expect_line "$OUT" "[game] ready"
expect_line "$OUT" "[game] pause overlay shown"
expect_line "$OUT" "[game] controls shown"
expect_line "$OUT" "[game] settings shown"
expect_line "$OUT" "[game] level list shown"
expect_line "$OUT" "[game] save flushed"
[ -s "$WORK/saves/save.json" ] || fail "flushSave wrote no save"
expect_no_text "$ERR" "[game] error"
pass
