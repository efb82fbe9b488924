"""Prints the command a desktop entry runs, as the desktop's launcher reads it.

    desktop_exec.py ENTRY

GLib's own reading of the entry (the one GNOME's and most desktops' launchers
use): the key file's string, field codes expanded (this entry has none but
%%), then split by GLib's shell rules. One argument per NUL-terminated field.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def main():
    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
    if info is None:
        return 1
    ok, argv = GLib.shell_parse_argv(info.get_commandline().replace("%%", "%"))
    if not ok:
        return 1
    for argument in argv:
        sys.stdout.write(argument + "\0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
