#!/usr/bin/python3
# A small window at the screen's top-left corner that drags the URIs given
# on the command line as text/uri-list, as a file manager does.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk

window = Gtk.Window(title="drag-source")
window.set_default_size(80, 80)
window.move(0, 0)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag"))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris(sys.argv[1:]))
window.add(box)
window.connect("map-event", lambda *_: print("ready", flush=True))
window.show_all()
Gtk.main()
