#!/usr/bin/python3
# Stands in for the desktop's file manager on the session bus: appends the
# URIs of every ShowItems call to the file named by argv[1].
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name='org.freedesktop.FileManager1'>
<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>
</interface></node>"""
node = Gio.DBusNodeInfo.new_for_xml(XML)


def on_call(conn, sender, path, iface, method, params, invocation):
    with open(sys.argv[1], "a") as f:
        f.write("\n".join(params.unpack()[0]) + "\n")
    invocation.return_value(None)


def on_bus(conn, name):
    conn.register_object("/org/freedesktop/FileManager1", node.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", 0, on_bus,
                 lambda *_: print("ready", flush=True), lambda *_: sys.exit(1))
GLib.MainLoop().run()
