"""A private desktop for tests of the real program: an X server (Xvfb), a session bus and an
accessibility bus, and the program driven through the accessibility bus (AT-SPI).

When the X server or the accessibility bus cannot start, the test is skipped (exit status 77)
with the reason; every other failure fails the test.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

SKIPPED = 77

# Waits for the desktop and the program are bounded so that a broken start-up fails instead of
# hanging; they are generous because the machine may be busy. Nothing here measures speed.
START_WAIT = 60.0
WAIT = 60.0


class Skip(Exception):
    """The desktop itself cannot run here."""


def wait_until(predicate, what, timeout=WAIT, interval=0.05):
    """Returns the first true value of `predicate`, or fails naming `what`."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(interval)


class Desktop:
    """Xvfb, a session bus and an accessibility bus, private to one test run."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="pellora-desktop-")
        self.processes = []  # started here, stopped in reverse order
        self.env = dict(os.environ)

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _spawn(self, args, **kwargs):
        process = subprocess.Popen(args, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def _start(self):
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER",
                     "DISPLAY", "PELLORA_NONINTERACTIVE", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        # The accessibility bus puts its socket here; parallel runs must not share one.
        runtime = os.path.join(self.work, "xdg")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["HOME"] = os.path.join(self.work, "home")
        os.mkdir(self.env["HOME"])

        # 1. The X server picks a free display and writes its number when it is ready.
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            raise Skip("Xvfb is not installed (scripts/install-deps installs xvfb)")
        read_fd, write_fd = os.pipe()
        with open(os.path.join(self.work, "xvfb.log"), "wb") as log:
            server = self._spawn([xvfb, "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                  "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stdout=log,
                                 stderr=subprocess.STDOUT)
        os.close(write_fd)
        display = self._read_line(read_fd, server)
        os.close(read_fd)
        if not display:
            raise Skip("the X server Xvfb could not start: " + self._tail("xvfb.log"))
        self.env["DISPLAY"] = ":" + display

        # 2. The session bus.
        daemon = shutil.which("dbus-daemon")
        if not daemon:
            raise Skip("dbus-daemon is not installed (scripts/install-deps installs it)")
        read_fd, write_fd = os.pipe()
        with open(os.path.join(self.work, "dbus.log"), "wb") as log:
            bus = self._spawn([daemon, "--session", "--nofork", "--nopidfile", "--print-address=%d" % write_fd],
                              pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        address = self._read_line(read_fd, bus)
        os.close(read_fd)
        if not address:
            raise Skip("the session bus (dbus-daemon) could not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.update({k: self.env[k] for k in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR")})
        for name in ("AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
            os.environ.pop(name, None)

        # 3. The accessibility bus, switched on.
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if not os.access(launcher, os.X_OK):
            raise Skip("the accessibility bus launcher is not installed (scripts/install-deps installs "
                       "at-spi2-core)")
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Gio, GLib
        except (ImportError, ValueError) as error:
            raise Skip("python3-gi with gir1.2-atspi-2.0 is not installed: %s" % error)
        with open(os.path.join(self.work, "a11y.log"), "wb") as log:
            self._spawn([launcher, "--launch-immediately"], stdout=log, stderr=subprocess.STDOUT)
        connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

        def bus_owned():
            reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                         Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]

        try:
            wait_until(bus_owned, "the accessibility bus", START_WAIT)
        except AssertionError:
            raise Skip("the accessibility bus (at-spi-bus-launcher) did not start")
        connection.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                             GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                             None, Gio.DBusCallFlags.NONE, -1, None)
        reply = connection.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                     Gio.DBusCallFlags.NONE, -1, None)
        self.a11y_address = reply.unpack()[0]
        connection.close_sync(None)

    def _read_line(self, fd, process):
        """The first line written to `fd`, or "" when `process` ends or START_WAIT passes."""
        data = b""
        end = time.monotonic() + START_WAIT
        os.set_blocking(fd, False)
        while b"\n" not in data and time.monotonic() < end:
            try:
                chunk = os.read(fd, 256)
            except BlockingIOError:
                chunk = None
            if chunk:
                data += chunk
                continue
            if chunk == b"" or process.poll() is not None:
                break
            time.sleep(0.02)
        return data.split(b"\n")[0].decode().strip() if b"\n" in data else ""

    def _tail(self, name):
        try:
            with open(os.path.join(self.work, name), errors="replace") as f:
                return " | ".join(f.read().strip().splitlines()[-3:]) or "no output"
        except OSError:
            return "no log"

    def print_logs(self):
        """The output of everything started here, for a failure's report."""
        for folder, _, files in os.walk(self.work):
            for name in sorted(files):
                if name.endswith(".log"):
                    with open(os.path.join(folder, name), errors="replace") as f:
                        text = f.read().strip()
                    if text:
                        print("--- %s\n%s" % (os.path.relpath(os.path.join(folder, name), self.work), text[-4000:]))

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
        shutil.rmtree(self.work, ignore_errors=True)


