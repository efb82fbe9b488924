#!/usr/bin/env bash
# Makes the portable release: one folder that runs the game on any x86-64
# Linux with glibc 2.36 or newer and an EGL driver, without the engine or the
# toolkit installed, packed as OUT_DIR/Korrowan-VERSION-linux-x86_64.tar.zst:
#
#   scripts/make-portable.sh [--sign SECRET_KEY PUBLIC_KEY] BUNDLE OUT_DIR
#
# prints the archive's path and leaves the folder as OUT_DIR/Korrowan
# (PORTABLE_ARCHIVE=0 makes only the folder, and prints its path). With
# --sign the bundle's manifest (scripts/bundle-manifest.sh) is written and
# signed with minisign first, as the release does, so the copy can fetch only
# what changed in its updates.
#
#   Korrowan/korrowan                      start here (hands over to the bundle's launcher)
#   Korrowan/Korrowan.app/                 an ordinary bundle: it updates itself
#     korrowan                             the launcher (platform/linux/portable, static)
#     korrowan-shell                       the shell
#     portable                             the marker that selects the portable update feed
#     runtime/lib/                         every library the shell, its modules, the engine's
#                                          helpers, the TLS module and the media plugins need
#                                          (glibc excepted), from Debian 12's own packages
#     runtime/packages, runtime/share/doc/ which package and version each file came from,
#                                          and those packages' copyright files
#
# The libraries are what `ldd` finds for the built bundle in a clean Debian 12
# system holding only the runtime packages (scripts/runtime-packages.sh and
# the media plugins), made once with mmdebstrap and kept in
# /var/cache/korrowan (VESK_PORTABLE_CACHE; VESK_DEBIAN_MIRROR the mirror):
# a library the shell starts to need joins by itself. The engine's helper
# programs and injected bundle are found from the working folder the launcher
# sets: the paths compiled into the engine are patched to an equal-length
# relative form, and the script stops when such a string is not found exactly once.
# Needs root (chroot) and, for the first run, the network.
set -euo pipefail
secret_key= public_key=
if [ "${1:-}" = --sign ]; then
  [ $# -eq 5 ] || { sed -n '2,33s/^# \{0,1\}//p' "$0" >&2; exit 2; }
  secret_key=$(realpath "$2")
  public_key=$(realpath "$3")
  shift 3
fi
[ $# -eq 2 ] || { sed -n '2,33s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
cache=${VESK_PORTABLE_CACHE:-/var/cache/korrowan}
mirror=${VESK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ -x "$bundle/korrowan" ] || { echo "make-portable.sh: no bundle at $bundle" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "make-portable.sh: needs root (chroot)" >&2; exit 2; }
version=$(head -n 1 "$bundle/version")
source "$here/scripts/runtime-packages.sh"

# The engine's sandbox tools stay the system's (the sandbox check runs them
# from /usr/bin as the engine does); media plugins and an audio output join.
packages=()
for package in "${runtime_debian12[@]}"; do
  case $package in bubblewrap | xdg-dbus-proxy) ;; *) packages+=("$package") ;; esac
done
packages+=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio)
# The engine's GL loader opens the GLES dispatcher by name, so no ldd finds it;
# a system with an EGL driver but without it still runs the game.
packages+=(libgles2)
# The media plugins the engine's sound and video need; the rest of the
# plugin packages would only add libraries.
plugins=(app audioconvert audioresample autodetect coreelements gio interleave playback pulseaudio
  typefindfunctions wavparse volume audiomixer audioparsers ogg vorbis opus matroska vpx isomp4 mpg123
  flac videoconvertscale videorate)

list=$(IFS=,; echo "${packages[*]}")
archive=$cache/bookworm-portable.tar
mkdir -p "$cache"
# Several makers at once (the end-to-end cases run side by side) make the system once.
exec 9>"$archive.lock"
flock 9
if [ ! -s "$archive" ] || [ "$(cat "$archive.packages" 2>/dev/null)" != "$list" ]; then
  echo "make-portable.sh: making a Debian 12 system with: $list" >&2
  rm -f "$archive" "$archive.packages"
  mmdebstrap --variant=minbase --format=tar --aptopt='APT::Install-Recommends "false"' --include="$list" \
    bookworm "$archive.new" "$mirror" >&2
  mv "$archive.new" "$archive"
  echo "$list" >"$archive.packages"
