#!/usr/bin/env bash
# Can a kill at an unlucky moment of an update keep the game from starting?
# Installs an update on a copy of the bundle RUNS times (default 50). Each time
# one SIGKILL, at a random moment, hits one of (in turn): the old shell, the
# process that finishes the swap (korrowan --finish-update), the new version,
# or all of them at once as a power cut would; whatever still runs is then quit as a
# player would quit it, and the game is started again. Every run must end with
# that start reaching "ready" on one complete version, the old or the new one
# exactly as released, with nothing left beside it and the save as it was.
# Prints one line per run and a summary; stops at the first run that fails,
# with its logs, and exits 1. Needs what the end-to-end tests need (Xvfb,
# openbox, D-Bus, minisign; scripts/deps.sh installs them). Not part of
# scripts/test.sh, which runs it 4 times (e2e.update_killed_anywhere): 50 runs
# take about 14 minutes on a loaded machine. scripts/release.sh runs it.
#   scripts/check-update-kills.sh [RUNS] [BUNDLE]   (default: 50 build/Korrowan.app)
#   VESK_KILL_SEED=N   the moments of an earlier run again (it prints its seed)
set -euo pipefail
runs=${1:-50}
here=$(cd "$(dirname "$0")/.." && pwd)
export VESK_BUNDLE=$(realpath "${2:-$here/build/Korrowan.app}")
export VESK_E2E=$here/tests/e2e
[ -x "$VESK_BUNDLE/korrowan" ] || { echo "check-update-kills.sh: no built bundle at $VESK_BUNDLE" >&2; exit 2; }
case $runs in '' | *[!0-9]*) echo "usage: scripts/check-update-kills.sh [RUNS] [BUNDLE]" >&2; exit 2 ;; esac

source "$VESK_E2E/lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
CASE_NAME=check-update-kills
seed=${VESK_KILL_SEED:-$((RANDOM * 32768 + RANDOM))}
RANDOM=$seed
echo "check-update-kills: $runs runs, seed $seed, bundle $VESK_BUNDLE"

use_fixture ready
start_feed_server
make_keys
APP=$WORK/apps/Korrowan.app
VERSION=$(cat "$BUNDLE/version")
copy_bundle "$WORK/apps"
old=$(snapshot "$APP")
offer_next_release
new=$(snapshot "$fresh")
mkdir -p "$WORK/tmp"
export TMPDIR=$WORK/tmp APP E2E_DIR NEXT=$next JOURNAL=$WORK/apps/.Korrowan.app.journal
export ZINDLE_UPDATE_FEED=http://127.0.0.1:$FEED_PORT/vesk.json

cat >"$WORK/kill.sh" <<'DRIVER'
source "$E2E_DIR/tools/bundles.sh"
note() { echo "$*" >>"$WORK/run-notes"; }
finishing() { pgrep -f -- "--finish-update $JOURNAL" || true; }
# Shells run from the bundle's path other than the finishing process.
shells() {
  local pid finish
  finish=" $(finishing | tr '\n' ' ') "
  for pid in $(processes_of "$APP/korrowan"); do
    case $finish in *" $pid "*) ;; *) echo "$pid" ;; esac
  done
}
targets() {
  case $POINT in
    old) kill -0 "$SHELL_PID" 2>/dev/null && echo "$SHELL_PID" ;;
    finish) finishing ;;
    new) shells | grep -vx "$SHELL_PID" ;;
    all) finishing; shells ;;
  esac
  return 0
}
wait_for_line "$OUT" 'auto-accepted' 60 || { note "no update was accepted"; exit 1; }
# Until what the kill aims at runs (a power cut may come at any time).
if [ "$POINT" != all ]; then
  for _ in $(seq 1 900); do [ -n "$(targets)" ] && break; sleep 0.1; done
fi
sleep "$DELAY"
pids=$(targets | tr '\n' ' ')
for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
note "killed: ${pids:-nothing (it had ended)}"
sleep "$SETTLE"
# The player quits whatever still runs, the old version the swap may have put
# back included, until the finishing process has ended too.
for _ in $(seq 1 150); do
  [ -z "$(finishing)$(shells)" ] && exit 0
  for pid in $(shells); do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 1
done
note "still running 150 s after the kill: $(finishing) $(shells)"
for pid in $(finishing) $(shells); do kill -KILL "$pid" 2>/dev/null || true; done
exit 1
DRIVER
cat >"$WORK/again.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$' 90 || echo "the next start did not reach ready" >>"$WORK/run-notes"
kill "$SHELL_PID"
DRIVER

