#!/usr/bin/env bash
# Does the Debian package install, run and go again on Debian 12 and 13? For
# each release: a minimal system made with mmdebstrap (once; kept as a tar
# archive in /var/cache/korrowan, or VESK_DEB_CACHE, with the packages apt
# fetched beside it), unpacked fresh for every run; with chroot in a private
# mount namespace, using that release's own package lists:
#   - `apt-get install ./korrowan_*.deb` (without recommended packages) pulls
#     in everything the game needs: every library resolves, `korrowan
#     --selftest` passes, the smoke run on an Xvfb display of this machine
#     reaches "ready" (the engine's sandbox cannot start in a chroot), and the
#     desktop entry, icon and metainfo are in place;
#   - "Check for Updates…" against a feed offering a newer version says that
#     the system's package manager installs it (read through the accessibility
#     tree, with dbus, at-spi2-core and python3-pyatspi added to the system
#     for that), downloads nothing and changes no file of the package;
#   - with AppArmor's parser added, the package writes its profile where the
#     parser knows user-namespace rules (Debian 13) and not otherwise (Debian 12);
#   - `apt-get remove` and then `purge` leave no file of the package, and the
#     player's settings stay.
# Needs root and the network. Not part of scripts/test.sh; run by
# scripts/release.sh as part of its gate.
#   scripts/check-deb.sh [DEB]   (default: a package made from build/Korrowan.app)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
cache=${VESK_DEB_CACHE:-/var/cache/korrowan}
mirror=${VESK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "check-deb.sh: needs root (chroot and mounts)" >&2; exit 2; }
scripts/deps.sh

