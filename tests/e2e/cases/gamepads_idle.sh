#!/usr/bin/env bash
# A page that reads the pads every frame while none is connected costs the
# shell nothing: its main thread sleeps (no frame is watched, SDL is not read,
# the device watch stays quiet), watched with strace for a few seconds.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/pads.sh"
use_fixture gamepads
use_virtual_pads
# No update check in the middle of the watch.
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"

cat >"$WORK/driver.sh" <<'DRIVER'
say() { echo "driver: $*" >>"$OUT.driver"; }
wait_for_line "$OUT" '^\[game\] polling ' 30 || say "the page never polled"
win=$(wait_for_window)
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 2
ls -l "/proc/$SHELL_PID/fd" >"$WORK/fds" 2>/dev/null
timeout -s INT 5 strace -qq -p "$SHELL_PID" -o "$WORK/strace" 2>>"$OUT.driver.strace"
wait_for_line "$OUT" '^\[game\] polling ' 1 || say "the page stopped"
kill "$SHELL_PID"
DRIVER
run_shell --timeout 120 --driver "$WORK/driver.sh"
[ ! -s "$OUT.driver" ] || fail "the driver stopped"
[ -s "$WORK/strace" ] || fail "strace saw nothing of the shell: $(cat "$OUT.driver.strace" 2>/dev/null)"
grep -q 'anon_inode:inotify' "$WORK/fds" || fail "the shell watches no device nodes: $(cat "$WORK/fds")"
# The first line is the wait strace found the thread in.
calls=$(tail -n +2 "$WORK/strace" | grep -vc '^+++\|^---' || true)
echo "main thread: $calls system calls in 5 s with the page polling and no pad"
[ "$calls" -lt 50 ] || fail "the main thread kept waking without a pad ($calls system calls in 5 s):
$(head -n 40 "$WORK/strace")"
pass
