#!/usr/bin/env bash
# The portable folder natively on Wayland (a headless sway, no X server):
# its bundled toolkit finds the compositor and the bundled game reaches
# "ready" with a WebGL view.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/wayland.sh"
source "$E2E_DIR/tools/portable.sh"
make_portable "$WORK/apps"

export VESK_SMOKE=1
run_wayland_shell --timeout 150
expect_status 0
expect_line "$OUT" "[game] webgl view"
expect_line "$OUT" "[native] smoke test passed"
expect_no_text "$ERR" "cannot open display"
pass
