#!/usr/bin/env bash
# With NVIDIA's proprietary driver in use (simulated: its /proc version file
# made in a private mount namespace) the engine starts with shared-memory
# buffers for its DMA-BUF renderer, never with the renderer off; the debug log
# says why, and the game runs, on the GPU: the debug log's one graphics line
# names the policy "always" and the GL renderer. A renderer variable the player
# set is left as it is (the line then tells what it does), and without the
# driver nothing changes.
source "$(dirname "$0")/../lib.sh"
use_fixture ready
real=$KORROWAN
cat >"$WORK/nvidia.sh" <<EOF2
#!/bin/sh
exec unshare -m --propagation private sh -c 'mount -t tmpfs none /proc/driver && mkdir /proc/driver/nvidia \
  && echo "NVRM version: NVIDIA UNIX x86_64 Kernel Module 550.120" >/proc/driver/nvidia/version && exec "\$@"' sh "$real" "\$@"
EOF2
chmod +x "$WORK/nvidia.sh"

# What the engine's web process was started with, once the page is ready and
# the graphics line is written.
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 60
wait_for_line "$OUT" '^\[native\] graphics: ' 60
for pid in $(web_processes "$SHELL_PID"); do
  tr '\0' '\n' <"/proc/$pid/environ" | grep '^WEBKIT_' >>"$WORK/engine-env"
  echo "web process $pid" >>"$WORK/engine-env"
done
kill "$SHELL_PID"
DRIVER
line='[native] the web engine renders on the GPU into shared-memory buffers (WEBKIT_DMABUF_RENDERER_FORCE_SHM=1): the NVIDIA proprietary driver is in use (/proc/driver/nvidia/version), which cannot give the engine its GPU buffers'

KORROWAN=$WORK/nvidia.sh VESK_DEBUG=1 run_shell --driver "$WORK/driver.sh"
expect_status 0
expect_line "$OUT" '[game] ready'
expect_text "$WORK/engine-env" 'web process'
expect_line "$WORK/engine-env" 'WEBKIT_DMABUF_RENDERER_FORCE_SHM=1'
expect_no_text "$WORK/engine-env" 'WEBKIT_DISABLE_DMABUF_RENDERER'
[ "$(grep -cxF -- "$line" "$OUT")" = 1 ] || fail "the reason was not logged exactly once"
[ "$(grep -c '^\[native\] graphics: ' "$OUT")" = 1 ] || fail "not one graphics line"
graphics=$(grep '^\[native\] graphics: ' "$OUT")
[[ $graphics == "[native] graphics: hardware acceleration always · renderer "* ]] || fail "not drawn on the GPU: $graphics"
[[ $graphics == *" · GL renderer "* && $graphics != *" · GL renderer none · "* ]] || fail "no GL renderer named: $graphics"

rm -f "$WORK/engine-env"
KORROWAN=$WORK/nvidia.sh VESK_DEBUG=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 run_shell --driver "$WORK/driver.sh"
expect_status 0
expect_line "$WORK/engine-env" 'WEBKIT_DISABLE_COMPOSITING_MODE=1'
expect_no_text "$WORK/engine-env" 'WEBKIT_DMABUF_RENDERER_FORCE_SHM'
expect_no_text "$OUT" 'shared-memory buffers'
expect_text "$OUT" '[native] graphics: hardware acceleration never (the page is drawn on the CPU) · '

rm -f "$WORK/engine-env"
VESK_DEBUG=1 run_shell --driver "$WORK/driver.sh"
expect_status 0
expect_text "$WORK/engine-env" 'web process'
expect_no_text "$WORK/engine-env" 'WEBKIT_DMABUF_RENDERER_FORCE_SHM'
expect_no_text "$WORK/engine-env" 'WEBKIT_DISABLE_DMABUF_RENDERER'
expect_no_text "$OUT" 'shared-memory buffers'
pass