fi
work=$(mktemp -d /var/tmp/korrowan-portable-XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"
tar -C "$root" -xf "$archive"
flock -u 9
exec 9>&-
cp -a "$bundle" "$root/opt/Korrowan.app"
multiarch=usr/lib/x86_64-linux-gnu

# What the loader of that system finds for every program and module that runs.
objects=("/opt/Korrowan.app/korrowan")
while IFS= read -r object; do objects+=("/${object#"$root"/}"); done < <(
  find "$root/opt/Korrowan.app/lib" -name '*.so' -type f
  find "$root/$multiarch/webkitgtk-6.0" -type f ! -name MiniBrowser
  find "$root/$multiarch/gio/modules" "$root/$multiarch/gdk-pixbuf-2.0" "$root/$multiarch/gtk-4.0" -name '*.so' -type f
  for plugin in "${plugins[@]}"; do echo "$root/$multiarch/gstreamer-1.0/libgst$plugin.so"; done
  echo "$root/$multiarch/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner"
  echo "$root/$multiarch/glib-2.0/gio-launch-desktop"
  # Loaded by name when first needed, linked by nothing.
  echo "$root/$multiarch/libcrypto.so.3"
  echo "$root/$multiarch/libGLESv2.so.2")
for object in "${objects[@]}"; do
  [ -e "$root$object" ] || { echo "make-portable.sh: $object is not in the Debian 12 system" >&2; exit 1; }
done
printf '%s\n' "${objects[@]}" >"$work/objects"
chroot "$root" sh -c 'while read -r object; do echo "== $object"; ldd "$object" || echo "ldd-failed"; done' \
  <"$work/objects" >"$work/ldd" 2>&1
if grep -qE 'not found|ldd-failed' "$work/ldd"; then
  echo "make-portable.sh: the Debian 12 system lacks a library:" >&2
  grep -B 30 -E 'not found|ldd-failed' "$work/ldd" | grep -E '^==|not found|ldd-failed' >&2
  exit 1
fi

# The folder, its files, and where each came from.
dest=$work/Korrowan
app=$dest/Korrowan.app
mkdir -p "$dest"
cp -a "$bundle" "$app"
rm -f "$app/manifest" "$app/manifest.minisig"
mv "$app/korrowan" "$app/korrowan-shell"
printf 'A portable copy: it brings its own runtime and updates from the portable feed.\n' >"$app/portable"
gcc -std=c11 -D_GNU_SOURCE -O2 -static -s -I"$here" -o "$app/korrowan" "$here"/platform/linux/portable/*.c
# Static: it must start, and say why not, on a system whose C library is too old.
if objdump -p "$app/korrowan" | grep -q 'NEEDED'; then
  echo "make-portable.sh: the launcher links shared libraries: $(objdump -p "$app/korrowan" | grep NEEDED)" >&2
  exit 1
fi
cp "$app/korrowan" "$dest/korrowan"

python3 "$here/scripts/portable-runtime.py" "$root" "$work/ldd" "$app/runtime" "${plugins[@]}"

# Nothing in the folder may need a newer C library than the runtime says.
needed=$({ find "$app" -type f \( -name '*.so*' -o -perm -u+x \) -exec objdump -T {} + 2>/dev/null || true; } \
  | grep -o 'GLIBC_2\.[0-9]*' | sort -t. -k2,2n -u | tail -n 1)
[ -n "$needed" ] || { echo "make-portable.sh: no C library version found in the folder's programs" >&2; exit 1; }
echo "${needed#GLIBC_}" >"$app/runtime/glibc"
find "$dest" -type d -exec chmod 755 {} +
if [ -n "$secret_key" ]; then
  "$here/scripts/bundle-manifest.sh" "$app" >"$work/manifest"
  mv "$work/manifest" "$app/manifest"
  minisign -S -s "$secret_key" -m "$app/manifest" -x "$app/manifest.minisig" -t "Korrowan $version portable" >&2
  minisign -V -p "$public_key" -m "$app/manifest" -x "$app/manifest.minisig" >&2
fi

# The folder itself, for the release to sign and publish as updates.
rm -rf "$out/Korrowan"
if [ "${PORTABLE_ARCHIVE:-1}" = 0 ]; then
  # Tests run the folder and need no archive of it.
  mv "$dest" "$out/Korrowan"
  echo "$out/Korrowan"
  exit 0
fi
name=Korrowan-$version-linux-x86_64.tar.zst
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner -cf - Korrowan | zstd -q -19 -T4 -o "$out/$name.new"
mv -f "$out/$name.new" "$out/$name"
mv "$dest" "$out/Korrowan"
echo "$out/$name"
