"""A small window, titled "drag source", that offers a file when dragged.

    drag_source.py FILE

The whole window is a drag source of FILE as a file list and as text/uri-list,
as a file manager offers one; a test drags from it with xdotool. Run by the system's
/usr/bin/python3 in the shell's display.
"""
import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, GLib, GObject, Gtk  # noqa: E402

path = sys.argv[1]
uri = Gio.File.new_for_path(path).get_uri()


def offer():
    files = GObject.Value(Gdk.FileList, Gdk.FileList.new_from_list([Gio.File.new_for_path(path)]))
    return Gdk.ContentProvider.new_union([
        Gdk.ContentProvider.new_for_value(files),
        Gdk.ContentProvider.new_for_bytes("text/uri-list", GLib.Bytes.new((uri + "\r\n").encode())),
    ])


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="drag source")
    window.set_default_size(200, 200)
    label = Gtk.Label(label="drag me")
    source = Gtk.DragSource()
    source.set_actions(Gdk.DragAction.COPY)
    source.connect("prepare", lambda *_: offer())
    label.add_controller(source)
    window.set_child(label)
    window.present()


app = Gtk.Application(application_id="org.example.DragSource", flags=Gio.ApplicationFlags.NON_UNIQUE)
app.connect("activate", activate)
app.run([])
