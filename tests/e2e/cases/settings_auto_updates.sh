#!/usr/bin/env bash
# "Check for Updates Automatically" is on by default, its check mark follows the
# stored setting, the choice survives a restart, and a damaged settings.ini
# reads as the defaults with an error line and is replaced on the next write.
source "$(dirname "$0")/../lib.sh"
use_fixture menu
settings=$WORK/config/Korrowan/settings.ini
# The menu's actions as the application exports them on the session bus.
cat >"$WORK/actions.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] ready$'
name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | grep -o "com\.zindle\.Korrowan\.h[0-9a-f]*" | head -n 1)
path=/$(echo "$name" | tr . /)
mark() { gdbus call --session --dest "$name" --object-path "$path" --method org.gtk.Actions.Describe toggleAutoUpdates; }
mark >"$WORK/mark-$PHASE-start"
if [ "$PHASE" != restart ]; then
  gdbus call --session --dest "$name" --object-path "$path" --method org.gtk.Actions.Activate toggleAutoUpdates '[]' '{}' >/dev/null
  sleep 0.3
  mark >"$WORK/mark-$PHASE-toggled"
fi
kill "$SHELL_PID"
DRIVER
export PHASE=first
run_shell --driver "$WORK/actions.sh"
expect_text "$WORK/mark-first-start" "[<true>]"
expect_text "$WORK/mark-first-toggled" "[<false>]"
expect_line "$settings" "[Preferences]"
expect_line "$settings" "updates.auto=false"

export PHASE=restart
run_shell --driver "$WORK/actions.sh"
expect_text "$WORK/mark-restart-start" "[<false>]"

for damage in garbage folder; do
  rm -rf "$settings"
  if [ $damage = folder ]; then mkdir -p "$settings"; else printf 'updates.auto=false\n[Broken\n\377\n' >"$settings"; fi
  export PHASE=$damage
  run_shell --driver "$WORK/actions.sh"
  expect_text "$ERR" "[native] settings file $settings not used ("
  expect_text "$WORK/mark-$damage-start" "[<true>]"
  expect_text "$WORK/mark-$damage-toggled" "[<false>]"
done
# The folder is the user's and stays; the damaged file was replaced.
[ -d "$settings" ] || fail "the settings folder was removed"
expect_text "$ERR" "[native] settings not saved: "
pass
