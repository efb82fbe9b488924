#!/usr/bin/env bash
# Does the bundle built here run on Debian 13 (trixie)? Makes a minimal
# Debian 13 system with mmdebstrap (once; kept as a tar archive in
# /var/cache/korrowan, or VESK_TRIXIE_CACHE), with only the runtime packages
# of scripts/runtime-packages.sh installed from Debian 13's own package lists,
# unpacks a fresh copy of it for every run, copies the bundle in and, with
# chroot in a private mount namespace, checks that every library resolves and
# runs the bundle's --selftest and a smoke run on an Xvfb display of this
# machine (the engine's sandbox cannot start in a chroot: the shell runs the
# game without it and says so). Last, scripts/install.sh installs the bundle
# there as root, its AppArmor profile checked by Debian 13's own parser, and
# uninstalls it again. Needs root and the network for the first run. Not part
# of scripts/test.sh: the first run downloads about 200 MB.
#   scripts/check-debian13.sh [BUNDLE]   (default: build/Korrowan.app)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
bundle=$(realpath "${1:-build/Korrowan.app}")
cache=${VESK_TRIXIE_CACHE:-/var/cache/korrowan}
mirror=${VESK_TRIXIE_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "check-debian13.sh: needs root (chroot and mounts)" >&2; exit 2; }
[ -x "$bundle/korrowan" ] || { echo "check-debian13.sh: no built bundle at $bundle" >&2; exit 2; }
scripts/deps.sh
source scripts/runtime-packages.sh

# The archive is remade when the package list changes.
mkdir -p "$cache"
packages=$(IFS=,; echo "${runtime_debian13[*]}")
archive=$cache/trixie-runtime.tar
if [ ! -s "$archive" ] || [ "$(cat "$archive.packages" 2>/dev/null)" != "$packages" ]; then
  echo "Making a Debian 13 system with: $packages"
  rm -f "$archive" "$archive.packages"
  # Debian 13's AppArmor parser is fetched beside it, not installed: the
  # bundle must find everything it needs in the runtime packages alone.
  mmdebstrap --variant=minbase --format=tar --include="$packages" \
    --customize-hook='chroot "$1" sh -c "mkdir -p /opt/debs && cd /opt/debs && apt-get download apparmor libapparmor1"' \
    trixie "$archive.new" "$mirror"
  mv "$archive.new" "$archive"
  echo "$packages" >"$archive.packages"
fi

work=$(mktemp -d /var/tmp/korrowan-trixie-XXXXXX)
xvfb= wm=
finish() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
root=$work/root
mkdir -p "$root"
tar -C "$root" -xf "$archive"
echo "Debian $(cat "$root/etc/debian_version") root in $root"
cp -a "$bundle" "$root/opt/Korrowan.app"
mkdir -p "$root/opt/apparmor"
for deb in "$root"/opt/debs/*.deb; do dpkg-deb -x "$deb" "$root/opt/apparmor"; done
mkdir -p "$root/opt/source/scripts"
cp scripts/install.sh "$root/opt/source/scripts/"

# Runs a command in the Debian 13 system: /proc, /dev, /sys and the X
# server's sockets bound in, all of it gone when the command ends.
in_root() {
  unshare -m --propagation private sh -c '
    root=$1; shift
    mount --bind /proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" \
      && mkdir -p "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" \
      && exec chroot "$root" "$@"' sh "$root" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
}
user_env=(TMPDIR=/tmp/check/tmp VESK_SAVE_DIR=/tmp/check/saves XDG_CONFIG_HOME=/tmp/check/config
  XDG_DATA_HOME=/tmp/check/data XDG_CACHE_HOME=/tmp/check/cache)
mkdir -p "$root/tmp/check/tmp"
failed=0
check() { echo "FAIL: $*"; failed=1; }

echo "Libraries:"
in_root ldd /opt/Korrowan.app/korrowan >"$work/ldd" 2>&1 || true
if grep -q 'not found' "$work/ldd"; then check "libraries missing: $(grep 'not found' "$work/ldd" | tr -s ' \t' ' ')"; else echo "  all found"; fi

echo "Self-test:"
in_root "${user_env[@]}" timeout 120 /opt/Korrowan.app/korrowan --selftest >"$work/selftest" 2>&1 || true
tail -n 1 "$work/selftest" | sed 's/^/  /'
grep -qE '^All [0-9]+ checks passed\.$' "$work/selftest" && ! grep -q 'bundle checks skipped' "$work/selftest" \
  || { sed 's/^/  | /' "$work/selftest"; check "the self-test did not pass"; }

echo "Smoke run:"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
display=:$(head -n 1 "$work/display")
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
in_root "${user_env[@]}" DISPLAY="$display" GSK_RENDERER=cairo NO_AT_BRIDGE=1 VESK_SMOKE=1 \
  timeout 120 /opt/Korrowan.app/korrowan >"$work/smoke" 2>&1 || true
grep -E '^\[native\] (smoke|the system)' "$work/smoke" | sed 's/^/  /'
grep -qxF '[native] smoke test passed' "$work/smoke" || { sed 's/^/  | /' "$work/smoke"; check "no \"ready\" in the smoke run"; }

echo "System-wide install with Debian 13's AppArmor parser:"
cat >"$root/opt/apparmor/parser" <<'PARSER'
#!/bin/sh
export LD_LIBRARY_PATH=/opt/apparmor/usr/lib/x86_64-linux-gnu
exec /opt/apparmor/usr/sbin/apparmor_parser -b /opt/apparmor/etc/apparmor.d "$@"
PARSER
chmod +x "$root/opt/apparmor/parser"
# The parser does read what it is given: a rule it does not know is refused.
printf 'abi <abi/4.0>,\nprofile broken /opt/x flags=(unconfined) {\n  userns no-such-rule,\n}\n' \
  >"$root/opt/apparmor/broken"
! in_root /opt/apparmor/parser -Q -K /opt/apparmor/broken >/dev/null 2>&1 || check "the parser accepted a broken profile"
in_root VESK_APPARMOR_DIR=/opt/apparmor/etc/apparmor.d VESK_APPARMOR_PARSER=/opt/apparmor/parser \
  bash /opt/source/scripts/install.sh --prefix /opt/installed --bundle /opt/Korrowan.app >"$work/install" 2>&1 \
  || check "install.sh failed"
sed 's/^/  /' "$work/install"
grep -qxF 'AppArmor profile: /opt/apparmor/etc/apparmor.d/korrowan' "$work/install" \
  || check "Debian 13's parser did not accept the profile"
in_root VESK_APPARMOR_DIR=/opt/apparmor/etc/apparmor.d VESK_APPARMOR_PARSER=/opt/apparmor/parser \
  bash /opt/source/scripts/install.sh --prefix /opt/installed --uninstall >>"$work/install" 2>&1 || check "uninstall failed"
[ ! -e "$root/opt/apparmor/etc/apparmor.d/korrowan" ] || check "the profile was left behind"
[ -z "$(ls -A "$root/opt/installed" 2>/dev/null)" ] || check "the uninstall left files behind"

if [ $failed -eq 0 ]; then echo "Debian 13: all checks passed."; else echo "Debian 13: some checks failed."; fi
exit $failed
