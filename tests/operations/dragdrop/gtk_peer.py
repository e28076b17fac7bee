#!/usr/bin/python3
"""A stand-in for the file manager in the desktop tests: a small GTK window at a known place.

    gtk_peer.py target X Y FOLDER READY   takes dropped files and moves them into FOLDER, as a
                                          file manager does with a move
    gtk_peer.py source X Y FILE READY     offers FILE to be dragged away

READY is written when the window is on the screen.
"""
import os
import shutil
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402


def main():
    mode, x, y, path, ready = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    window = Gtk.Window(title="peer " + mode)
    window.set_default_size(200, 200)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label=mode))
    window.add(box)
    actions = Gdk.DragAction.COPY | Gdk.DragAction.MOVE
    if mode == "target":
        box.drag_dest_set(Gtk.DestDefaults.ALL, [], actions)
        box.drag_dest_add_uri_targets()

        def received(widget, context, _x, _y, data, _info, time):
            moved = []
            for uri in data.get_uris():
                source = GLib.filename_from_uri(uri)[0]
                # The file must be there when the target reads the list.
                if os.path.isfile(source):
                    shutil.move(source, os.path.join(path, os.path.basename(source)))
                    moved.append(os.path.basename(source))
            with open(os.path.join(path, ".received"), "w") as f:
                f.write("\n".join(moved) + "\n")
            Gtk.drag_finish(context, bool(moved), False, time)

        box.connect("drag-data-received", received)
    else:
        box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], actions)
        box.drag_source_add_uri_targets()
        box.connect("drag-data-get", lambda w, c, data, i, t: data.set_uris([GLib.filename_to_uri(path, None)]))

    def shown(*_):
        with open(ready, "w") as f:
            f.write("%d %d\n" % window.get_position())
        return False

    window.connect("map-event", lambda *a: GLib.timeout_add(200, shown))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
