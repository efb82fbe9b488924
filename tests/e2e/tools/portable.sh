# Helpers for the portable copy's cases; sourced after lib.sh.

SOURCE_DIR=$(cd "$E2E_DIR/../.." && pwd)

# Makes the portable folder of the built bundle at FOLDER/Korrowan (without
# its archive) and runs the cases' shell from it.
make_portable() { # folder
  PORTABLE_ARCHIVE=0 "$SOURCE_DIR/scripts/make-portable.sh" "$BUNDLE" "$1" >"$WORK/make-portable.log" 2>&1 \
    || { cat "$WORK/make-portable.log"; fail "make-portable.sh failed"; }
  PORTABLE=$1/Korrowan
  KORROWAN=$PORTABLE/korrowan
}

# Process ids of running programs whose executable is PATH.
processes_running() { # path
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$1" ] || continue
    pid=${exe#/proc/}
    echo "${pid%/exe}"
  done
}

# Bundled libraries in the maps file whose system copy (in this system's
# package database) is at least as new: none should be.
bundled_not_newer() { # maps-file runtime
  python3 - "$1" "$2" <<'PY'
import os, re, subprocess, sys
maps, runtime = sys.argv[1], sys.argv[2]
bundled = {}
for line in open(os.path.join(runtime, "packages")):
    if not line.startswith("#"):
        path, package, version = line.rstrip("\n").split("\t")
        bundled[path] = (package, version)
lib = os.path.join(runtime, "lib") + "/"
mapped = sorted({line.split()[-1] for line in open(maps) if lib in line})
for path in mapped:
    soname = path[len(lib):]
    if "/" in soname or "lib/" + soname not in bundled:
        continue
    package, version = bundled["lib/" + soname]
    for folder in ("/usr/lib/x86_64-linux-gnu/", "/lib/x86_64-linux-gnu/"):
        owner = subprocess.run(["dpkg-query", "-S", folder + soname], capture_output=True, text=True)
        if owner.returncode != 0:
            continue
        host = owner.stdout.split(":")[0]
        host_version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", host], capture_output=True,
                                      text=True).stdout
        if subprocess.run(["dpkg", "--compare-versions", host_version, "ge", version]).returncode == 0:
            print("%s: bundled %s %s, the system's %s %s" % (soname, package, version, host, host_version))
        break
PY
}
