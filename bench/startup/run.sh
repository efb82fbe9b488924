#!/usr/bin/env bash
# Start-up of the shell against a bare WebKitGTK program loading the same page
# (bench_bare_webkit): start -> "ready" wall time, CPU and peak memory of the
# UI process, on a small page and on a game folder of 20,000 files. Runs in
# one Xvfb session; the two programs alternate, each pair in swapped order.
#   bench/startup/run.sh [PAIRS]   (VESK_BUNDLE: the built Korrowan.app;
#   VESK_BENCH_NOSERVER=1 adds the shell with VESK_FILE_SERVER=0,
#   VESK_BENCH_NOPROBE=1 the shell with VESK_WEB_SANDBOX=1, which skips the
#   sandbox check at start, VESK_BENCH_OTHER=/other/korrowan[:/another/korrowan]
#   other builds of the shell, e.g. from before a change, in the same session)
# Prints medians with the range of the middle half, and ratios to the bare
# program; asserts nothing.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PAIRS=${1:-10}
export VESK_E2E=$HERE/../../tests/e2e
source "$VESK_E2E/lib.sh"
BARE=${VESK_BARE:-$(cd "$HERE/../.." && pwd)/build/bench/bench_bare_webkit}
[ -x "$KORROWAN" ] && [ -x "$BARE" ] || { echo "build the shell and bench_bare_webkit first" >&2; exit 2; }

mkdir -p "$WORK/small" "$WORK/files"
cp "$VESK_E2E/fixtures/ready/index.html" "$WORK/small/"
cp "$VESK_E2E/fixtures/ready/index.html" "$WORK/files/"
python3 - "$WORK/files" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(20000):
    folder = os.path.join(root, "assets", "d%03d" % (i // 200))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.png" % i), "wb") as f:
        f.write(b"x" * 512)
PY

cat >"$WORK/measure.py" <<'PY'
import os, statistics, subprocess, sys, time
pairs, korrowan, bare, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
programs = {"shell": [korrowan], "bare": [bare]}
if os.environ.get("VESK_BENCH_NOSERVER") == "1":
    programs["shell, server off"] = [korrowan]
if os.environ.get("VESK_BENCH_NOPROBE") == "1":
    programs["shell, no probe"] = [korrowan]
for i, other in enumerate(filter(None, os.environ.get("VESK_BENCH_OTHER", "").split(":"))):
    programs["other shell %d" % (i + 1)] = [other]

def measured(name, case):
    folder = os.path.join(work, case)
    env = dict(os.environ, VESK_SMOKE="1", VESK_GAME_DIR=folder)
    if name == "shell, server off":
        env["VESK_FILE_SERVER"] = "0"
    if name == "shell, no probe":
        env["VESK_WEB_SANDBOX"] = "1"
    argv = programs[name] + ([folder] if name == "bare" else [])
    start = time.monotonic()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
                                                          (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        print("  %s did not reach ready (status %d)" % (name, os.waitstatus_to_exitcode(status)), flush=True)
        return None
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0

load = open("/proc/loadavg").read().split()[:3]
print("load average before: %s (%d cores)" % (" ".join(load), os.cpu_count()), flush=True)
names = list(programs)
for case, label in (("small", "small page"), ("files", "folder of 20,000 files")):
    # One unmeasured start of each warms the page cache and the engine's caches.
    for name in names:
        measured(name, case)
    figures = {name: [] for name in names}
    for i in range(pairs):
        order = names if i % 2 == 0 else list(reversed(names))
        for name in order:
            result = measured(name, case)
            if result:
                figures[name].append(result)
    print("%s, %d pairs (median wall s / CPU s / peak MiB of the UI process, each with"
          " its middle half in brackets):" % (label, pairs))
    med = {}
    for name in names:
        rows = figures[name]
        if not rows:
            continue
        med[name] = tuple(statistics.median(r[k] for r in rows) for k in range(3))
        spread = []
        for k, digits in ((0, 3), (1, 3), (2, 1)):
            values = [r[k] for r in rows]
            low, _, high = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
            spread.append("%.*f [%.*f-%.*f]" % (digits, med[name][k], digits, low, digits, high))
        print("  %-18s %s" % (name, "  ".join(spread)))
    if "bare" in med:
        for name in names:
            if name != "bare" and name in med:
                w, c, m = med[name]
                bw, bc, bm = med["bare"]
                print("  %-18s wall %.3fx  CPU %.3fx  memory %+.1f MiB" % (name + " / bare", w / bw, c / bc, m - bm))
    sys.stdout.flush()
load = open("/proc/loadavg").read().split()[:3]
print("load average after: %s" % " ".join(load))
PY

cat >"$WORK/inner.sh" <<'INNER'
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 400); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  sleep 0.05
done
python3 "$@"
kill "$wm" 2>/dev/null
INNER
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  bash "$WORK/inner.sh" "$WORK/measure.py" "$PAIRS" "$KORROWAN" "$BARE" "$WORK"
