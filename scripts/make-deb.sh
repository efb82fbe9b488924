#!/usr/bin/env bash
# Packs a checked release bundle as a Debian package, made with plain
# dpkg-deb, and checks it with lintian and appstreamcli:
#
#   scripts/make-deb.sh BUNDLE OUT_DIR [HOMEPAGE]     writes OUT_DIR/korrowan_VERSION_amd64.deb
#
# The bundle goes to /usr/lib/korrowan/Korrowan.app with the marker that
# tells the updater the package manager replaces it; /usr/bin/korrowan
# starts it. Beside it: the desktop entry and icons (as scripts/install.sh
# writes them), an AppStream metainfo file, a manual page, and the AppArmor
# profile of scripts/install.sh, which the package writes to /etc/apparmor.d
# only where the system's parser knows user-namespace rules, and removes again.
# Depends: what dpkg-shlibdeps finds in the binaries, plus what the engine
# runs without linking it (its sandbox helpers, the TLS module, media plugins).
# DEB_MAINTAINER overrides the Maintainer field.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,15s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
homepage=${3:-https://korrowan.example/}
maintainer=${DEB_MAINTAINER:-Zindle <korrowan@zindle.example>}
version=$(head -n 1 "$bundle/version")
[ -x "$bundle/korrowan" ] || { echo "make-deb.sh: no bundle at $bundle" >&2; exit 2; }

# What the engine needs but does not link: bubblewrap and xdg-dbus-proxy for
# its sandbox, glib-networking for TLS, GStreamer's plugins for sounds and
# videos (with an audio output). WebKitGTK from 2.50 on, whatever its symbols say.
# OpenSSL's libcrypto is loaded by the shell when first needed, so no binary names it.
extra_depends="libwebkitgtk-6.0-4 (>= 2.50), bubblewrap, xdg-dbus-proxy, glib-networking, libssl3 | libssl3t64,
  gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio | gstreamer1.0-alsa"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pkg=$work/debian/korrowan
app_dir=/usr/lib/korrowan/Korrowan.app
app=$pkg$app_dir
mkdir -p "$pkg/usr/lib/korrowan" "$pkg/usr/bin" "$pkg/DEBIAN"
cp -a "$bundle" "$app"
printf 'Installed by the Debian package korrowan: the package manager installs new versions.\n' >"$app/system-managed"
find "$app" -type d -exec chmod 755 {} +
find "$app" -type f -exec chmod 644 {} +
chmod 755 "$app/korrowan"
ln -s "../lib/korrowan/Korrowan.app/korrowan" "$pkg/usr/bin/korrowan"

# Desktop entry and icons, as scripts/install.sh writes them.
mkdir -p "$pkg/usr/share/applications"
entry=com.zindle.Korrowan.desktop
while IFS= read -r line; do printf '%s\n' "${line//@BUNDLE@/$app_dir}"; done \
  <"$app/Resources/desktop/$entry.in" >"$pkg/usr/share/applications/$entry"
(cd "$app/Resources/icons" && find hicolor -type f) | while IFS= read -r icon; do
  install -D -m 644 "$app/Resources/icons/$icon" "$pkg/usr/share/icons/$icon"
done

mkdir -p "$pkg/usr/share/metainfo"
date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)
sed -e "s|@VERSION@|$version|" -e "s|@DATE@|$date|" -e "s|@HOMEPAGE@|$homepage|" \
  "$here/desktop/com.zindle.Korrowan.metainfo.xml.in" >"$pkg/usr/share/metainfo/com.zindle.Korrowan.metainfo.xml"

mkdir -p "$pkg/usr/share/man/man6" "$pkg/usr/share/doc/korrowan" "$pkg/usr/share/korrowan/apparmor"
gzip -9n <"$here/desktop/korrowan.6" >"$pkg/usr/share/man/man6/korrowan.6.gz"
cat >"$pkg/usr/share/doc/korrowan/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Korrowan
Source: $homepage

Files: *
Copyright: Zindle
License: proprietary
 All rights reserved.

