"""Holds a bus name on the session bus, as another program might, and
answers no method on it. Prints "ready" once the name is its own."""

import sys

from gi.repository import Gio, GLib

DO_NOT_QUEUE = 4
PRIMARY_OWNER = 1


def main() -> int:
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", (sys.argv[1], DO_NOT_QUEUE)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    if reply.unpack()[0] != PRIMARY_OWNER:
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
