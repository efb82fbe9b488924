#!/usr/bin/env bash
# Installs what is missing, builds Korrowan and starts it on the bundled game.
# Without a display it runs under a virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target korrowan game_resources

app=build/Korrowan.app/korrowan
# A library the system lacks would only show as the loader's one-line error.
source scripts/runtime-packages.sh
if missing=$(ldd "$app" 2>/dev/null | grep 'not found'); then
  echo "Korrowan cannot start: these libraries are missing:" >&2
  sed 's/^[[:space:]]*/  /' <<<"$missing" >&2
  runtime_packages_hint >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

echo "No display found: running Korrowan under a virtual display (Xvfb). Press Ctrl+C to stop."
export GSK_RENDERER=${GSK_RENDERER:-cairo}
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  bash -c 'openbox --sm-disable >/dev/null 2>&1 & exec "$@"' _ "$app" "$@"
