#!/usr/bin/env bash
# Installs the built Korrowan.app for the current user, with its desktop entry
# and icon, so that the game appears in the desktop's application list.
# Run as root it also installs an AppArmor profile that lets the installed
# executable make the user namespace the web engine's sandbox needs, where
# AppArmor restricts them (Ubuntu 23.10 and later); --uninstall removes it.
#
#   scripts/install.sh [--prefix DIR] [--bundle PATH]   install (or update)
#   scripts/install.sh [--prefix DIR] --uninstall       remove what install put there
#   scripts/install.sh --apparmor-profile EXECUTABLE WRITER REMOVER
#                                     print that profile (for the Debian package)
# DIR defaults to $XDG_DATA_HOME, else ~/.local/share; as root, for every
# user of the system, to /usr/local/share. The bundle goes to
# DIR/Korrowan.app, the entry to DIR/applications and the icons to
# DIR/icons/hicolor. PATH defaults to build/Korrowan.app of this repository.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
prefix=$data_home
[ "$(id -u)" -ne 0 ] || prefix=/usr/local/share
bundle=$here/build/Korrowan.app
uninstall=0

# The profile that lets EXECUTABLE make user namespaces; WRITER and REMOVER
# name what wrote it and what takes it away again.
profile_text() { # executable writer remover
  cat <<PROFILE
# Written by $2: lets the installed shell make the
# user namespace the web engine's sandbox (bubblewrap) needs, where AppArmor
# restricts them. $3 removes it.
abi <abi/4.0>,
include <tunables/global>

profile korrowan "$1" flags=(unconfined) {
  userns,

  # Site-specific additions and overrides.
  include if exists <local/korrowan>
}
PROFILE
}

while [ $# -gt 0 ]; do
  case $1 in
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    --bundle) bundle=${2:?--bundle needs a path}; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    --apparmor-profile) profile_text "${2:?--apparmor-profile needs the executable}" "${3:?and what writes it}" \
      "${4:?and what removes it}"; exit 0 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ $uninstall -eq 1 ] && [ ! -d "$prefix" ] && { echo "Nothing installed in $prefix"; exit 0; }
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

entry_name=com.zindle.Korrowan.desktop
icon_sizes=(16 24 32 48 64 128 256 512)
target=$prefix/Korrowan.app
entry=$prefix/applications/$entry_name
icons=$prefix/icons/hicolor
icon_files=("$icons/scalable/apps/korrowan.svg")
for s in "${icon_sizes[@]}"; do icon_files+=("$icons/${s}x$s/apps/korrowan.png"); done

# The AppArmor profile of a system-wide install. VESK_APPARMOR_DIR and
# VESK_APPARMOR_PARSER point elsewhere for tests.
apparmor_dir=${VESK_APPARMOR_DIR:-/etc/apparmor.d}
apparmor_parser=${VESK_APPARMOR_PARSER:-apparmor_parser}
profile=$apparmor_dir/korrowan


