#!/usr/bin/env bash
# What the shell sets for its web engine alone never reaches the programs it
# starts: on a system that refuses the engine's sandbox and runs NVIDIA's
# proprietary driver (both simulated in a private mount namespace) the shell
# turns the sandbox off and chooses the renderer's buffers, and a web link
# opens the player's browser (here a stand-in recording its environment)
# without either: a browser built on the same engine would otherwise run
# unsandboxed. The same variable set by the player reaches the browser.
source "$(dirname "$0")/../lib.sh"
use_fixture portable
unset VESK_WEB_SANDBOX WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS WEBKIT_DMABUF_RENDERER_FORCE_SHM

cat >"$WORK/fake-bwrap" <<'EOF2'
#!/bin/sh
echo "bwrap: setting up uid map: Permission denied" >&2
exit 1
EOF2
chmod +x "$WORK/fake-bwrap"
real=$KORROWAN
cat >"$WORK/system.sh" <<EOF2
#!/bin/sh
exec unshare -m --propagation private sh -c 'mount --bind "\$0" /usr/bin/bwrap && mount -t tmpfs none /proc/driver \
  && mkdir /proc/driver/nvidia && echo "NVRM version: NVIDIA UNIX x86_64 Kernel Module 550.120" >/proc/driver/nvidia/version \
  && exec "\$@"' "$WORK/fake-bwrap" "$real" "\$@"
EOF2
chmod +x "$WORK/system.sh"

source "$E2E_DIR/tools/browser.sh"
use_recording_browser

# The engine's web process and the browser, once the page is ready.
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60
for _ in $(seq 1 300); do [ -s "$WORK/browser.env" ] && break; sleep 0.1; done
for pid in $(web_processes "$SHELL_PID"); do
  tr '\0' '\n' <"/proc/$pid/environ" | grep '^WEBKIT_' >>"$WORK/engine.env"
done
kill "$SHELL_PID"
DRIVER

KORROWAN=$WORK/system.sh run_shell --driver "$WORK/driver.sh"
expect_line "$OUT" '[game] ready'
expect_text "$ERR" "does not allow the web engine's sandbox"
[ -s "$WORK/engine.env" ] || fail "no web process was seen"
expect_line "$WORK/engine.env" 'WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1'
expect_line "$WORK/engine.env" 'WEBKIT_DMABUF_RENDERER_FORCE_SHM=1'
[ -s "$WORK/browser.env" ] || fail "the browser was not started"
leaked=$(grep -E '^(WEBKIT_|VESK_ENGINE_ONLY=)' "$WORK/browser.env" || true)
[ -z "$leaked" ] || fail "the browser got what the shell set for its engine: $leaked"

# The player's own choice is theirs to pass on.
rm -f "$WORK/browser.env" "$WORK/engine.env"
WEBKIT_DMABUF_RENDERER_FORCE_SHM=1 KORROWAN=$WORK/system.sh run_shell --driver "$WORK/driver.sh"
expect_line "$OUT" '[game] ready'
[ -s "$WORK/browser.env" ] || fail "the browser was not started the second time"
expect_line "$WORK/browser.env" 'WEBKIT_DMABUF_RENDERER_FORCE_SHM=1'
expect_no_text "$WORK/browser.env" 'WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS'
pass
