"""Reads the About panels of the running shell through the accessibility tree.

Prints one line per visible window titled "About Korrowan": "window", then one
line per text it shows ("text <label>"). Run by the system's /usr/bin/python3
inside the shell's D-Bus session.
"""
import sys

import pyatspi


def texts(node, out, depth=0):
    if node is None or depth > 40:
        return
    try:
        role = node.getRole()
        name = node.name or ""
    except Exception:
        return
    if role == pyatspi.ROLE_LABEL and name:
        out.append(name)
    for i in range(node.childCount):
        texts(node.getChildAtIndex(i), out, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is None or window.name != "About Korrowan":
                continue
            if not window.getState().contains(pyatspi.STATE_SHOWING):
                continue
            print("window")
            found = []
            texts(window, found)
            for text in found:
                print("text " + text)
    sys.stdout.flush()


main()