apparmor_running() { [ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" = Y ]; }

# Writes the profile for the installed executable, checked by the system's
# own parser first; an AppArmor without user-namespace rules restricts none.
install_profile() {
  local executable=$target/korrowan text
  if [ ! -d "$apparmor_dir" ] || ! command -v "$apparmor_parser" >/dev/null; then
    echo "No AppArmor here: the web engine's sandbox needs no profile."
    return 0
  fi
  # A profile names its executable as a pattern: keep to characters that
  # match only themselves.
  local literal='^[-A-Za-z0-9._/+ ]+$'
  if [[ ! $executable =~ $literal ]]; then
    echo "install.sh: no AppArmor profile for $executable (characters AppArmor reads as a pattern);" \
      "the web engine's sandbox may be off where AppArmor restricts user namespaces" >&2
    return 0
  fi
  text=$(profile_text "$executable" "Korrowan's scripts/install.sh" "scripts/install.sh --uninstall")
  local tmp
  tmp=$(mktemp "$apparmor_dir/.korrowan.XXXXXX")
  printf '%s\n' "$text" >"$tmp"
  chmod 644 "$tmp"
  if ! "$apparmor_parser" -Q -K "$tmp" >/dev/null 2>&1; then
    rm -f -- "$tmp"
    echo "This system's AppArmor has no user-namespace rules, so it restricts none: no profile needed."
    return 0
  fi
  mv -- "$tmp" "$profile"
  if apparmor_running; then "$apparmor_parser" -r "$profile" || echo "install.sh: the AppArmor profile $profile did not load" >&2; fi
  echo "AppArmor profile: $profile"
}

# Only the profile this prefix installed: another prefix's stays.
remove_profile() {
  [ -f "$profile" ] || return 0
  grep -qF "profile korrowan \"$target/korrowan\" " "$profile" || return 0
  if apparmor_running; then "$apparmor_parser" -R "$profile" >/dev/null 2>&1 || true; fi
  rm -f -- "$profile"
}

# Removes the folders on the way from $1 up to the prefix that are left empty.
prune() {
  local dir=$1
  while [ "$dir" != "$prefix" ] && [ "${dir#"$prefix"/}" != "$dir" ]; do
    rmdir "$dir" 2>/dev/null || break
    dir=$(dirname "$dir")
  done
}

remove_installed() {
  rm -rf -- "$target"
  rm -f -- "$entry" "${icon_files[@]}"
  prune "$prefix/applications"
  for f in "${icon_files[@]}"; do prune "$(dirname "$f")"; done
}

refresh_desktop() {
  # Only caches that already exist: creating one would leave a file behind.
  if [ -f "$icons/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t "$icons" || true
  fi
  if [ -f "$prefix/applications/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$prefix/applications" || true
  fi
}

if [ $uninstall -eq 1 ]; then
  remove_installed
  [ "$(id -u)" -ne 0 ] || remove_profile
  refresh_desktop
  echo "Removed Korrowan from $prefix"
  exit 0
fi

if [ ! -x "$bundle/korrowan" ]; then
  echo "install.sh: no built bundle at $bundle (build first, e.g. scripts/run.sh)" >&2
  exit 1
fi
bundle=$(cd "$bundle" && pwd)
if [ "$bundle" = "$target" ]; then
  echo "install.sh: $bundle is already the installed bundle" >&2
  exit 1
fi

# Copy beside the target, then swap, so an update never leaves half a bundle.
staging=$(mktemp -d "$prefix/.Korrowan.app.XXXXXX")
trap 'rm -rf -- "$staging"' EXIT
cp -a "$bundle/." "$staging/"
chmod 755 "$staging"
rm -rf -- "$target"
mv -- "$staging" "$target"
trap - EXIT

for f in "${icon_files[@]}"; do
  install -D -m 644 "$target/Resources/icons/hicolor/${f#"$icons"/}" "$f"
done

# One argument in the desktop entry's Exec quoting: in double quotes with
# " ` $ \ backslash-escaped, every % doubled, and then the backslashes of the
# key file's string escaped.
exec_argument() {
  local text=$1
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  text=${text//\`/\\\`}
  text=${text//\$/\\\$}
  text=${text//%/%%}
  text=${text//\\/\\\\}
  printf '"%s"' "$text"
}
# The entry runs the bundle's executable. Where the file system cannot trade
# two folders in one step, an update that was stopped between two of its
# renames leaves nothing at the bundle's path for a moment; the entry then
# starts the copy that update kept in its own folder beside the bundle (this
# user's, never a link), which puts the previous version back.
launch='b=$1; shift; [ -e "$b/korrowan" ] || for c in "${b%/*}/.${b##*/}".update-*/previous/korrowan; do '
launch+='[ -O "${c%/*/*}" ] && [ ! -h "${c%/*/*}" ] && [ ! -h "${c%/*}" ] && [ -O "$c" ] && exec "$c" "$@"; done; '
launch+='exec "$b/korrowan" "$@"'
exec_line="Exec=sh -c $(exec_argument "$launch") korrowan $(exec_argument "$target")"
mkdir -p "$prefix/applications"
tmp_entry=$(mktemp "$prefix/applications/.$entry_name.XXXXXX")
while IFS= read -r line; do
  case $line in
    Exec=*) printf '%s\n' "$exec_line" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$target/Resources/desktop/$entry_name.in" > "$tmp_entry"
chmod 644 "$tmp_entry"
mv -- "$tmp_entry" "$entry"

refresh_desktop
echo "Installed Korrowan in $target"
echo "Desktop entry: $entry"
if [ "$(id -u)" -eq 0 ]; then
  install_profile
else
  echo "Note: where AppArmor restricts user namespaces (Ubuntu 23.10 and later) the game runs without the web engine's sandbox, because only an install as root can add the AppArmor profile that allows it."
fi
