#!/usr/bin/python3
# A stand-in for logind on a private system bus: the Manager's GetSession, GetSessionByPID and
# Inhibit (one end of a pipe; its closing is noticed), and a Control interface through which a
# test makes it send PrepareForSleep, PrepareForShutdown, a session's Lock and Unlock, and a
# session's PropertiesChanged.
#   fake_logind.py <log file>
# Every call and every closed inhibitor is appended to the log, one line each.
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
ROOT = "/org/freedesktop/login1"

log_path = sys.argv[1]


def log(line):
    with open(log_path, "a") as out:
        out.write(line + "\n")


class Session(dbus.service.Object):
    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        pass

    @dbus.service.signal(SESSION, signature="")
    def Unlock(self):
        pass

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, ROOT)
        self.bus = bus
        self.sessions = {}

    def session(self, name):
        path = ROOT + "/session/" + name
        if path not in self.sessions:
            self.sessions[path] = Session(self.bus, path)
        return dbus.ObjectPath(path)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        log("GetSession " + session_id)
        if session_id != os.environ.get("FAKE_LOGIND_SESSION", session_id):
            raise dbus.exceptions.DBusException("No such session", name="org.freedesktop.login1.NoSuchSession")
        return self.session("_3" + session_id)

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        log("GetSessionByPID %d" % pid)
        return self.session("bypid")

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        log("Inhibit %s|%s|%s|%s" % (what, who, why, mode))
        kept, given = os.pipe()

        def closed(fd, condition):
            log("released")
            os.close(fd)
            return False

        GLib.io_add_watch(kept, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, closed)
        handed = dbus.types.UnixFd(given)
        os.close(given)
        return handed

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, starting):
        pass

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForShutdown(self, starting):
        pass

    @dbus.service.method("test.Control", in_signature="sb", out_signature="")
    def Emit(self, name, starting):
        getattr(self, name)(starting)

    @dbus.service.method("test.Control", in_signature="ss", out_signature="")
    def EmitSession(self, session, name):
        getattr(self.sessions[ROOT + "/session/" + session], name)()

    # One boolean property changed (none where name is empty), and the comma-separated
    # invalidated ones; interface is the one the properties belong to.
    @dbus.service.method("test.Control", in_signature="sssbs", out_signature="")
    def EmitProperties(self, session, interface, name, value, invalidated):
        changed = dbus.Dictionary({name: dbus.Boolean(value)} if name else {}, signature="sv")
        gone = dbus.Array([n for n in invalidated.split(",") if n], signature="s")
        self.session(session)
        self.sessions[ROOT + "/session/" + session].PropertiesChanged(interface, changed, gone)


DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
manager = Manager(bus)
name = dbus.service.BusName("org.freedesktop.login1", bus)
log("ready")
GLib.MainLoop().run()
