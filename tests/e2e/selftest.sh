# Helpers for the --selftest cases: the run needs no display, no session bus
# and no sound server, so the cases start the executable directly.

# Labels of the checks every run makes, in their order, before the audio line.
SELFTEST_LABELS=(
  "parse 1.2.3" "parse v2.4" "parse keeps three parts" "parse ignores non-digits like updater" "parse empty"
  "0.1.1 > 0.1.0" "0.10.0 > 0.9.9 (numeric, not text)" "equal is not newer" "older is not newer" "1.0 > 0.9.9"
  'sha256("abc")' "sha256 of a multi-chunk file"
  "no save yet → nil" "write valid save (creates folder)" "read it back" "no .bak after the first save"
  "write second save" ".bak holds the previous save" "invalid JSON rejected"
  "bare JSON value rejected (object/array only)" "rejected save leaves save.json untouched"
  "save over 5 MB rejected" "damaged save.json falls back to .bak"
  "MIME js" "MIME woff2" "MIME mp3 (case-insensitive)"
  "resolve module path" "resolve / → index.html" "folder without index → nil" "path traversal blocked"
  "encoded traversal blocked" "foreign host refused"
  "range 0-9" "range 90-" "range -5" "unsatisfiable range"
  "jsString escapes quotes/newlines/U+2028" "scheme is vesk://" "mouse capture centre in global coordinates"
  "audio watcher listens to the default output device"
)
SELFTEST_BUNDLE_LABELS=(
  "game/index.html is in the app bundle"
  "bundle has game/src/main.js" "bundle has game/src/sim.js" "bundle has game/src/levels.js"
  "bundle has game/src/floors.js" "bundle has game/src/world.js" "bundle has game/src/audio.js"
  "bundle has game/src/save.js" "index.html loads three + main.js"
)
SELFTEST_FEED_LABEL="update feed is …/updates/vesk.json"

# No display, no session bus, no sound server, a private temporary folder,
# and user folders that must stay empty.
selftest_environment() {
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
  export XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  export TMPDIR=$WORK/tmp
  mkdir -p "$TMPDIR"
  export HOME=$WORK/home
}

# Runs EXECUTABLE --selftest; STATUS and OUT hold the result.
run_selftest() { # executable [output file]
  OUT=${2:-$WORK/stdout}
  STATUS=0
  timeout 60 "$1" --selftest >"$OUT" 2>"$ERR" || STATUS=$?
}

# The output a run should print: every check passed, with or without the bundle checks.
expected_selftest() { # in-bundle(yes|no) device-id [failing feed: yes]
  local total=41
  echo "Korrowan self-test"
  printf '  ok   %s\n' "${SELFTEST_LABELS[@]}"
  echo "  info default output device id: $2"
  if [ "$1" = yes ]; then
    printf '  ok   %s\n' "${SELFTEST_BUNDLE_LABELS[@]}"
    total=50
  else
    echo "  info (not running from an app bundle: bundle checks skipped)"
  fi
  if [ "${3:-}" = yes ]; then
    echo "  FAIL $SELFTEST_FEED_LABEL"
    echo "1 of $total checks FAILED."
  else
    echo "  ok   $SELFTEST_FEED_LABEL"
    echo "All $total checks passed."
  fi
}

# The output equals the expectation line by line.
expect_selftest_output() { # file in-bundle device-id [failing feed]
  local file=$1; shift
  local diff_text
  diff_text=$(diff <(expected_selftest "$@") "$file") || fail "self-test output differs from the expected lines:
$diff_text"
}

# The temporary folder holds nothing after the runs, and no user folder was made.
expect_nothing_left() {
  [ -z "$(ls -A "$TMPDIR")" ] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"
  for folder in "$VESK_SAVE_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME"; do
    [ ! -e "$folder" ] || fail "the self-test created $folder"
  done
}
