# The packages a released bundle needs at run time (the web engine, the
# toolkit and what the shell links besides; never the -dev ones), per
# distribution. Sourced by scripts/run.sh and scripts/check-debian13.sh.
runtime_debian12=(libwebkitgtk-6.0-4 libgtk-4-1 glib-networking libpulse-mainloop-glib0 libarchive13 libssl3
  libsdl2-2.0-0 bubblewrap xdg-dbus-proxy)
# Debian 13 and Ubuntu 24.04 and later (the 64-bit time_t names).
runtime_debian13=(libwebkitgtk-6.0-4 libgtk-4-1 glib-networking libpulse-mainloop-glib0 libarchive13t64 libssl3t64
  libsdl2-2.0-0 bubblewrap xdg-dbus-proxy)
runtime_fedora=(webkitgtk6.0 gtk4 glib-networking pulseaudio-libs-glib2 libarchive openssl-libs SDL2 bubblewrap
  xdg-dbus-proxy)
runtime_arch=(webkitgtk-6.0 gtk4 glib-networking libpulse libarchive openssl sdl2 bubblewrap xdg-dbus-proxy)

# What to install where, for a player who lacks a library.
runtime_packages_hint() {
  echo "Korrowan needs WebKitGTK 6.0 (2.50 or later) and GTK 4 with a few libraries. Install them with:"
  echo "  Debian 12:                  sudo apt install ${runtime_debian12[*]}"
  echo "  Debian 13, Ubuntu 24.04+:   sudo apt install ${runtime_debian13[*]}"
  echo "  Fedora:                     sudo dnf install ${runtime_fedora[*]}"
  echo "  Arch Linux:                 sudo pacman -S ${runtime_arch[*]}"
}
