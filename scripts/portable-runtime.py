#!/usr/bin/env python3
"""Fills a portable bundle's runtime folder from a Debian 12 system.

    portable-runtime.py ROOT LDD_OUTPUT RUNTIME PLUGIN...

ROOT is the system (the bundle copied to ROOT/opt/Korrowan.app), LDD_OUTPUT
what its ldd said for every program and module that runs ("== PATH" before
each), RUNTIME the folder to fill. Writes:
  lib/                 each library under its soname, glibc's left out
  lib/webkitgtk-6.0/   the engine's helper programs and injected bundle
  lib/gio/modules/, lib/gstreamer-1.0/, lib/gstreamer1.0/, lib/gdk-pixbuf-2.0/, lib/gtk-4.0/
  share/glib-2.0/schemas/, share/fonts/, etc/fonts/
  libraries            soname, file name, source package and symbol versions, for the launcher
  packages             every file with the Debian package and version it came from
  share/doc/PACKAGE/copyright
The engine's compiled paths of its helpers and injected bundle are patched to
an equal-length form relative to RUNTIME (the launcher's working folder);
a string not found exactly once stops the script.
"""
import os
import re
import shutil
import subprocess
import sys

MULTIARCH = "usr/lib/x86_64-linux-gnu"
# The C library stays the system's: its loader, its parts and its name service.
GLIBC_PACKAGES = {"libc6"}
# Libraries that only work with their own release of each other: used from
# the system only together. Every other library goes by its own version.
LOCKED_SOURCES = {"webkit2gtk"}
# Made by GLib's triggers from what the packages installed.
GENERATED = {"giomodule.cache": "libglib2.0-0", "gschemas.compiled": "libglib2.0-0"}
# Compiled into the engine: where it starts its helpers and finds its injected bundle.
ENGINE_PATHS = [
    b"/usr/lib/x86_64-linux-gnu/webkitgtk-6.0",
    b"/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/injected-bundle/",
]


def fail(message):
    sys.exit("make-portable.sh: " + message)


def in_root(root, path):
    """`path` inside the system at `root` with every link followed there: an
    absolute link target means the system's own file, never this machine's."""
    parts = [part for part in path.split("/") if part]
    resolved = []
    for _ in range(256):
        if not parts:
            return "/" + "/".join(resolved)
        part = parts.pop(0)
        if part == ".":
            continue
        if part == "..":
            if resolved:
                resolved.pop()
            continue
        here = os.path.join(root, *resolved, part)
        if os.path.islink(here):
            target = os.readlink(here)
            if target.startswith("/"):
                resolved = []
            parts = [p for p in target.split("/") if p] + parts
            continue
        resolved.append(part)
    fail("too many links in %s" % path)


