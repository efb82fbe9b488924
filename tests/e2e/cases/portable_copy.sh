#!/usr/bin/env bash
# The portable folder under the normal harness, with the engine's sandbox on:
# it reaches "ready" with WebGL, its page's tone reaches the sound server
# through the bundled media plugins, its web link opens the browser with the
# player's own environment (none of the launcher's folders), and it maps no
# bundled library whose system copy is as new (here every one the system has).
# Its self-test names the sound server's default device, as the bundle's does.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/portable.sh"
source "$E2E_DIR/selftest.sh"
use_fixture portable
make_portable "$WORK/apps"

selftest_environment
# WebKitGTK's add_path_to_sandbox ends the process when the home folder does not exist.
mkdir -p "$HOME"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --load=module-native-protocol-unix \
  --load='module-null-sink sink_name=a' >>"$WORK/pulse.log" 2>&1 &
PULSE_PID=$!
trap 'kill "$PULSE_PID" 2>/dev/null || true; wait "$PULSE_PID" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(cat "$WORK/pulse.log")"
index=$(pactl list short sinks | awk '$2 == "a" { print $1 }')
run_selftest "$KORROWAN"
expect_status 0
expect_selftest_output "$OUT" yes $((index + 1))

source "$E2E_DIR/tools/browser.sh"
use_recording_browser
env >"$WORK/case.env"

export VESK_WEB_SANDBOX=1 PORTABLE E2E_DIR
cat >"$WORK/driver.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 90
for _ in $(seq 1 100); do [ -s "$WORK/browser.env" ] && break; sleep 0.1; done
wait_for_line "$OUT" '^\[game\] audio ' 30
pactl list sink-inputs >"$WORK/sink-inputs" 2>&1
for exe in /proc/[0-9]*/exe; do
  case $(readlink "$exe" 2>/dev/null) in "$PORTABLE"/*) cat "${exe%/exe}/maps" ;; esac
done >"$WORK/maps" 2>/dev/null
pgrep -f "bwrap.*WebKitWebProcess" >/dev/null && echo sandboxed >"$WORK/sandbox"
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/driver.sh" --timeout 150

expect_line "$OUT" "[game] ready"
expect_line "$OUT" "[game] webgl view"
expect_line "$OUT" "[game] audio running"
grep -q 'Sink Input #' "$WORK/sink-inputs" || fail "no sound reached the sound server: $(cat "$WORK/sink-inputs")"
expect_no_text "$ERR" "does not allow the web engine's sandbox"
[ -s "$WORK/sandbox" ] || fail "no web process ran inside the engine's sandbox"
[ -s "$WORK/browser.env" ] || fail "the browser was not started"
# The working folder stays the runtime's (the engine starts its helpers from
# there), so the browser's shell sets PWD to it: that is no variable of ours.
leaked=$(grep -vE '^(OLD)?PWD=' "$WORK/browser.env" | grep -E '^VESK_PORTABLE|Korrowan\.app/runtime|/Korrowan/libraries/' || true)
[ -z "$leaked" ] || fail "the browser got the portable copy's environment: $leaked"
for name in LD_LIBRARY_PATH GIO_MODULE_DIR GIO_EXTRA_MODULES GIO_LAUNCH_DESKTOP GTK_PATH GST_PLUGIN_SYSTEM_PATH_1_0 GST_REGISTRY_1_0 \
  GDK_PIXBUF_MODULE_FILE FONTCONFIG_FILE GSETTINGS_SCHEMA_DIR XDG_DATA_DIRS SSL_CERT_FILE; do
  [ "$(grep "^$name=" "$WORK/browser.env" || true)" = "$(grep "^$name=" "$WORK/case.env" || true)" ] \
    || fail "the browser's $name is not the player's: $(grep "^$name=" "$WORK/browser.env")"
done
grep -q "$PORTABLE/Korrowan.app/runtime/lib/" "$WORK/maps" || fail "the copy mapped nothing of its runtime: $(head -c 300 "$WORK/maps")"
newer=$(bundled_not_newer "$WORK/maps" "$PORTABLE/Korrowan.app/runtime")
[ -z "$newer" ] || fail "bundled libraries in use although the system's are as new: $newer"
pass
