#!/usr/bin/env bash
# Does the portable folder run where the engine is not installed? Minimal
# systems made with mmdebstrap (once; kept as tar archives in
# /var/cache/korrowan, or VESK_PORTABLE_CACHE), unpacked fresh for every run
# and entered with chroot in a private mount namespace:
#   - Debian 12 and 13 with only Xvfb, D-Bus, CA certificates and Mesa's EGL
#     driver (no GTK, WebKitGTK, GStreamer, GLib, fontconfig or fonts):
#     `korrowan --selftest` passes every check, a smoke run reaches "ready"
#     with "[game] webgl view", and the running copy (shell and web process)
#     maps no bundled library whose system copy is at least as new;
#   - a web link the page opens starts the desktop's browser (a stand-in that
#     records its environment) with none of the launcher's folders;
#   - the same with the EGL driver hidden: one line saying what to install,
#     never the engine's own abort;
#   - an update of the portable copy from its own feed over HTTPS, the test
#     CA where that system keeps it (Debian 13: Debian's place; Debian 12:
#     Fedora's, with Debian's file gone): only the changed files are fetched,
#     the copy restarts as the new version from the new folder;
#   - Debian 11 (glibc 2.31): the one line saying which glibc it needs.
# Needs root and, for the first run, the network (about 250 MB).
# Not part of scripts/test.sh; scripts/release.sh runs it on the release's folder.
#   scripts/check-portable.sh [FOLDER]   (default: a folder made from build/Korrowan.app)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
cache=${VESK_PORTABLE_CACHE:-/var/cache/korrowan}
mirror=${VESK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "check-portable.sh: needs root (chroot and mounts)" >&2; exit 2; }
scripts/deps.sh