def relative_form(path):
    """The same length, relative to the runtime folder: ././…/lib/webkitgtk-6.0
    (an odd length gets one doubled slash, which counts once)."""
    tail = b"lib/" + path[len(b"/usr/lib/x86_64-linux-gnu/"):]
    pad = len(path) - len(tail)
    if pad < 0:
        fail("no relative form fits %s" % path.decode())
    result = b"./" * (pad // 2) + (b"/" if pad % 2 else b"") + tail
    assert len(result) == len(path)
    return result


def patch_engine(library):
    with open(library, "rb") as source:
        data = source.read()
    for path in ENGINE_PATHS:
        exact = data.count(b"\0" + path + b"\0")
        anywhere = data.count(path + b"\0")
        if exact != 1 or anywhere != 1:
            fail("the engine's path %s is in %s %d times, not once as expected; not patched"
                 % (path.decode(), os.path.basename(library), anywhere))
        data = data.replace(b"\0" + path + b"\0", b"\0" + relative_form(path) + b"\0")
    with open(library, "wb") as target:
        target.write(data)


class Packages:
    """Which installed package owns each file, with versions and source packages."""

    def __init__(self, root):
        self.root = root
        self.owner = {}
        info = os.path.join(root, "var/lib/dpkg/info")
        for name in os.listdir(info):
            if not name.endswith(".list"):
                continue
            package = name[:-5].split(":")[0]
            with open(os.path.join(info, name), encoding="utf-8", errors="replace") as listing:
                for line in listing:
                    self.owner[line.rstrip("\n")] = package
        self.version = {}
        self.source = {}
        with open(os.path.join(root, "var/lib/dpkg/status"), encoding="utf-8") as status:
            for stanza in status.read().split("\n\n"):
                fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", stanza, re.M))
                if "Package" in fields and "installed" in fields.get("Status", ""):
                    self.version[fields["Package"]] = fields.get("Version", "")
                    self.source[fields["Package"]] = fields.get("Source", fields["Package"]).split(" ")[0]

    def of(self, path):
        """The package of a path in the root (merged /usr: either spelling)."""
        candidates = [path]
        if path.startswith("/usr/lib/"):
            candidates.append(path[4:])
        elif path.startswith("/lib/"):
            candidates.append("/usr" + path)
        real = in_root(self.root, path)
        candidates += [real, real[4:] if real.startswith("/usr/lib/") else "/usr" + real]
        for candidate in candidates:
            if candidate in self.owner:
                return self.owner[candidate]
        # Written by a package's trigger when the system was set up, so no package lists it.
        if os.path.basename(path) in GENERATED:
            return GENERATED[os.path.basename(path)]
        fail("no package owns %s" % path)


def elf_versions(path):
    """The symbol versions the library defines, its own base entry left out."""
    output = subprocess.run(["objdump", "-p", path], capture_output=True, text=True, check=True).stdout
    versions, inside = [], False
    for line in output.splitlines():
        if line.startswith("Version definitions:"):
            inside = True
            continue
        if inside:
            fields = line.split()
            if not fields:
                break
            if len(fields) == 4 and fields[0].isdigit():
                if int(fields[1], 16) & 1 == 0:
                    versions.append(fields[3])
    return versions


def soname_of(path):
    output = subprocess.run(["objdump", "-p", path], capture_output=True, text=True, check=True).stdout
    found = re.search(r"^\s*SONAME\s+(\S+)", output, re.M)
    return found.group(1) if found else os.path.basename(path)


def main():
    root, ldd_output, runtime = sys.argv[1], sys.argv[2], sys.argv[3]
    plugins = sys.argv[4:]
    packages = Packages(root)
    records = []  # (runtime-relative path, source path in root)

    def take(source, relative):
        target = os.path.join(runtime, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(root, in_root(root, source).lstrip("/")), target)
        records.append((relative, source))

    # The libraries, each once under its soname.
    libraries = {}
    with open(ldd_output, encoding="utf-8") as ldd:
        for line in ldd:
            found = re.match(r"^\s*(\S+) => (/\S+) \(0x", line)
            if not found:
                continue
            path = found.group(2)
            if packages.of(path) in GLIBC_PACKAGES:
                continue
            real = in_root(root, path)
            soname = soname_of(os.path.join(root, real.lstrip("/")))
            libraries.setdefault(soname, real)
    # Loaded by name when first needed: by the shell, by the engine's GL loader.
    for soname in ("libcrypto.so.3", "libGLESv2.so.2"):
        libraries.setdefault(soname, in_root(root, "/" + MULTIARCH + "/" + soname))
    lines = []
    for soname in sorted(libraries):
        source = libraries[soname]
        take(source, "lib/" + soname)
        package = packages.of(source)
        group = packages.source[package] if packages.source[package] in LOCKED_SOURCES else soname
        lines.append("\t".join([soname, os.path.basename(source), group,
                                ",".join(elf_versions(os.path.join(runtime, "lib", soname)))]))
    with open(os.path.join(runtime, "libraries"), "w") as out:
        out.write("\n".join(lines) + "\n")

    # The engine's helper programs, the TLS and proxy modules, media plugins, image loaders, GTK's modules.
    def take_tree(folder, target, keep=lambda name: True):
        base = os.path.join(root, folder)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if keep(name):
                    relative = os.path.relpath(os.path.join(directory, name), base)
                    take("/" + os.path.join(folder, relative), os.path.join(target, relative))

    take_tree(MULTIARCH + "/webkitgtk-6.0", "lib/webkitgtk-6.0", lambda name: name != "MiniBrowser")
    take_tree(MULTIARCH + "/gio/modules", "lib/gio/modules")
    take_tree(MULTIARCH + "/gtk-4.0", "lib/gtk-4.0")
    take_tree(MULTIARCH + "/gdk-pixbuf-2.0", "lib/gdk-pixbuf-2.0", lambda name: name != "loaders.cache")
    for plugin in plugins:
        take("/%s/gstreamer-1.0/libgst%s.so" % (MULTIARCH, plugin), "lib/gstreamer-1.0/libgst%s.so" % plugin)
    # GIO starts desktop programs (the browser for a web link) through it, from
    # a path compiled into GLib.
    take("/%s/glib-2.0/gio-launch-desktop" % MULTIARCH, "lib/glib-2.0/gio-launch-desktop")
    take("/%s/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner" % MULTIARCH,
         "lib/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner")
    take_tree("usr/share/glib-2.0/schemas", "share/glib-2.0/schemas")
    take_tree("usr/share/fonts", "share/fonts")
    take_tree("etc/fonts/conf.d", "etc/fonts/conf.d", lambda name: name.endswith(".conf"))

    # The image loaders' list and the font configuration, with the runtime's
    # place filled in by the launcher (they name absolute paths).
    loaders = os.path.join(root, MULTIARCH, "gdk-pixbuf-2.0/2.10.0/loaders.cache")
    with open(loaders, encoding="utf-8") as source:
        text = source.read().replace("/" + MULTIARCH + "/gdk-pixbuf-2.0", "@RUNTIME@/lib/gdk-pixbuf-2.0")
    with open(os.path.join(runtime, "lib/gdk-pixbuf-2.0/2.10.0/loaders.cache.in"), "w") as out:
        out.write(text)
    with open(os.path.join(runtime, "etc/fonts/fonts.conf.in"), "w") as out:
        out.write("""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <!-- The system's own configuration first: its fonts and its rules. -->
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <!-- The fonts that come with the game, for systems that have none. -->
  <dir>@RUNTIME@/share/fonts</dir>
  <!-- Their rules only where the system has none (read once, not twice). -->
  @WITHOUT_SYSTEM_FONTS@<include ignore_missing="yes">@RUNTIME@/etc/fonts/conf.d</include>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
""")

    patch_engine(os.path.join(runtime, "lib/libwebkitgtk-6.0.so.4"))

    # Where every file came from, and the licences of those packages.
    shipped = set()
    with open(os.path.join(runtime, "packages"), "w") as out:
        out.write("# file\tpackage\tversion\n")
        for relative, source in sorted(records):
            package = packages.of(source)
            shipped.add(package)
            out.write("%s\t%s\t%s\n" % (relative, package, packages.version[package]))
    for package in sorted(shipped):
        copyright_file = os.path.join(root, in_root(root, "/usr/share/doc/%s/copyright" % package).lstrip("/"))
        if not os.path.isfile(copyright_file):
            fail("the package %s has no copyright file" % package)
        target = os.path.join(runtime, "share/doc", package)
        os.makedirs(target, exist_ok=True)
        shutil.copy(copyright_file, os.path.join(target, "copyright"))
    print("make-portable.sh: %d libraries and %d other files from %d packages"
          % (len(libraries), len(records) - len(libraries), len(shipped)), file=sys.stderr)


if __name__ == "__main__":
    main()
