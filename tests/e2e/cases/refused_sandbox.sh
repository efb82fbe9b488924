#!/usr/bin/env bash
# A system that refuses the engine's sandbox (bwrap replaced, in a private
# mount namespace, by a script failing as it does under a user-namespace
# restriction) still runs the game, without the sandbox, says so once, and
# saves; a normal start still runs the web process under bwrap.
source "$(dirname "$0")/../lib.sh"
use_fixture saves
export VESK_START_QUERY=once
unset VESK_WEB_SANDBOX WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS

cat >"$WORK/fake-bwrap" <<'EOF2'
#!/bin/sh
echo "bwrap: setting up uid map: Permission denied" >&2
exit 1
EOF2
chmod +x "$WORK/fake-bwrap"
real=$KORROWAN
cat >"$WORK/refused.sh" <<EOF2
#!/bin/sh
exec unshare -m --propagation private sh -c 'mount --bind "\$0" /usr/bin/bwrap && exec "\$@"' "$WORK/fake-bwrap" "$real" "\$@"
EOF2
chmod +x "$WORK/refused.sh"

# The parent of each web process among the shell's descendants, once the page is ready.
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60
for pid in $(web_processes "$SHELL_PID"); do
  parent=$(awk '{print $4}' "/proc/$pid/stat")
  echo "web process under $(cat "/proc/$parent/comm")" >>"$WORK/tree"
done
kill "$SHELL_PID"
DRIVER

refusal='[native] the system does not allow the web engine'"'"'s sandbox (bwrap: setting up uid map: Permission denied); the game runs without it'
KORROWAN=$WORK/refused.sh run_shell --driver "$WORK/driver.sh"
expect_status 0
expect_line "$OUT" '[game] ready'
[ "$(grep -cxF -- "$refusal" "$ERR")" = 1 ] || fail "the refusal was not logged exactly once"
expect_no_text "$ERR" 'dbus-proxy'
expect_line "$WORK/tree" 'web process under korrowan'
expect_no_line "$WORK/tree" 'web process under bwrap'
expect_line "$WORK/saves/save.json" '{"n":1}'

rm -f "$WORK/tree"
run_shell --driver "$WORK/driver.sh"
expect_status 0
expect_line "$OUT" '[game] ready'
expect_no_text "$ERR" "sandbox"
expect_line "$WORK/tree" 'web process under bwrap'
expect_no_line "$WORK/tree" 'web process under korrowan'
expect_line "$OUT" '[game] initialSave={"n":1}'
pass
