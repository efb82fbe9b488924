"""Reads an alert of the running shell through the accessibility tree and answers it.

    alert.py TITLE [BUTTON] [SECONDS]

Waits up to SECONDS (default 30) for a showing window named TITLE, then prints
it as JSON: {"title": ..., "texts": [labels outside buttons, in order],
"buttons": [button labels, in order of the tree]}. With BUTTON, presses the
button whose label is BUTTON. Exits 1 when no such window appears. Run by the
system's /usr/bin/python3 inside the shell's D-Bus session.
"""
import json
import sys
import time

import pyatspi


def walk(node, texts, buttons, depth=0):
    if node is None or depth > 40:
        return
    try:
        role = node.getRole()
    except Exception:
        return
    if role == pyatspi.ROLE_PUSH_BUTTON:
        labels = []
        collect_labels(node, labels, depth)
        label = labels[0] if labels else (node.name or "")
        buttons.append((label, node))
        return
    if role == pyatspi.ROLE_LABEL and node.name:
        texts.append(node.name)
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), texts, buttons, depth + 1)


def collect_labels(node, out, depth):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_LABEL and child.name:
            out.append(child.name)
        collect_labels(child, out, depth + 1)


def find(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is None or window.name != title:
                continue
            # GTK reports a modal alert as visible but not always as showing.
            states = window.getState()
            if states.contains(pyatspi.STATE_SHOWING) or states.contains(pyatspi.STATE_VISIBLE):
                return window
    return None


def main():
    title = sys.argv[1]
    press = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 30)
    window = None
    while window is None:
        try:
            window = find(title)
        except Exception:
            window = None
        if window is None:
            if time.monotonic() > deadline:
                return 1
            time.sleep(0.2)
    texts, buttons = [], []
    walk(window, texts, buttons)
    print(json.dumps({"title": window.name, "texts": texts, "buttons": [b[0] for b in buttons]}))
    sys.stdout.flush()
    if press:
        for label, node in buttons:
            if label == press:
                node.queryAction().doAction(0)
                return 0
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