work=$(mktemp -d /var/tmp/korrowan-deb-XXXXXX)
xvfb= wm= feed=
finish() {
  for pid in $feed $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

if [ $# -ge 1 ]; then
  deb=$(realpath "$1")
else
  # A package of the bundle built here, stripped as a release is.
  cp -a build/Korrowan.app "$work/Korrowan.app"
  find "$work/Korrowan.app" -type f \( -name korrowan -o -name '*.so' \) \
    -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} +
  deb=$(scripts/make-deb.sh "$work/Korrowan.app" "$work/deb")
fi
[ -f "$deb" ] || { echo "check-deb.sh: no package at $deb" >&2; exit 2; }
version=$(dpkg-deb -f "$deb" Version)
major=${version%%.*}
minor=$(echo "$version" | cut -d. -f2)
newer=$major.$((minor + 1)).0
echo "Package: ${deb##*/}"

# One display for both systems, with a window manager, as the end-to-end tests use.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
display=:$(head -n 1 "$work/display")
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
wm=$!

# A feed that offers the next version, on this machine's loopback (the roots share its network).
mkdir -p "$work/feed"
printf '{"version":"%s","url":"http://127.0.0.1/korrowan-%s.tar.gz","size":1000,"notes":["New floors"]}' \
  "$newer" "$newer" >"$work/feed/vesk.json"
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/feed" 0 >"$work/feed.log" 2>&1 &
feed=$!
for _ in $(seq 1 100); do grep -q 'Serving HTTP' "$work/feed.log" 2>/dev/null && break; sleep 0.1; done
feed_port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/feed.log" | head -n 1)
[ -n "$feed_port" ] || { echo "check-deb.sh: the feed server did not start: $(cat "$work/feed.log")" >&2; exit 1; }

failed=0
check() { echo "  FAIL: $*"; failed=1; }

# Runs a command in the system at $root: /proc, /dev, /sys, the X server's
# sockets and the cache of fetched packages bound in, all gone when it ends.
in_root() {
  unshare -m --propagation private sh -c '
    root=$1 archives=$2; shift 2
    mount --bind /proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" \
      && mkdir -p "$root/tmp/.X11-unix" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" \
      && mount --bind "$archives" "$root/var/cache/apt/archives" \
      && exec chroot "$root" "$@"' sh "$root" "$archives" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
user_env=(TMPDIR=/tmp/check/tmp VESK_SAVE_DIR=/tmp/check/saves XDG_CONFIG_HOME=/tmp/check/config
  XDG_DATA_HOME=/tmp/check/data XDG_CACHE_HOME=/tmp/check/cache)

check_release() { # codename name
  local codename=$1 name=$2
  local archive=$cache/$codename-minbase.tar
  archives=$cache/$codename-archives
  mkdir -p "$cache" "$archives/partial"
  if [ ! -s "$archive" ]; then
    echo "Making a minimal $name system"
    # Its package lists are kept: each run brings them up to date.
    mmdebstrap --variant=minbase --format=tar --skip=cleanup/apt/lists "$codename" "$archive.new" "$mirror" \
      >"$work/mmdebstrap.log" 2>&1 || { cat "$work/mmdebstrap.log" >&2; return 1; }
    mv "$archive.new" "$archive"
  fi
  root=$work/$codename
  mkdir -p "$root"
  tar -C "$root" -xf "$archive"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # A system thrown away after the run needs no fsync of every unpacked file.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/korrowan-check"
  cp "$deb" "$root/tmp/"
  echo "$name ($(cat "$root/etc/debian_version")):"

  in_root apt-get update -q >"$work/update.log" 2>&1 || { cat "$work/update.log"; check "apt-get update failed"; return; }
  if ! in_root apt-get install -y -q --no-install-recommends "/tmp/${deb##*/}" >"$work/install.log" 2>&1; then
    sed 's/^/  | /' "$work/install.log"; check "apt-get install of the package failed"; return
  fi
  echo "  apt-get install ./${deb##*/}: $(grep -cE '^Setting up ' "$work/install.log") packages set up"
  in_root dpkg-query -L korrowan >"$work/files"
  in_root dpkg --verify korrowan >"$work/verify" 2>&1 || true
  [ ! -s "$work/verify" ] || check "installed files differ from the package: $(cat "$work/verify")"

  in_root ldd /usr/lib/korrowan/Korrowan.app/korrowan >"$work/ldd" 2>&1 || true
  # The modules are loaded later, when first needed: what they link must be there too.
  for module in "$root"/usr/lib/korrowan/Korrowan.app/lib/modules/*.so; do
    in_root ldd "${module#"$root"}" >>"$work/ldd" 2>&1 || true
  done
  if grep -q 'not found' "$work/ldd"; then check "libraries missing: $(grep 'not found' "$work/ldd" | tr -s ' \t' ' ')"
  else echo "  libraries: all found"; fi

  mkdir -p "$root/tmp/check/tmp"
  in_root "${user_env[@]}" timeout 120 korrowan --selftest >"$work/selftest" 2>&1 || true
  echo "  self-test: $(tail -n 1 "$work/selftest")"
  grep -qE '^All [0-9]+ checks passed\.$' "$work/selftest" && ! grep -q 'bundle checks skipped' "$work/selftest" \
    || { sed 's/^/  | /' "$work/selftest"; check "the self-test did not pass"; }

  in_root "${user_env[@]}" DISPLAY="$display" GSK_RENDERER=cairo NO_AT_BRIDGE=1 VESK_SMOKE=1 \
    timeout 120 korrowan >"$work/smoke" 2>&1 || true
  grep -qxF '[native] smoke test passed' "$work/smoke" && echo "  smoke run: \"ready\" reached" \
    || { sed 's/^/  | /' "$work/smoke"; check "no \"ready\" in the smoke run"; }

  local entry=$root/usr/share/applications/com.zindle.Korrowan.desktop
  local exec_line
  exec_line=$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry" 2>/dev/null)
  if [ -n "$exec_line" ] && [ -x "$root$exec_line" ] && [ -f "$root/usr/share/icons/hicolor/scalable/apps/korrowan.svg" ] \
    && [ -f "$root/usr/share/icons/hicolor/48x48/apps/korrowan.png" ] \
    && [ -f "$root/usr/share/metainfo/com.zindle.Korrowan.metainfo.xml" ]; then
    echo "  desktop entry ($exec_line), icons and metainfo in place"
  else
    check "desktop entry, icons or metainfo missing"
  fi

  check_updates
  check_apparmor "$codename"
  check_removal
}

# "Check for Updates…" as the menu item asks for it (its action on the session
# bus), the alert read and answered through the accessibility tree, all inside
# the system's own D-Bus session.
check_updates() {
  if ! in_root apt-get install -y -q --no-install-recommends dbus libglib2.0-bin at-spi2-core python3-pyatspi \
    >"$work/tools.log" 2>&1; then
    sed 's/^/  | /' "$work/tools.log"; check "the accessibility tools did not install"; return
  fi
  cp tests/e2e/tools/alert.py "$root/tmp/alert.py"
  find "$root/usr/lib/korrowan" -printf '%p %s %T@\n' | sort >"$work/before"
  cat >"$root/tmp/drive.sh" <<'DRIVE'
korrowan >/tmp/check/shell.log 2>&1 &
shell=$!
for _ in $(seq 1 600); do grep -qxF '[game] ready' /tmp/check/shell.log && break; sleep 0.2; done
name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | grep -o "com\.zindle\.Korrowan\.h[0-9a-f]*" | head -n 1)
gdbus call --session --dest "$name" --object-path "/$(echo "$name" | tr . /)" \
  --method org.gtk.Actions.Activate checkForUpdates '[]' '{}' >/dev/null &
python3 /tmp/alert.py "$ALERT_TITLE" OK 60 >/tmp/check/alert.json 2>/tmp/check/alert.err
sleep 1
kill "$shell" 2>/dev/null
wait "$shell"
DRIVE
  in_root "${user_env[@]}" DISPLAY="$display" GSK_RENDERER=cairo ZINDLE_UPDATE_FEED="http://127.0.0.1:$feed_port/" \
    ALERT_TITLE="Korrowan $newer is available." timeout 180 dbus-run-session -- bash /tmp/drive.sh \
    >"$work/drive.log" 2>&1 || true
  local expected="You have version $version. The system's package manager installed this copy and installs the new version too."
  if python3 - "$root/tmp/check/alert.json" "Korrowan $newer is available." "$expected" <<'PY'
import json, sys
try:
    alert = json.load(open(sys.argv[1]))
except ValueError:
    sys.exit(1)
said = any(text.startswith(sys.argv[3]) for text in alert["texts"])
sys.exit(0 if alert["title"] == sys.argv[2] and said and alert["buttons"] == ["OK"] else 1)
PY
  then
    echo "  Check for Updates…: \"$expected\""
  else
    { echo "alert:"; cat "$root/tmp/check/alert.json" "$root/tmp/check/alert.err"; echo "shell:"; cat "$root/tmp/check/shell.log"
      cat "$work/drive.log"; } 2>/dev/null | sed 's/^/  | /'
    check "\"Check for Updates…\" did not say that the package manager installs the new version"
  fi
  find "$root/usr/lib/korrowan" -printf '%p %s %T@\n' | sort >"$work/after"
  cmp -s "$work/before" "$work/after" || check "the update check changed files: $(diff "$work/before" "$work/after" | head -n 5)"
  local staged
  staged=$(find "$root/tmp/check/tmp" "$root/usr/lib/korrowan" -maxdepth 1 \( -name 'korrowan-download-*' \
    -o -name 'zdupdate-*' -o -name '*.app.*' \) 2>/dev/null)
  [ -z "$staged" ] || check "the update check left update files: $staged"
  ! grep -q 'GET /korrowan-' "$work/feed.log" || check "the update was downloaded"
  grep -q 'GET /vesk.json' "$work/feed.log" || check "the feed was never asked for"
  : >"$work/feed.log"
}

# The profile is written only where the system's parser knows user-namespace rules.
check_apparmor() { # codename
  if ! in_root apt-get install -y -q --no-install-recommends apparmor >"$work/apparmor.log" 2>&1; then
    sed 's/^/  | /' "$work/apparmor.log"; check "AppArmor's parser did not install"; return
  fi
  in_root /var/lib/dpkg/info/korrowan.postinst configure >>"$work/apparmor.log" 2>&1 || check "postinst failed"
  if [ "$1" = bookworm ]; then
    [ ! -e "$root/etc/apparmor.d/korrowan" ] && echo "  AppArmor: no profile (this parser knows no user-namespace rules)" \
      || check "a profile was written for a parser without user-namespace rules"
  else
    grep -qF 'profile korrowan "/usr/lib/korrowan/Korrowan.app/korrowan"' "$root/etc/apparmor.d/korrowan" 2>/dev/null \
      && in_root apparmor_parser -Q -K /etc/apparmor.d/korrowan >/dev/null 2>&1 \
      && echo "  AppArmor: profile /etc/apparmor.d/korrowan written and accepted by the parser" \
      || check "no AppArmor profile that this parser accepts"
  fi
}

check_removal() {
  mkdir -p "$root/tmp/check/saves"
  printf '{"floor":3}' >"$root/tmp/check/saves/save.json"
  in_root apt-get remove -y -q korrowan >"$work/remove.log" 2>&1 || { sed 's/^/  | /' "$work/remove.log"; check "apt-get remove failed"; }
  in_root apt-get purge -y -q korrowan >>"$work/remove.log" 2>&1 || { sed 's/^/  | /' "$work/remove.log"; check "apt-get purge failed"; }
  local left=() path
  while IFS= read -r path; do
    [ "$path" != /. ] || continue
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    # A folder stays when another package has it too.
    if [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    left+=("$path")
  done <"$work/files"
  for path in /etc/apparmor.d/korrowan /var/lib/dpkg/info/korrowan.list; do
    [ ! -e "$root$path" ] || left+=("$path")
  done
  [ ${#left[@]} -eq 0 ] && echo "  apt-get remove and purge: nothing of the package left" \
    || check "left after purge: ${left[*]}"
  [ -f "$root/tmp/check/saves/save.json" ] && [ -f "$root/tmp/check/config/Korrowan/settings.ini" ] \
    && echo "  the player's save and settings stay" || check "the player's save or settings went with the package"
}

check_release bookworm "Debian 12" || check "no Debian 12 system"
check_release trixie "Debian 13" || check "no Debian 13 system"
if [ $failed -eq 0 ]; then echo "Debian 12 and 13: all package checks passed."; else echo "Debian package: some checks failed."; fi
exit $failed
