#!/usr/bin/env bash
# Under a headless sway, natively on Wayland and through XWayland, the only
# mouse goes away and a new one comes, while the pointer is captured and while
# it is free. Unplugged while captured, the capture ends and the page hears of
# it; the next click captures again with the new mouse, whose moves arrive as
# exact sums; the shell never uses a pointer the toolkit let go of, and every
# lock and relative pointer it makes on the Wayland connection it also ends.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/wayland.sh"
use_fixture mouse

moves=() batch=0
for i in $(seq 1 50); do
  moves+=("move 40 $(( i % 3 - 1 ))" "sleep 2")
  batch=$(( batch + 40 ))
done
printf '%s\n' "${moves[@]}" >"$WORK/moves"

cat >"$WORK/driver.sh" <<'DRIVER'
say() { echo "driver: $*" >>"$OUT.driver"; }
# One capture by a click, one batch of moves, and the page's report of them.
capture_and_move() { # round
  mouse click
  wait_for_count "$OUT" '^\[game\] asked for capture$' "$1" 20 || { say "capture $1 not asked"; return 1; }
  sleep 0.5
  cat "$WORK/moves" >"$WORK/mouse"
  wait_for_count "$OUT" '^\[game\] still calls=' "$1" 30 || { say "no report of round $1"; return 1; }
}
wait_for_line "$OUT" '^\[game\] page up$'
sleep 0.5
mouse move -4000 -4000
mouse move 960 540
capture_and_move 1
# Unplugged while captured: the capture ends, with notice.
mouse unplug
if [ "$RELEASES" = 2 ]; then
  wait_for_count "$OUT" '^\[game\] released$' 1 10 || say "no release when the mouse went away"
fi
mouse plug
sleep 0.3
capture_and_move 2
# Released, then replugged while free.
sway_msg workspace 2
wait_for_count "$OUT" '^\[game\] released$' "$RELEASES" 10 || say "no release on leaving"
sway_msg workspace 1
sleep 0.3
mouse unplug
mouse plug
sleep 0.3
capture_and_move 3
kill "$SHELL_PID"
DRIVER

# On X11 the capture holds the master pointer, which stays while mice come and
# go beneath it: there the capture goes on with the new mouse, and only leaving
# the window releases it.
# Each request naming a wl_pointer names one GTK holds at that moment. The log
# may hold more than one connection, with object ids of their own: an id counts
# as held while some connection holds it.
pointers_in_use() { # log
  awk '
    / -> wl_seat@[0-9]+\.get_pointer\(new id wl_pointer@/ { match($0, /wl_pointer@[0-9]+/); held[substr($0, RSTART, RLENGTH)]++; next }
    / -> wl_pointer@[0-9]+\.release\(\)/ { match($0, /wl_pointer@[0-9]+/); held[substr($0, RSTART, RLENGTH)]--; next }
    / -> .*(lock_pointer|get_relative_pointer)\(/ {
      match($0, /wl_pointer@[0-9]+/); used = substr($0, RSTART, RLENGTH)
      if (held[used] < 1) { print "used " used " after its release: " $0; bad = 1 }
    }
    END { exit bad }' "$1"
}
count() { grep -cE -- "$2" "$1" || true; }

cases=(
  "native|-|2"
  "XWayland|--xwayland|1"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name session releases <<<"$c"
  rm -f "$OUT" "$ERR" "$OUT.driver"
  if [ "$session" = - ]; then session=; export WAYLAND_DEBUG=client; else unset WAYLAND_DEBUG; fi
  export RELEASES=$releases
  run_wayland_shell $session --timeout 150 --driver "$WORK/driver.sh" \
    --config "for_window [title=\"^Korrowan$\"] floating enable, resize set 1200 800, move position center"
  unset WAYLAND_DEBUG
  # The protocol log apart, so a failure shows the shell's own lines.
  grep -E '^\[ *[0-9]+\.[0-9]+\] ' "$ERR" >"$WORK/protocol.log" || true
  grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$ERR" >"$ERR.rest" || true
  mv "$ERR.rest" "$ERR"
  [ ! -s "$OUT.driver" ] || wayland_fail "$name: the driver stopped"
  case $STATUS in 0|143) ;; *) wayland_fail "$name: the shell ended with status $STATUS" ;; esac
  expect_no_text "$ERR" "dispatching to Wayland display"
  mapfile -t reports < <(grep -E '^\[game\] motion ' "$OUT")
  [ "${#reports[@]}" -eq 3 ] || wayland_fail "$name: ${#reports[@]} motion reports, expected 3"
  for round in 1 2 3; do
    case ${reports[round - 1]} in
      "[game] motion dx=$(( batch * round )) "*) ;;
      *) wayland_fail "$name: after round $round the sum is not $(( batch * round )): ${reports[round - 1]}" ;;
    esac
  done
  [ "$(count "$OUT" '^\[game\] released$')" -eq "$releases" ] || wayland_fail "$name: expected $releases releases told to the page"
  if [ -z "$session" ]; then
    problems=$(pointers_in_use "$WORK/protocol.log") || wayland_fail "$name: a released pointer was used: $problems"
    locks=$(count "$WORK/protocol.log" ' -> zwp_pointer_constraints_v1@[0-9]+\.lock_pointer\(')
    unlocks=$(count "$WORK/protocol.log" ' -> zwp_locked_pointer_v1@[0-9]+\.destroy\(')
    relatives=$(count "$WORK/protocol.log" ' -> zwp_relative_pointer_manager_v1@[0-9]+\.get_relative_pointer\(')
    ends=$(count "$WORK/protocol.log" ' -> zwp_relative_pointer_v1@[0-9]+\.destroy\(')
    [ "$locks" -ge 3 ] && [ "$locks" -eq "$unlocks" ] ||
      wayland_fail "$name: $locks locks made, $unlocks ended"
    [ "$relatives" -ge 3 ] && [ "$relatives" -eq "$ends" ] ||
      wayland_fail "$name: $relatives relative pointers made, $ends ended"
    echo "$name: $locks locks and $relatives relative pointers, each ended; $(count "$WORK/protocol.log" ' -> wl_pointer@[0-9]+\.release\(') pointers released by GTK"
  fi
  echo "$name: ${reports[2]#"[game] "}"
  stop_sway
done
pass
