#!/usr/bin/env bash
# Frame pacing while the game saves. A page draws on every animation frame and
# posts a save every 250 ms (100 KiB, 1 MiB, 5 MiB) for a few seconds: in the
# shell ("saving"); in the shell under a command it does not write ("not
# writing": the same bytes cross the bridge, the shell only refuses the command);
# and in the bare engine (bench_frames_bare: a window, a view, a handler that
# reads nothing). The three alternate, round by round, each size in turn, under
# X11 (Xvfb) and under the headless Wayland compositor.
#   bench/frames/run.sh [ROUNDS] [SECONDS]   (defaults 3 and 8; VESK_BUNDLE:
#   the built Korrowan.app; VESK_FRAMES_BARE: the bare program;
#   VESK_FRAMES_DISPLAYS: "x11 wayland" or either; VESK_FRAMES_OTHER: another
#   build's korrowan, e.g. from before a change, saving in the same rounds)
# Prints, per display and size, the medians over the rounds (with their range)
# of the frames drawn, the median frame interval, the frames later than 1.5x
# that median and the longest gap; and the main thread's longest stall per save
# as the UI process's main-loop probe saw it: the iteration that delivered the
# save's message, and any that took a background job's result back. Asserts nothing.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROUNDS=${1:-3}
RUN_SECONDS=${2:-8}
export VESK_E2E=$HERE/../../tests/e2e
source "$VESK_E2E/lib.sh"
source "$VESK_E2E/wayland.sh"
BARE=${VESK_FRAMES_BARE:-$(dirname "$BUNDLE")/bench/bench_frames_bare}
[ -x "$KORROWAN" ] && [ -x "$BARE" ] || { echo "build the shell and bench_frames_bare first" >&2; exit 2; }
DISPLAYS=${VESK_FRAMES_DISPLAYS:-x11 wayland}

cp -r "$HERE/page" "$WORK/page"
export VESK_GAME_DIR=$WORK/page VESK_BENCH_MAIN_LOOP=1
# No update check in the middle of a run: the bare engine has none.
mkdir -p "$WORK/config/Korrowan"
printf '[Preferences]\nupdates.auto=false\n' >"$WORK/config/Korrowan/settings.ini"
RESULTS=$WORK/results
: >"$RESULTS"

one_run() { # display size variant round
  local display=$1 bytes=$2 variant=$3 round=$4 cmd=save query program=$KORROWAN args=()
  [ "$variant" = "not writing" ] && cmd=nosave
  [ "$variant" = "other shell" ] && program=$VESK_FRAMES_OTHER
  query="bytes=$bytes&cmd=$cmd&seconds=$RUN_SECONDS"
  if [ "$variant" = "bare engine" ]; then
    program=$BARE
    args=("file://$WORK/page/index.html?$query")
  fi
  rm -rf "$WORK/saves"
  rm -f "$OUT" "$ERR"
  if [ "$display" = wayland ]; then
    (KORROWAN=$program VESK_START_QUERY=$query run_wayland_shell --timeout $(( RUN_SECONDS + 90 )) "${args[@]}"
     stop_sway)
  else
    KORROWAN=$program VESK_START_QUERY=$query run_shell --timeout $(( RUN_SECONDS + 90 )) "${args[@]}"
  fi
  local frames
  frames=$(sed -n 's/^\[game\] frames //p' "$OUT" 2>/dev/null | head -n 1)
  if [ -z "$frames" ]; then
    echo "  $display $bytes $variant round $round: no figures (status ${STATUS:-?})" >&2
    tail -n 5 "$ERR" >&2 2>/dev/null || true
    return 0
  fi
  python3 - "$display" "$bytes" "$variant" "$round" "$frames" "$ERR" >>"$RESULTS" <<'PY'
import json, re, sys
display, size, variant, round_, frames, err = sys.argv[1:7]
busy = {"page message": [], "hand-back": [], "other": []}
for line in open(err, errors="replace"):
    m = re.match(r"\[native\] main loop busy ([0-9.]+) ms: (.+)$", line.strip())
    if m and m.group(2) in busy:
        busy[m.group(2)].append(float(m.group(1)))
print(json.dumps({"display": display, "bytes": int(size), "variant": variant, "round": int(round_),
                  "frames": json.loads(frames), "busy": busy}))
PY
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores); $ROUNDS rounds of $RUN_SECONDS s"
for display in $DISPLAYS; do
  echo "$display: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for round in $(seq 1 "$ROUNDS"); do
    for bytes in ${VESK_FRAMES_SIZES:-102400 1048576 5242880}; do
      variants=("shell, saving" "not writing" "bare engine")
      [ -n "${VESK_FRAMES_OTHER:-}" ] && variants+=("other shell")
      # Each round in another order, so no variant always runs first.
      for (( turn = 0; turn < round % ${#variants[@]}; turn++ )); do
        variants=("${variants[@]:1}" "${variants[0]}")
      done
      for variant in "${variants[@]}"; do one_run "$display" "$bytes" "$variant" "$round"; done
    done
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$RESULTS" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
names = {"x11": "X11 (Xvfb)", "wayland": "Wayland (headless sway)"}
sizes = {102400: "100 KiB", 1048576: "1 MiB", 5242880: "5 MiB"}
def fig(values, fmt="%.0f"):
    if not values: return "-"
    med = statistics.median(values)
    return (fmt % med) + (" [" + fmt % min(values) + "-" + fmt % max(values) + "]" if len(values) > 1 else "")
for display in ("x11", "wayland"):
    for size in sizes:
        sel = [r for r in rows if r["display"] == display and r["bytes"] == size]
        if not sel: continue
        print()
        print("%s, a %s save every 250 ms, %d runs each (median [range] over the runs):" % (names[display], sizes[size], max(r["round"] for r in sel)))
        print("  %-15s %-17s %-20s %-15s %-20s %-22s %-18s" % ("", "frames", "median interval ms", "late >1.5x", "longest gap ms",
              "stall/save ms max/med", "hand-back ms max"))
        for variant in ("shell, saving", "other shell", "not writing", "bare engine"):
            runs = [r for r in sel if r["variant"] == variant]
            if not runs: continue
            f = [r["frames"] for r in runs]
            msg = [b for r in runs for b in r["busy"]["page message"]]
            back = [b for r in runs for b in r["busy"]["hand-back"]]
            stall = "%.1f / %.1f" % (max(msg), statistics.median(msg)) if msg else "-"
            print("  %-15s %-17s %-20s %-15s %-20s %-22s %-18s" % (variant, fig([x["frames"] for x in f]),
                  fig([x["median"] for x in f], "%.1f"), fig([x["late"] for x in f]), fig([x["longest"] for x in f]),
                  stall, "%.1f" % max(back) if back else "-"))
PY
