#!/usr/bin/env bash
# A Wayland session for end-to-end cases, sourced after lib.sh: a headless sway
# run as an unprivileged user (it refuses root), a persistent virtual mouse, and
# the shell on the compositor's socket through a runtime folder of its own.
#   run_wayland_shell [--xwayland] [--driver SCRIPT] [--timeout SECONDS] [--config LINE] [ARGS...]
# With --xwayland the shell runs as an X11 client of the compositor's XWayland.
# The driver runs beside the shell with SHELL_PID, WORK, OUT and ERR set, and
# `mouse COMMAND...` (see tools/wayland/virtual_pointer.c) and `sway_msg ARGS...`.

VIRTUAL_POINTER=${VESK_VIRTUAL_POINTER:-$(dirname "$KORROWAN")/../tests/e2e-tools/virtual_pointer}
SWAY_USER=nobody
SWAY_GROUP=$(id -gn nobody)

# Ends the compositor and removes its folder. While it waits for XWayland to
# start it can swallow a termination signal, hence the second one.
stop_sway() {
  if [ -n "${SWAY_PID:-}" ]; then
    kill "$SWAY_PID" 2>/dev/null || true
    for _ in $(seq 1 30); do kill -0 "$SWAY_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$SWAY_PID" 2>/dev/null || true
    wait "$SWAY_PID" 2>/dev/null || true
  fi
  if [ -n "${SWAY_DIR:-}" ]; then rm -rf "$SWAY_DIR"; fi
  SWAY_PID= SWAY_DIR=
}

wayland_cleanup() {
  stop_sway
  cleanup
}
trap wayland_cleanup EXIT

# Prints the compositor's log and the shell's output, then fails.
wayland_fail() {
  echo "--- compositor log:"; tail -n 40 "$SWAY_DIR/sway.log" 2>/dev/null || true
  echo "--- virtual mouse:"; cat "$WORK/mouse.out" 2>/dev/null || true
  echo "--- swaymsg:"; cat "$SWAY_DIR/exec.out" 2>/dev/null || true
  fail "$@"
}

# Starts sway with the given extra configuration lines; sets WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR for the shell.
start_sway() {
  SWAY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vesk-sway-XXXXXX")
  chmod 755 "$SWAY_DIR"
  mkdir -m 700 "$SWAY_DIR/runtime" && chown "$SWAY_USER:$SWAY_GROUP" "$SWAY_DIR/runtime"
  # Pointer locks are granted only when the configuration file enables them.
  { echo 'seat seat0 pointer_constraint enable'
    echo 'output * mode 1920x1080'
    if [ -n "${SWAY_XWAYLAND:-}" ]; then echo 'xwayland enable'; else echo 'xwayland disable'; fi
    echo 'default_border none'
    printf '%s\n' "$@"
  } >"$SWAY_DIR/config"
  chmod 644 "$SWAY_DIR/config"
  setpriv --reuid="$SWAY_USER" --regid="$SWAY_GROUP" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$SWAY_DIR" XDG_RUNTIME_DIR="$SWAY_DIR/runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$SWAY_DIR/config" >"$SWAY_DIR/sway.log" 2>&1 &
  SWAY_PID=$!
  local socket=
  for _ in $(seq 1 100); do
    socket=$(cd "$SWAY_DIR/runtime" && ls wayland-[0-9] 2>/dev/null | head -n 1) && [ -n "$socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || wayland_fail "sway did not start"
  mkdir -p -m 700 "$WORK/runtime"
  ln -sf "$SWAY_DIR/runtime/$socket" "$WORK/runtime/$socket"
  export XDG_RUNTIME_DIR=$WORK/runtime WAYLAND_DISPLAY=$socket GDK_BACKEND=wayland
  unset DISPLAY
  for _ in $(seq 1 50); do
    SWAYSOCK=$(ls "$SWAY_DIR"/runtime/sway-ipc.*.sock 2>/dev/null | head -n 1) && [ -n "$SWAYSOCK" ] && break
    sleep 0.1
  done
  export SWAYSOCK
  [ -n "${SWAY_XWAYLAND:-}" ] && start_xwayland
  return 0
}

# XWayland starts with its first client: xhost, run as the compositor's user,
# admits the root-run shell and tells which display it is.
start_xwayland() {
  swaymsg exec "xhost +si:localuser:root >/dev/null && echo \$DISPLAY >$SWAY_DIR/runtime/display" >"$SWAY_DIR/exec.out" 2>&1 ||
    wayland_fail "swaymsg exec failed"
  for _ in $(seq 1 100); do [ -s "$SWAY_DIR/runtime/display" ] && break; sleep 0.1; done
  [ -s "$SWAY_DIR/runtime/display" ] || wayland_fail "XWayland did not start"
  DISPLAY=$(cat "$SWAY_DIR/runtime/display")
  export DISPLAY GDK_BACKEND=x11
}

run_wayland_shell() {
  local driver=- limit=90 config=()
  SWAY_XWAYLAND=
  while [ $# -gt 0 ]; do
    case $1 in
      --xwayland) SWAY_XWAYLAND=1; shift ;;
      --driver) driver=$2; shift 2 ;;
      --timeout) limit=$2; shift 2 ;;
      --config) config+=("$2"); shift 2 ;;
      *) break ;;
    esac
  done
  start_sway "${config[@]}"
  rm -f "$WORK/mouse" && mkfifo "$WORK/mouse"
  "$VIRTUAL_POINTER" <"$WORK/mouse" >"$WORK/mouse.out" 2>&1 &
  local mouse_pid=$!
  exec 7>"$WORK/mouse"
  export WORK OUT ERR
  rm -f "$WORK/status"
  timeout --kill-after=5 "$limit" dbus-run-session -- \
    bash "$E2E_DIR/wayland_session.sh" "$OUT" "$ERR" "$WORK/status" "$driver" "$KORROWAN" "$@" \
    >>"$WORK/session.log" 2>&1 || true
  exec 7>&-
  wait "$mouse_pid" 2>/dev/null || true
  STATUS=$(cat "$WORK/status" 2>/dev/null || echo timeout)
}
