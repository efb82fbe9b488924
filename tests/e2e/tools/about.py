"""Reads the shell's windows through the accessibility tree.

Without arguments: one line per visible window titled "About Korrowan":
"window", then one line per text it shows ("text <label>").
With "menubar": one line "menubar" per visible menu bar of the window "Korrowan".
Run by the system's /usr/bin/python3 inside the shell's D-Bus session.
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


def menubars(node, depth=0):
    if node is None or depth > 40:
        return 0
    try:
        if node.getRole() == pyatspi.ROLE_MENU_BAR and node.getState().contains(pyatspi.STATE_VISIBLE):
            return 1
        return sum(menubars(node.getChildAtIndex(i), depth + 1) for i in range(node.childCount))
    except Exception:
        return 0


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    if sys.argv[1:] == ["menubar"]:
        for app in desktop:
            for i in range(app.childCount if app else 0):
                window = app.getChildAtIndex(i)
                if window is not None and window.name == "Korrowan":
                    print("menubar\n" * menubars(window), end="")
        sys.stdout.flush()
        return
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
