#!/usr/bin/env bash
# Runs inside dbus-run-session on the Wayland compositor: the shell, and a
# driver script beside it (see wayland.sh).
#   wayland_session.sh OUT ERR STATUSFILE DRIVER|- SHELL [ARGS...]
set -u
out=$1 err=$2 statusfile=$3 driver=$4
shift 4

"$@" >"$out" 2>"$err" &
shell=$!
if [ "$driver" != "-" ]; then
  SHELL_PID=$shell bash -c '
    source "$0"
    mouse() { printf "%s\n" "$*" >"$WORK/mouse"; }
    sway_msg() { swaymsg "$@" >/dev/null; }
    source "$1"' "$(dirname "$0")/driver.sh" "$driver" \
    || echo "driver failed: $?" >>"$out.driver"
fi
wait "$shell"
echo $? >"$statusfile"
exit 0