class Program:
    """The program under test, started in the desktop and found on the accessibility bus."""

    def __init__(self, desktop, path, args=()):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio
        self.Atspi = Atspi
        self.desktop = desktop
        root = tempfile.mkdtemp(prefix="program-", dir=desktop.work)
        env = dict(desktop.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "PELLORA_USER_CONFIG": os.path.join(root, "user"),
            "PELLORA_MACHINE_CONFIG": os.path.join(root, "machine"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "TMPDIR": os.path.join(root, "tmp"),
        })
        for folder in ("user", "machine", "config", "tmp"):
            os.mkdir(os.path.join(root, folder))
        self.log = os.path.join(root, "program.log")
        with open(self.log, "wb") as log:
            self.process = desktop._spawn([path] + list(args), stdout=log, stderr=subprocess.STDOUT)
        self.app = wait_until(self._find_application, "the program on the accessibility bus", START_WAIT)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            desktop.a11y_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def _find_application(self):
        if self.process.poll() is not None:
            raise AssertionError("the program ended with status %s: %s" % (self.process.returncode, self.output()))
        desk = self.Atspi.get_desktop(0)
        for i in range(desk.get_child_count()):
            app = desk.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def output(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def alive(self):
        return self.process.poll() is None

    # Finding things. Lists are not walked into (their cells are read through the table), nor
    # are the parts of a combo or spin box (they belong to it), unless the search starts there.
    LEAVES = ("tree", "tree table", "table", "list", "combo box", "spin button")

    def find_all(self, root, role=None, name=None, where=None):
        found = []

        def walk(node):
            if node is None:
                return
            node_role = node.get_role_name()
            if (role is None or node_role == role) and (name is None or node.get_name() == name) and (
                    where is None or where(node)):
                found.append(node)
            if node_role in self.LEAVES and node is not root:
                return
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i))

        walk(root)
        return found

    def find(self, root, role=None, name=None, where=None):
        """The one control that matches, waited for."""
        def one():
            matches = self.find_all(root, role, name, where)
            return matches[0] if len(matches) == 1 else None
        return wait_until(one, "one %s named %r" % (role or "control", name))

    def windows(self, role=None):
        """The program's top-level windows on the screen (windows made once and kept hidden
        between uses are left out)."""
        from gi.repository import GLib
        showing = self.Atspi.StateType.SHOWING
        found = []
        for i in range(self.app.get_child_count()):
            # A window that closes while it is looked at is gone from the bus: it is no window.
            try:
                w = self.app.get_child_at_index(i)
                if w is not None and (role is None or w.get_role_name() == role) and \
                        w.get_state_set().contains(showing):
                    found.append(w)
            except GLib.Error:
                continue
        return found

    def window(self, role, where=lambda w: True, what=None):
        """The top-level window of `role` for which `where` holds, waited for."""
        def one():
            matches = [w for w in self.windows(role) if where(w)]
            return matches[0] if matches else None
        return wait_until(one, what or ("a window of role " + role))

    def main_window(self):
        return self.window("frame", lambda w: w.get_name().startswith("Pellora"), "the main window")

    # Acting.
    def press(self, control):
        """Runs the control's first action without waiting for its answer: an action that opens
        a modal window answers only when that window closes."""
        from gi.repository import Gio, GLib
        message = Gio.DBusMessage.new_method_call(control.app.bus_name, control.path, "org.a11y.atspi.Action",
                                                   "DoAction")
        message.set_body(GLib.Variant("(i)", (0,)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self.bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        self.bus.flush_sync(None)

    def click(self, control, across=0.5):
        """A real mouse click on the control (for controls without an action), `across` its width
        from the left. Two clicks on one spot in quick succession would be a double click: click
        a second time at another spot."""
        box = control.get_extents(self.Atspi.CoordType.SCREEN)
        assert box.width > 0 and box.height > 0, "%r is not on the screen" % control.get_name()
        assert self.Atspi.generate_mouse_event(box.x + int(box.width * across), box.y + box.height // 2, "b1c")

    def set_text(self, control, text):
        assert control.set_text_contents(text), "could not type into %r" % control.get_name()

    # Reading.
    def rows(self, table):
        """Every row of a table as a list of cell texts."""
        Table = self.Atspi.Table
        columns = Table.get_n_columns(table)
        return [[Table.get_accessible_at(table, r, c).get_name() for c in range(columns)]
                for r in range(Table.get_n_rows(table))]

    def column(self, table, caption):
        """The index of the column whose header reads `caption`."""
        Table = self.Atspi.Table
        for c in range(Table.get_n_columns(table)):
            if Table.get_column_header(table, c).get_name().strip() == caption:
                return c
        raise AssertionError("no column %r" % caption)


def run(scenarios):
    """Command line of a test program: PROGRAM SCENARIO. Runs the scenario in a private desktop."""
    if len(sys.argv) != 3 or sys.argv[2] not in scenarios:
        print("usage: %s PROGRAM {%s}" % (sys.argv[0], "|".join(sorted(scenarios))), file=sys.stderr)
        return 2
    program, name = sys.argv[1:]
    try:
        with Desktop() as desktop:
            try:
                scenarios[name](desktop, program)
            except Exception:
                traceback.print_exc()
                desktop.print_logs()
                print("FAILED: %s" % name)
                return 1
    except Skip as reason:
        print("SKIPPED: %s" % reason)
        return SKIPPED
    print("PASSED: %s" % name)
    return 0
