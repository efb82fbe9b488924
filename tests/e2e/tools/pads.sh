#!/usr/bin/env bash
# For the gamepad cases, sourced after lib.sh: the shell runs with the virtual
# pads preloaded (tools/pads/virtual_pads.c) and, in a mount namespace of its
# own, an empty /dev/input of its own, so no pad of the machine shows and the
# virtual ones arrive the way real ones do. HIDAPI is off for the same reason.
#   use_virtual_pads        then run_shell as usual; the driver has `pad COMMAND...`
VIRTUAL_PADS=${VESK_VIRTUAL_PADS:-$(dirname "$KORROWAN")/../tests/e2e-tools/virtual_pads.so}

use_virtual_pads() {
  [ -f "$VIRTUAL_PADS" ] || fail "no virtual pads at $VIRTUAL_PADS"
  mkfifo "$WORK/pads"
  : >"$WORK/pads.log"
  mkdir -p "$WORK/dev-upper" "$WORK/dev-work" "$WORK/dev-real"
  cat >"$WORK/korrowan-with-pads" <<WRAP
#!/bin/sh
exec unshare -m --propagation private "$WORK/pads-inside" "\$@"
WRAP
  cat >"$WORK/pads-inside" <<WRAP
#!/usr/bin/env bash
# A /dev/input of its own: on a tmpfs, made on a writable layer over /dev where
# the machine has none (nothing of the machine's /dev changes).
set -e
if [ ! -d /dev/input ]; then
  mount --rbind /dev "$WORK/dev-real"
  mount -t overlay overlay -o lowerdir=/dev,upperdir="$WORK/dev-upper",workdir="$WORK/dev-work" /dev
  for sub in \$(findmnt -rno TARGET -R "$WORK/dev-real" | sed "s|^$WORK/dev-real||" | grep '^/[^/]*$'); do
    mount --rbind "$WORK/dev-real\$sub" "/dev\$sub"
  done
  mkdir /dev/input
fi
mount -t tmpfs -o mode=755 tmpfs /dev/input
export LD_PRELOAD="$VIRTUAL_PADS" VESK_TEST_PADS="$WORK/pads" VESK_TEST_PADS_LOG="$WORK/pads.log"
export SDL_JOYSTICK_HIDAPI=0
exec "$KORROWAN" "\$@"
WRAP
  chmod +x "$WORK/korrowan-with-pads" "$WORK/pads-inside"
  KORROWAN=$WORK/korrowan-with-pads
  # For the driver: one command to the pads, then its line in their log.
  cat >"$WORK/pad-functions.sh" <<'FUNCS'
pad() { echo "$*" >"$WORK/pads"; }
FUNCS
}

# The pads' log without what is always there.
pads_log() { grep -v '^ready$' "$WORK/pads.log" || true; }
