# Helpers for the update-install cases; sourced after lib.sh and updates.sh.
# The shell runs from a copy of the built bundle that trusts a throw-away key.

SOURCE_DIR=$(cd "$E2E_DIR/../.." && pwd)
KEYS=$WORK/keys
# Preloaded to refuse the exchange of folders or to kill at a rename (see rename_shim.c).
RENAME_SHIM=${VESK_RENAME_SHIM:-$(dirname "$BUNDLE")/tests/e2e-tools/rename_shim.so}
UPDATE_HOST=${VESK_UPDATE_HOST:-updates.korrowan.example}

# Makes the key pairs "test" (the one the copied bundle trusts) and "other".
make_keys() {
  mkdir -p "$KEYS"
  local name
  for name in test other; do
    minisign -G -W -p "$KEYS/$name.pub" -s "$KEYS/$name.key" >/dev/null || fail "minisign -G failed"
  done
}

# Copies the built bundle to FOLDER/Korrowan.app, trusting the test key.
copy_bundle() { # folder
  rm -rf "$1"
  mkdir -p "$1"
  cp -a "$BUNDLE" "$1/Korrowan.app"
  cp "$KEYS/test.pub" "$1/Korrowan.app/update-key.pub"
}

# Writes the bundle's manifest and signs it with the named key.
sign_bundle() { # app key-name
  rm -f "$1/manifest" "$1/manifest.minisig"
  "$SOURCE_DIR/scripts/bundle-manifest.sh" "$1" >"$WORK/manifest.tmp" || fail "bundle-manifest failed"
  mv "$WORK/manifest.tmp" "$1/manifest"
  minisign -S -s "$KEYS/$2.key" -m "$1/manifest" -x "$1/manifest.minisig" -t test >/dev/null </dev/null \
    || fail "minisign -S failed"
}

# Packs everything at the top of FOLDER the way the release script does.
pack() { # folder archive
  (cd "$1" && tar --sort=name --owner=0 --group=0 --numeric-owner -czf "$2" -- *) || fail "tar failed"
}

# Serves ARCHIVE as the download of VERSION; the feed publishes SHA256 and SIZE
# (by default the archive's own).
offer() { # archive version [sha256] [size]
  local size digest
  size=${4:-$(stat -c %s "$1")}
  digest=${3:-$(sha256sum <"$1" | cut -d' ' -f1)}
  cp "$1" "$WORK/feed/update.tar.gz"
  printf '{"version":"%s","url":"http://127.0.0.1:%s/update.tar.gz","size":%s,"sha256":"%s","major":0}' \
    "$2" "$FEED_PORT" "$size" "$digest" >"$WORK/feed/feed.json"
  printf '/vesk.json 200 feed.json\n/update.tar.gz 200 update.tar.gz\n' >"$WORK/feed/mode"
}

# Every entry of a folder with its type, mode and link target, then the digest
# of every file: two copies print the same only when they hold the same.
snapshot() { # folder
  (cd "$1" && find . -printf '%y %m %l %p\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# Process ids of running programs whose executable is PATH.
processes_of() { # path
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$1" ] || continue
    pid=${exe#/proc/}
    echo "${pid%/exe}"
  done
}

# Ends every program running PATH and waits until they are gone.
end_processes_of() { # path
  local pid
  for pid in $(processes_of "$1"); do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 1 50); do
    [ -z "$(processes_of "$1")" ] && return 0
    sleep 0.1
  done
  for pid in $(processes_of "$1"); do kill -9 "$pid" 2>/dev/null || true; done
}

# Publishes the signed bundle APP file by file beside what `offer` serves, as
# the release script does (manifest at /m, its signature at /m.minisig, the
# blobs and their index under /files), and names them in the feed. Lines put
# at the top of $WORK/feed/mode later win over these.
offer_files() { # app
  rm -rf "$WORK/feed/files"
  "$SOURCE_DIR/scripts/release-files.sh" "$1" "$WORK/feed/files" || fail "release-files.sh failed"
  cp "$1/manifest" "$WORK/feed/m"
  cp "$1/manifest.minisig" "$WORK/feed/m.minisig"
  python3 - "$WORK/feed/feed.json" "$FEED_PORT" <<'PY' || fail "cannot extend the feed"
import json, sys
path, port = sys.argv[1], sys.argv[2]
feed = json.load(open(path))
base = "http://127.0.0.1:%s/" % port
feed.update(manifestUrl=base + "m", manifestSigUrl=base + "m.minisig", filesUrl=base + "files")
json.dump(feed, open(path, "w"))
PY
  local blob
  {
    printf '/m 200 m\n/m.minisig 200 m.minisig\n'
    for blob in "$WORK/feed/files"/*; do printf '/files/%s 200 files/%s\n' "${blob##*/}" "${blob##*/}"; done
  } >>"$WORK/feed/mode"
}

# The published name of the blob holding FILE's content.
blob_of() { # file
  local digest
  digest=$(sha256sum <"$1" | cut -d' ' -f1)
  grep -oE "^$digest(\\.gz)? " "$WORK/feed/files/index" | tr -d ' '
}

# Runs the copied bundle with the offered update accepted at once, until the
# relaunched version is confirmed (the old copy gone) and ended; fails unless
# the shell accepted NEXT and started again as it.
install_offered_update() { # next
  mkdir -p "$WORK/tmp"
  KORROWAN=$APP/korrowan
  export TMPDIR=$WORK/tmp APP E2E_DIR NEXT=$1
  export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json
  export VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1
  cat >"$WORK/swap.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
wait_for_line "$OUT" 'auto-accepted' 30
# The relaunched shell writes to the old one's output; its display is this one.
wait_for_line "$OUT" "^\\[native\\] Korrowan $NEXT · game: " 90
# Its first "ready" confirms it; the player then quits, which keeps it for good.
for _ in $(seq 1 600); do
  sed -n "/^\\[native\\] Korrowan $NEXT · game: /,\$p" "$OUT" | grep -qx '\[game\] ready' && break
  sleep 0.1
done
sleep 1
end_processes_of "$APP/korrowan"
DRIVER
  run_shell --driver "$WORK/swap.sh" --timeout 150
  end_processes_of "$APP/korrowan"
  # The swap sees the clean exit and removes the old copy and its journal.
  for _ in $(seq 1 100); do [ -e "$(dirname "$APP")/.Korrowan.app.journal" ] || break; sleep 0.1; done
  expect_status 0
  expect_line "$OUT" "[native] update $1 auto-accepted (test)"
  grep -qE "^\\[native\\] Korrowan $1 · game: " "$OUT" || fail "the relaunched shell did not start as $1"
}

# The next version of the bundle at $APP, published in $WORK/release: its
# version and one game file changed, signed with "test", packed and offered.
# Sets next, fresh (the new bundle) and game_file (the changed file).
offer_next_release() {
  local version major minor
  version=$(cat "$APP/version")
  major=${version%%.*}
  minor=$(echo "$version" | cut -d. -f2)
  next=$major.$((minor + 1)).0
  copy_bundle "$WORK/release"
  fresh=$WORK/release/Korrowan.app
  printf '%s\n' "$next" >"$fresh/version"
  game_file=$(cd "$fresh" && find Resources/game -type f | LC_ALL=C sort | head -n 1)
  [ -n "$game_file" ] || fail "the bundle holds no game file"
  printf '\n/* changed in %s */\n' "$next" >>"$fresh/$game_file"
  sign_bundle "$fresh" test
  pack "$WORK/release" "$WORK/update.tar.gz"
  offer "$WORK/update.tar.gz" "$next"
}