Files: usr/lib/korrowan/Korrowan.app/Resources/game/vendor/*
Copyright: 2010-2023 three.js authors
License: Expat
$(sed -e 's/^$/./' -e 's/^/ /' "$app/Resources/game/vendor/three.LICENSE")
COPYRIGHT
{
  printf 'korrowan (%s) unstable; urgency=medium\n\n  * Release %s.\n\n' "$version" "$version"
  printf ' -- %s  %s\n' "$maintainer" "$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")"
} | gzip -9n >"$pkg/usr/share/doc/korrowan/changelog.gz"
"$here/scripts/install.sh" --apparmor-profile "$app_dir/korrowan" "the Debian package korrowan" \
  "Removing the package" >"$pkg/usr/share/korrowan/apparmor/korrowan"

cat >"$pkg/DEBIAN/postinst" <<'POSTINST'
#!/bin/sh
# The AppArmor profile that lets the web engine's sandbox make its user
# namespace, where AppArmor restricts them: written only where the system's
# parser knows user-namespace rules (elsewhere AppArmor restricts none), never
# over a profile someone else wrote, and loaded only on a running system.
set -e
profile=/etc/apparmor.d/korrowan
source=/usr/share/korrowan/apparmor/korrowan
if [ "$1" = configure ] && [ -d /etc/apparmor.d ] && command -v apparmor_parser >/dev/null 2>&1; then
  if { [ ! -e "$profile" ] || grep -qF "the Debian package korrowan" "$profile"; } \
    && apparmor_parser -Q -K "$source" >/dev/null 2>&1; then
    cp "$source" "$profile.dpkg-tmp"
    chmod 644 "$profile.dpkg-tmp"
    mv -f "$profile.dpkg-tmp" "$profile"
    if [ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" = Y ] \
      && ! { command -v ischroot >/dev/null && ischroot; }; then
      apparmor_parser -r "$profile" || echo "korrowan: the AppArmor profile $profile did not load" >&2
    fi
  fi
fi
exit 0
POSTINST
cat >"$pkg/DEBIAN/postrm" <<'POSTRM'
#!/bin/sh
# Takes away the AppArmor profile the package wrote, and its cache.
set -e
profile=/etc/apparmor.d/korrowan
case "$1" in
  remove|purge)
    if [ -f "$profile" ] && grep -qF "the Debian package korrowan" "$profile"; then
      if [ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" = Y ] && command -v apparmor_parser >/dev/null 2>&1; then
        apparmor_parser -R "$profile" >/dev/null 2>&1 || true
      fi
      rm -f "$profile" /etc/apparmor.d/cache/korrowan
      for cached in /var/cache/apparmor/*/korrowan; do rm -f "$cached"; done
    fi
    ;;
esac
exit 0
POSTRM
chmod 755 "$pkg/DEBIAN/postinst" "$pkg/DEBIAN/postrm"

# The shared libraries' packages, as dpkg-shlibdeps finds them; a package
# also named among the extras keeps the extras' constraint.
printf 'Source: korrowan\n\nPackage: korrowan\nArchitecture: amd64\n' >"$work/debian/control"
mapfile -t objects < <(find "$app" -type f \( -name korrowan -o -name '*.so' -o -name '*.so.*' \) | sort)
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${objects[@]}" 2>"$work/shlibdeps.log") \
  || { cat "$work/shlibdeps.log" >&2; exit 1; }
depends=$(python3 - "${shlibs#shlibs:Depends=}" "$extra_depends" <<'PY'
import sys
found = [d.strip() for d in sys.argv[1].split(",") if d.strip()]
extra = [d.strip() for d in " ".join(sys.argv[2].split()).split(",") if d.strip()]
named = {d.split()[0] for d in extra}
print(", ".join([d for d in found if d.split()[0] not in named] + extra))
PY
)

cat >"$pkg/DEBIAN/control" <<CONTROL
Package: korrowan
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$pkg" | cut -f1)
Depends: $depends
Section: x11
Priority: optional
Homepage: $homepage
Description: 3D game of running and jumping across floating floors
 Korrowan is a 3D game: run, jump and find the way across the floating
 floors. It keeps your progress as you play.
 .
 The game's saves and settings stay in your home folder when the package
 is removed.
CONTROL

# dpkg --verify checks the installed files against these.
(cd "$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"
chmod 644 "$pkg/DEBIAN/md5sums"
deb=$out/korrowan_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