points=(old finish new all)
# How long after its target appears a kill may come, in hundredths of a second.
# After "auto-accepted" (as this script sees it, up to 0.1 s late): the old
# shell has staged the update and quit within about 0.4 s, the finishing
# process then exchanges the copies and starts the new version within 0.6 s,
# which is ready at once; the finishing process waits 30 s more. The spreads
# cover all that; a kill that comes too late still tries a start after an
# update that was not interrupted.
declare -A spread=([old]=35 [finish]=200 [new]=150 [all]=300)
seconds() { printf '%d.%02d' $(($1 / 100)) $(($1 % 100)); }
declare -A ended=() aimed=()
for run in $(seq 1 "$runs"); do
  point=${points[(run - 1) % ${#points[@]}]}
  delay=$(seconds $((RANDOM % ${spread[$point]})))
  settle=$(seconds $((RANDOM % 200)))
  CASE_NAME="check-update-kills run $run ($point after $delay s, seed $seed)"
  copy_bundle "$WORK/apps"
  offer "$WORK/update.tar.gz" "$next"
  # Each run as a fresh player: a rollback of an earlier run would skip the version.
  rm -rf "$WORK/saves" "$WORK/run-notes" "$WORK/config" "$WORK/data" "$WORK/cache"
  mkdir -p "$WORK/saves"
  printf '{"n":7}' >"$WORK/saves/save.json"
  printf '{"n":6}' >"$WORK/saves/save.json.bak"

  # Not the last run's lines: the driver may read before the shell's output is truncated.
  rm -f "$OUT" "$ERR"
  KORROWAN=$APP/korrowan POINT=$point DELAY=$delay SETTLE=$settle \
    VESK_DEBUG=1 VESK_UPDATE_AUTOACCEPT=1 run_shell --driver "$WORK/kill.sh" --timeout 300
  killed=$(sed -n 's/^killed: //p' "$WORK/run-notes" 2>/dev/null || true)
  ! grep -v '^killed: ' "$WORK/run-notes" 2>/dev/null | grep -q . || fail "$(cat "$WORK/run-notes")"

  # Nothing more to offer: the next start deals only with what the kill left.
  echo '* 404' >"$WORK/feed/mode"
  rm -f "$OUT" "$ERR"
  KORROWAN=$APP/korrowan run_shell --driver "$WORK/again.sh" --timeout 150
  [ ! -s "$WORK/run-notes" ] || ! grep -qv '^killed: ' "$WORK/run-notes" || fail "$(cat "$WORK/run-notes")"
  expect_status 0
  expect_line "$OUT" "[game] ready"
  expect_no_text "$ERR" "terminate called"
  ran=$(sed -n 's/^\[native\] Korrowan \(.*\) · game: .*/\1/p' "$OUT" | tail -n 1)
  case $ran in
    "$VERSION") [ "$(snapshot "$APP")" = "$old" ] || fail "the bundle is not $VERSION as released" ;;
    "$next") [ "$(snapshot "$APP")" = "$new" ] || fail "the bundle is not $next as released" ;;
    *) fail "the next start ran '${ran}'" ;;
  esac
  [ "$(ls -A "$WORK/apps")" = Korrowan.app ] || fail "beside the application: $(ls -A "$WORK/apps")"
  [ "$(cat "$WORK/saves/save.json")" = '{"n":7}' ] || fail "the save changed: $(ls -lA "$WORK/saves")"
  [ "$(cat "$WORK/saves/save.json.bak")" = '{"n":6}' ] || fail "the backup changed: $(ls -lA "$WORK/saves")"
  ended[$ran]=$((${ended[$ran]:-0} + 1))
  [ "$killed" = "nothing (it had ended)" ] || aimed[$point]=$((${aimed[$point]:-0} + 1))
  echo "run $run/$runs: SIGKILL to $point after $delay s (${killed% }); the next start ran $ran and reached ready"
done
summary="$runs runs: the next start reached ready every time, ${ended[$VERSION]:-0} times on $VERSION, ${ended[$next]:-0} on $next; kills that hit"
for point in "${points[@]}"; do summary+=" $point ${aimed[$point]:-0},"; done
echo "${summary%,}"
CASE_NAME=check-update-kills
pass