work=$(mktemp -d /var/tmp/korrowan-portable-check-XXXXXX)
feed_pid=
finish() {
  [ -z "$feed_pid" ] || kill "$feed_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
if [ $# -ge 1 ]; then
  folder=$(realpath "$1")
else
  PORTABLE_ARCHIVE=0 scripts/make-portable.sh build/Korrowan.app "$work/made" >/dev/null
  folder=$work/made/Korrowan
fi
[ -x "$folder/korrowan" ] && [ -f "$folder/Korrowan.app/portable" ] \
  || { echo "check-portable.sh: no portable folder at $folder" >&2; exit 2; }
version=$(head -n 1 "$folder/Korrowan.app/version")
major=${version%%.*}
minor=$(echo "$version" | cut -d. -f2)
next=$major.$((minor + 1)).0
echo "Portable folder: $folder (Korrowan $version)"

failed=0
check() { echo "  FAIL: $*"; failed=1; }

# A system made once with these packages, remade when the list changes.
system_archive() { # codename packages(comma-separated, may be empty)
  local archive=$cache/$1-portable-check.tar
  mkdir -p "$cache"
  exec 8>"$archive.lock"
  flock 8
  if [ ! -s "$archive" ] || [ "$(cat "$archive.packages" 2>/dev/null)" != "$2" ]; then
    echo "Making a minimal $1 system${2:+ with $2}" >&2
    rm -f "$archive" "$archive.packages"
    mmdebstrap --variant=minbase --format=tar --aptopt='APT::Install-Recommends "false"' \
      ${2:+--include="$2"} "$1" "$archive.new" "$mirror" >"$work/mmdebstrap.log" 2>&1 \
      || { cat "$work/mmdebstrap.log" >&2; return 1; }
    mv "$archive.new" "$archive"
    echo "$2" >"$archive.packages"
  fi
  exec 8>&-
  echo "$archive"
}

# Runs a command in the system at $root, with /proc, /dev and /sys bound in;
# HIDE names a folder of the system shown empty.
in_root() {
  unshare -m --propagation private sh -c '
    root=$1 hide=$2; shift 2
    mount --bind /proc "$root/proc" && mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" \
      && { [ -z "$hide" ] || mount -t tmpfs none "$root$hide"; } && exec chroot "$root" "$@"' sh "$root" "${HIDE:-}" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}
user_env=(HOME=/tmp/check/home TMPDIR=/tmp/check/tmp VESK_SAVE_DIR=/tmp/check/saves XDG_CONFIG_HOME=/tmp/check/config
  XDG_DATA_HOME=/tmp/check/data XDG_CACHE_HOME=/tmp/check/cache)

# A session inside the system: its own Xvfb and D-Bus, then DRIVER (a script
# run with OUT naming the shell's output file and KORROWAN its program).
session_script() {
  cat >"$root/opt/session.sh" <<'SESSION'
mkdir -p /tmp/check/home /tmp/check/tmp
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>/tmp/check/display 2>/tmp/check/xvfb.log &
xvfb=$!
for _ in $(seq 1 100); do grep -q '^[0-9]' /tmp/check/display 2>/dev/null && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 /tmp/check/display) GSK_RENDERER=cairo NO_AT_BRIDGE=1 KORROWAN=/opt/Korrowan/korrowan
dbus-run-session -- bash "$1"
status=$?
kill "$xvfb" 2>/dev/null
exit $status
SESSION
}

fresh_root() { # archive name
  root=$work/$2
  rm -rf "$root"
  mkdir -p "$root"
  tar -C "$root" -xf "$1"
  cp -a "$folder" "$root/opt/Korrowan"
  session_script
}

# Every mapped file of the bundled runtime whose system copy is at least as
# new, by the Debian package versions of the two.
check_maps() { # maps-file
  python3 - "$root" "$1" <<'PY'
import os, re, subprocess, sys
root, maps = sys.argv[1], sys.argv[2]
runtime = "/opt/Korrowan/Korrowan.app/runtime/lib/"
bundled = {}
for line in open(os.path.join(root, "opt/Korrowan/Korrowan.app/runtime/packages")):
    if not line.startswith("#"):
        path, package, version = line.rstrip("\n").split("\t")
        bundled[path] = (package, version)
owner = {}
info = os.path.join(root, "var/lib/dpkg/info")
for name in os.listdir(info):
    if name.endswith(".list"):
        for entry in open(os.path.join(info, name), errors="replace"):
            owner[entry.rstrip("\n")] = name[:-5].split(":")[0]
versions = {}
for stanza in open(os.path.join(root, "var/lib/dpkg/status")).read().split("\n\n"):
    fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", stanza, re.M))
    if "Package" in fields:
        versions[fields["Package"]] = fields.get("Version", "")
mapped = sorted({line.split()[-1] for line in open(maps) if runtime in line})
older = []
for path in mapped:
    soname = path[len(runtime):]
    if "/" in soname or ("lib/" + soname) not in bundled:
        continue
    package, version = bundled["lib/" + soname]
    for folder in ("/usr/lib/x86_64-linux-gnu/", "/lib/x86_64-linux-gnu/"):
        host = owner.get(folder + soname)
        if host is None:
            continue
        if subprocess.run(["dpkg", "--compare-versions", versions[host], "ge", version]).returncode == 0:
            older.append("%s (bundled %s %s, system %s %s)" % (soname, package, version, host, versions[host]))
        break
print("%d bundled libraries mapped" % len(mapped))
for entry in older:
    print("OLDER " + entry)
PY
}

check_system() { # codename name ca-place
  local codename=$1 name=$2 ca_place=$3 archive
  archive=$(system_archive "$codename" xvfb,xauth,dbus,ca-certificates,libegl1,libegl-mesa0,libgl1-mesa-dri) \
    || { check "no $name system"; return; }
  fresh_root "$archive" "$codename"
  echo "$name ($(cat "$root/etc/debian_version")), with Mesa's EGL driver:"

  in_root "${user_env[@]}" bash -c 'mkdir -p /tmp/check/home /tmp/check/tmp && timeout 120 /opt/Korrowan/korrowan --selftest' \
    >"$work/selftest" 2>&1 || true
  echo "  self-test: $(tail -n 1 "$work/selftest")"
  grep -qxF "All 50 checks passed." "$work/selftest" || { sed 's/^/  | /' "$work/selftest"; check "the self-test did not pass"; }

  cat >"$root/opt/smoke.sh" <<'DRIVER'
VESK_SMOKE=1 timeout 120 "$KORROWAN" >/tmp/check/smoke.log 2>&1
echo "status $?" >>/tmp/check/smoke.log
DRIVER
  in_root "${user_env[@]}" ZINDLE_UPDATE_FEED=http://127.0.0.1:9/ bash /opt/session.sh /opt/smoke.sh >/dev/null 2>&1 || true
  local smoke=$root/tmp/check/smoke.log
  if grep -qxF '[native] smoke test passed' "$smoke" && grep -qxF '[game] webgl view' "$smoke"; then
    echo "  smoke run: \"ready\" reached, \"[game] webgl view\""
  else
    sed 's/^/  | /' "$smoke"; check "no \"ready\" with a WebGL view in the smoke run"
  fi

  # A running copy: which of the bundled libraries its shell and web process
  # use; its page opens a web link in the desktop's browser, a stand-in.
  cp -r tests/e2e/fixtures/portable "$root/opt/game"
  mkdir -p "$root/tmp/check/data/applications" "$root/tmp/check/config"
  printf '#!/bin/sh\nenv >/tmp/check/browser.env\n' >"$root/opt/browser.sh"
  chmod +x "$root/opt/browser.sh"
  printf '[Desktop Entry]\nType=Application\nName=Browser\nExec=/opt/browser.sh %%u\nMimeType=x-scheme-handler/https;\n' \
    >"$root/tmp/check/data/applications/browser.desktop"
  printf '[Default Applications]\nx-scheme-handler/https=browser.desktop\n' >"$root/tmp/check/config/mimeapps.list"
  cat >"$root/opt/maps.sh" <<'DRIVER'
VESK_GAME_DIR=/opt/game "$KORROWAN" >/tmp/check/run.log 2>&1 &
for _ in $(seq 1 900); do grep -qxF '[game] ready' /tmp/check/run.log && break; sleep 0.1; done
for _ in $(seq 1 100); do [ -s /tmp/check/browser.env ] && break; sleep 0.1; done
sleep 1
for exe in /proc/[0-9]*/exe; do
  case $(readlink "$exe" 2>/dev/null) in /opt/Korrowan/*) cat "${exe%/exe}/maps" ;; esac
done >/tmp/check/maps 2>/dev/null
kill %1; wait
DRIVER
  in_root "${user_env[@]}" ZINDLE_UPDATE_FEED=http://127.0.0.1:9/ bash /opt/session.sh /opt/maps.sh >/dev/null 2>&1 || true
  check_maps "$root/tmp/check/maps" >"$work/maps"
  if grep -q '^OLDER ' "$work/maps" || ! grep -qxF '[game] ready' "$root/tmp/check/run.log"; then
    sed 's/^/  | /' "$work/maps"; check "the running copy maps bundled libraries the system has in a version as new"
  else
    echo "  running copy: $(head -n 1 "$work/maps"), none older than the system's"
  fi
  local browser=$root/tmp/check/browser.env
  if [ ! -s "$browser" ]; then
    sed 's/^/  | /' "$root/tmp/check/run.log"; check "the page's web link started no browser"
  elif grep -vE '^(OLD)?PWD=' "$browser" | grep -qE '^VESK_PORTABLE|^(LD_LIBRARY_PATH|GIO_MODULE_DIR|GIO_EXTRA_MODULES|GIO_LAUNCH_DESKTOP|GTK_PATH|FONTCONFIG_FILE|GST_[A-Z_0-9]*|GDK_PIXBUF_[A-Z_]*|GSETTINGS_SCHEMA_DIR|SSL_CERT_FILE)=|Korrowan\.app/runtime'; then
    sed 's/^/  | /' "$browser"; check "the browser got the portable copy's environment"
  else
    echo "  web link: the browser started with the player's own environment"
  fi

  # No EGL driver: the vendor list of the system's EGL dispatcher shown empty.
  HIDE=/usr/share/glvnd/egl_vendor.d in_root "${user_env[@]}" bash /opt/session.sh /opt/smoke.sh >/dev/null 2>&1 || true
  local lines
  lines=$(grep -c 'the system has no EGL graphics driver' "$smoke" || true)
  if [ "$lines" = 1 ] && grep -qxF 'status 1' "$smoke" && ! grep -q 'Could not create default EGL display' "$smoke"; then
    echo "  without an EGL driver: $(grep -o 'the system has no EGL graphics driver.*' "$smoke" | cut -c1-80)…"
  else
    sed 's/^/  | /' "$smoke"; check "without an EGL driver the shell did not say so in one line"
  fi

  check_update "$ca_place"
}

# The test CA, the feed server's certificate for 127.0.0.1, and the keys the copy trusts.
make_credentials() {
  mkdir -p "$work/tls" "$work/keys"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korrowan test CA" \
    -keyout "$work/tls/ca.key" -out "$work/tls/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/tls/server.key" \
    -out "$work/tls/server.csr" >/dev/null 2>&1
  printf 'subjectAltName=IP:127.0.0.1\n' >"$work/tls/san"
  openssl x509 -req -in "$work/tls/server.csr" -CA "$work/tls/ca.pem" -CAkey "$work/tls/ca.key" \
    -CAcreateserial -days 2 -extfile "$work/tls/san" -out "$work/tls/server.pem" >/dev/null 2>&1
  minisign -G -W -p "$work/keys/test.pub" -s "$work/keys/test.key" >/dev/null
}

sign() { # app
  rm -f "$1/manifest" "$1/manifest.minisig"
  scripts/bundle-manifest.sh "$1" >"$work/manifest.tmp"
  mv "$work/manifest.tmp" "$1/manifest"
  minisign -S -s "$work/keys/test.key" -m "$1/manifest" -x "$1/manifest.minisig" -t test >/dev/null </dev/null
}

# The next release of the copy in $root, published file by file over HTTPS:
# its version, a game file and one library changed (an engine fix).
publish_next() {
  local app=$root/opt/Korrowan/Korrowan.app release=$work/release/Korrowan.app
  cp "$work/keys/test.pub" "$app/update-key.pub"
  sign "$app"
  rm -rf "$work/release" "$work/feed"
  mkdir -p "$work/release" "$work/feed"
  cp -a "$app" "$release"
  printf '%s\n' "$next" >"$release/version"
  changed_game=$(cd "$release" && find Resources/game -type f | LC_ALL=C sort | head -n 1)
  printf '\n/* changed in %s */\n' "$next" >>"$release/$changed_game"
  printf '\0' >>"$release/runtime/lib/libsoup-3.0.so.0"
  sign "$release"
  (cd "$work/release" && tar --sort=name --owner=0 --group=0 --numeric-owner -czf "$work/feed/update.tar.gz" Korrowan.app)
  scripts/release-files.sh "$release" "$work/feed/files"
  cp "$release/manifest" "$work/feed/m"
  cp "$release/manifest.minisig" "$work/feed/m.minisig"
  python3 - "$work/feed" "$next" <<'PY'
import hashlib, json, os, sys
feed, version = sys.argv[1], sys.argv[2]
archive = os.path.join(feed, "update.tar.gz")
entry = {"version": version, "url": "https://127.0.0.1:@PORT@/update.tar.gz", "size": os.path.getsize(archive),
         "sha256": hashlib.sha256(open(archive, "rb").read()).hexdigest(), "major": int(version.split(".")[0]),
         "manifestUrl": "https://127.0.0.1:@PORT@/m", "manifestSigUrl": "https://127.0.0.1:@PORT@/m.minisig",
         "filesUrl": "https://127.0.0.1:@PORT@/files"}
open(os.path.join(feed, "vesk-portable.json.in"), "w").write(json.dumps(entry))
PY
}

start_feed() {
  python3 -u - "$work/feed" "$work/tls" >"$work/feed.log" 2>&1 <<'PY' &
import http.server, os, ssl, sys
folder, tls = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)
    def log_message(self, format, *args):
        print("REQUEST " + self.requestline, flush=True)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(tls, "server.pem"), os.path.join(tls, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
port = server.server_address[1]
text = open(os.path.join(folder, "vesk-portable.json.in")).read().replace("@PORT@", str(port))
open(os.path.join(folder, "vesk-portable.json"), "w").write(text)
print("PORT %d" % port, flush=True)
server.serve_forever()
PY
  feed_pid=$!
  for _ in $(seq 1 100); do grep -q '^PORT ' "$work/feed.log" 2>/dev/null && break; sleep 0.1; done
  feed_port=$(sed -n 's/^PORT //p' "$work/feed.log")
  [ -n "$feed_port" ] || { cat "$work/feed.log"; return 1; }
}

check_update() { # ca-place
  local ca_bundle=$root/etc/ssl/certs/ca-certificates.crt
  if [ "$1" = fedora ]; then
    mkdir -p "$root/etc/pki/tls/certs"
    cat "$ca_bundle" "$work/tls/ca.pem" >"$root/etc/pki/tls/certs/ca-bundle.crt"
    rm -f "$ca_bundle"
  else
    cat "$work/tls/ca.pem" >>"$ca_bundle"
  fi
  publish_next
  start_feed || { check "the HTTPS feed server did not start"; return; }
  cat >"$root/opt/update.sh" <<DRIVER
"\$KORROWAN" >/tmp/check/update.log 2>&1 &
for _ in \$(seq 1 1800); do
  sed -n '/^\\[native\\] Korrowan $next · game: /,\$p' /tmp/check/update.log | grep -qx '\\[game\\] ready' && break
  sleep 0.1
done
sleep 1
# The new version's shell: where it runs from, then the player quits it.
for exe in /proc/[0-9]*/exe; do
  [ "\$(readlink "\$exe")" = /opt/Korrowan/Korrowan.app/korrowan-shell ] || continue
  pid=\${exe#/proc/}
  pid=\${pid%/exe}
  readlink /proc/\$pid/cwd >>/tmp/check/cwd
  kill "\$pid"
done
for _ in \$(seq 1 100); do [ -e /opt/.Korrowan.app.journal ] || break; sleep 0.1; done
wait
DRIVER
  in_root "${user_env[@]}" VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 ZINDLE_UPDATE_FEED="https://127.0.0.1:$feed_port/" \
    bash /opt/session.sh /opt/update.sh >/dev/null 2>&1 || true
  kill "$feed_pid" 2>/dev/null || true
  wait "$feed_pid" 2>/dev/null || true
  feed_pid=
  local log=$root/tmp/check/update.log requests
  requests=$(sed -n 's/^REQUEST GET \([^ ]*\) .*/\1/p' "$work/feed.log")
  local expected
  expected=$(for file in version "$changed_game" runtime/lib/libsoup-3.0.so.0; do
    digest=$(sha256sum <"$work/release/Korrowan.app/$file" | cut -d' ' -f1)
    grep -oE "^$digest(\\.gz)? " "$work/feed/files/index" | tr -d ' ' | sed 's|^|/files/|'
  done | LC_ALL=C sort)
  local fetched
  fetched=$(echo "$requests" | grep '^/files/' | grep -vx /files/index | LC_ALL=C sort)
  if ! grep -qF "update $next auto-accepted (test)" "$log"; then
    sed 's/^/  | /' "$log"; sed 's/^/  | feed: /' "$work/feed.log"
    check "the update check over HTTPS (CA at $1's place) did not reach the feed"
  elif [ "$fetched" != "$expected" ] || echo "$requests" | grep -qx /update.tar.gz; then
    echo "$requests" | sed 's/^/  | fetched: /'; sed 's/^/  | /' "$log"
    check "the update fetched more than the changed files"
  elif [ "$(cat "$root/opt/Korrowan/Korrowan.app/version")" != "$next" ] \
    || ! sed -n "/^\\[native\\] Korrowan $next · game: /,\$p" "$log" | grep -qx '\[game\] ready' \
    || [ "$(cat "$root/tmp/check/cwd" 2>/dev/null)" != /opt/Korrowan/Korrowan.app/runtime ]; then
    sed 's/^/  | /' "$log" "$root/tmp/check/cwd"; check "the updated copy did not restart as $next from the new folder"
  else
    echo "  update over HTTPS (the CA at $1's place): only the 3 changed files fetched, restarted as $next"
  fi
}

make_credentials
check_system trixie "Debian 13" debian
check_system bookworm "Debian 12" fedora

archive=$(system_archive bullseye "") || { check "no Debian 11 system"; archive=; }
if [ -n "$archive" ]; then
  fresh_root "$archive" bullseye
  echo "Debian 11 ($(cat "$root/etc/debian_version")):"
  status=0
  in_root "${user_env[@]}" /opt/Korrowan/korrowan --selftest >"$work/old" 2>&1 || status=$?
  expected="Korrowan needs a Linux system with glibc $(cat "$folder/Korrowan.app/runtime/glibc") or newer; this one has glibc 2.31."
  if [ "$status" = 1 ] && [ "$(cat "$work/old")" = "$expected" ]; then
    echo "  \"$expected\""
  else
    sed 's/^/  | /' "$work/old"; check "Debian 11 did not get the one line about glibc (status $status)"
  fi
fi

if [ $failed -eq 0 ]; then echo "Portable folder: all checks passed."; else echo "Portable folder: some checks failed."; fi
exit $failed
