#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
set -euo pipefail

packages=(
  # build
  cmake g++ clang libclang-rt-14-dev pkg-config make
  libgtk-4-dev libwebkitgtk-6.0-dev glib-networking libssl-dev libpulse-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  # update archives
  libarchive-dev
  # game controllers (SDL's game-controller layer, in the pad module)
  libsdl2-dev
  # differential updates: the release's files, each gzip-compressed where that saves bytes
  zlib1g-dev
  # pointer capture: raw motion, warping and cursor hiding on X11
  libx11-dev libxi-dev libxfixes-dev
  # pointer capture on Wayland: pointer lock and relative motion, code generated
  # at build time from the protocol descriptions
  libwayland-dev libwayland-bin wayland-protocols
  # running under a virtual display, and the end-to-end tests
  xvfb xauth openbox xdotool dbus dbus-bin x11-utils x11-apps imagemagick
  pulseaudio minisign
  # benchmarks
  nginx-light
  # icon drawing at build time; reading dialogs through the accessibility bus in tests
  librsvg2-bin at-spi2-core python3-pyatspi
  # end-to-end save and serving cases: prlimit, pgrep and a JSON check
  util-linux procps python3
)
# End-to-end cases that look for the engine's processes among the shell's descendants (pgrep).
packages+=(procps)
# The loopback file server case: probes with curl, listening sockets with ss,
# and a WAV played by the engine's media player.
packages+=(curl iproute2 gstreamer1.0-plugins-good)
# The Wayland cases: a headless wlroots compositor (sway, with swaymsg) run as an
# unprivileged user through setpriv (util-linux), with XWayland for the X11
# clients' case and xhost to let the root-run shell in.
packages+=(sway xwayland x11-xserver-utils)
# The drop case: a small GTK program, run by the system's Python, offers the dragged file.
packages+=(python3-gi gir1.2-gtk-4.0)
# The media elements case: its test video and sound are made with gst-launch
# (VP8/WebM from plugins-good, Vorbis/Ogg and test sources from plugins-base).
packages+=(gstreamer1.0-tools gstreamer1.0-plugins-base)
# The update swap's test watches its flushes and its exchange with strace; the
# remount case puts the bundle on a loop-mounted file system of its own.
packages+=(strace mount e2fsprogs)

# The engine's sandbox, which the shell checks at start; the release script's
# check of the libraries it links (readelf); the AppArmor profile of a
# system-wide install, parsed in its test; a Debian 13 root for
# scripts/check-debian13.sh.
packages+=(bubblewrap xdg-dbus-proxy binutils apparmor mmdebstrap)
# The release's Debian package: dpkg-shlibdeps for its Depends, lintian and
# appstreamcli to check it.
packages+=(dpkg-dev lintian appstream)
# The portable folder: its launcher linked static (libc6-dev's libc.a), the
# archive packed with zstd; its check signs a test feed's certificate with openssl.
packages+=(libc6-dev zstd openssl)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The machine may carry its own Node.js with npm; only add Debian's when there is none.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
