#!/usr/bin/env bash
# Publishes a signed bundle's files one by one, so that an installed version
# fetches only the files it lacks: each regular file once in FOLDER, named by
# its SHA-256, gzip-compressed as "<sha256>.gz" when that makes it smaller,
# and FOLDER/index listing every blob's name and length, one per line.
#
#   scripts/release-files.sh BUNDLE FOLDER
#
# The digests come from the bundle's manifest (scripts/bundle-manifest.sh),
# which the updater checks every blob against after decompressing it.
set -euo pipefail
bundle=${1:?usage: release-files.sh BUNDLE FOLDER}
folder=${2:?usage: release-files.sh BUNDLE FOLDER}
[ -f "$bundle/manifest" ] || { echo "release-files: $bundle has no manifest" >&2; exit 1; }
mkdir -p "$folder"
python3 - "$bundle" "$folder" <<'PY'
import gzip, hashlib, os, shutil, sys

bundle, folder = sys.argv[1], sys.argv[2]
index = []
seen = set()
with open(os.path.join(bundle, "manifest"), encoding="utf-8") as manifest:
    lines = manifest.read().split("\n")
for line in lines[1:]:
    fields = line.split("\t")
    if len(fields) != 5 or fields[0] != "f" or fields[3] in seen:
        continue
    digest, path = fields[3], os.path.join(bundle, fields[4])
    seen.add(digest)
    raw = os.path.join(folder, digest)
    packed = raw + ".gz"
    hasher = hashlib.sha256()
    with open(path, "rb") as source, open(raw, "wb") as plain, \
            gzip.GzipFile(packed, "wb", compresslevel=6, mtime=0) as squeezed:
        while chunk := source.read(1 << 20):
            hasher.update(chunk)
            plain.write(chunk)
            squeezed.write(chunk)
    if hasher.hexdigest() != digest:
        sys.exit("release-files: %s changed after its manifest was written" % fields[4])
    if os.path.getsize(packed) < os.path.getsize(raw):
        os.remove(raw)
        index.append("%s.gz %d" % (digest, os.path.getsize(packed)))
    else:
        os.remove(packed)
        index.append("%s %d" % (digest, os.path.getsize(raw)))
with open(os.path.join(folder, "index.tmp"), "w") as out:
    out.write("".join(entry + "\n" for entry in sorted(index)))
os.rename(os.path.join(folder, "index.tmp"), os.path.join(folder, "index"))
PY
