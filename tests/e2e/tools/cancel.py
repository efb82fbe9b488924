"""Presses Cancel on the update's progress panel at a chosen moment.

    cancel.py FOLDER PATTERN [SECONDS]

Waits up to SECONDS (default 60) for the panel (a showing window named
"Update" with a Cancel button) and for a non-empty file in FOLDER whose name
matches the regular expression PATTERN, then prints the panel as alert.py does,
presses Cancel and prints {"running": ...}: whether such a file was still there
right after the press. Exits 1 when the panel or the file never shows. Run by
the system's /usr/bin/python3 inside the shell's D-Bus session.
"""
import json
import os
import re
import sys
import time

from alert import find, walk


def matching(folder, pattern):
    try:
        names = os.listdir(folder)
    except OSError:
        return False
    for name in names:
        if pattern.search(name):
            try:
                if os.path.getsize(os.path.join(folder, name)) > 0:
                    return True
            except OSError:
                pass
    return False


def main():
    folder, pattern = sys.argv[1], re.compile(sys.argv[2])
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 60)
    window = None
    while window is None:
        try:
            window = find("Update")
        except Exception:
            window = None
        if window is None:
            if time.monotonic() > deadline:
                return 1
            time.sleep(0.1)
    while not matching(folder, pattern):
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.01)
    texts, buttons = [], []
    walk(window, texts, buttons)
    cancel = [node for label, node in buttons if label == "Cancel"]
    if not cancel:
        return 1
    cancel[0].queryAction().doAction(0)
    running = matching(folder, pattern)
    print(json.dumps({"title": window.name, "texts": texts, "buttons": [b[0] for b in buttons]}))
    print(json.dumps({"running": running}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
