"""The window on an accessibility bus of its own, read as a screen reader reads it.

AccessibilityBus starts, in a folder of its own that it removes again: a virtual X display
(Xvfb), a D-Bus session bus and the accessibility bus (at-spi-bus-launcher, which starts the
AT-SPI registry on it). WindowOnBus starts on it a simulated sensor (solvanti-sim, as COM1)
and solvanti-config with an empty configuration. Each stops everything it started. Controls
are found by their accessible description, which is their name in the panel file
("CountsDisplay"), and read through AT-SPI (pyatspi): the calls a screen reader or a GUI test
tool makes, over the same D-Bus interfaces.

    with WindowOnBus(bin_dir) as w:
        w.show_page("Measurement")
        w.press("SingleMeasurementButton")
        w.wait_for_text("StatusText", "OK!")
        print(w.text("CountsDisplay"))

From a shell, the texts of named controls after an optional page and button press:

    python3 tests/a11y/atspi_window.py --bin build/bin --page Measurement \\
        --press SingleMeasurementButton --until StatusText=OK! CountsDisplay StatusLed
"""

import argparse
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
EVENTS = ("object:text-changed", "object:property-change:accessible-name",
          "object:property-change:accessible-value")


def _stop(procs):
    """Ends each process group, last started first, and waits for it."""
    for p in reversed(procs):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        for stream in (p.stdin, p.stdout):
            if stream is not None:
                stream.close()


class AccessibilityBus:
    """A virtual display, a session bus and the accessibility bus, in a folder of their own.

    AT-SPI's client library joins the accessibility bus once per process, so a process has
    one of these (shared_bus()) and starts windows on it one after another."""

    def __init__(self, screen="1024x600x24", base=None):
        self.screen = screen
        self.base = base
        self.folder = None
        self.env = None
        self._procs = []
        self.atspi = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def spawn(self, argv, env=None, **kwargs):
        p = subprocess.Popen(argv, env=env or self.env, start_new_session=True, **kwargs)
        self._procs.append(p)
        return p

    def _start(self):
        base = self.base or os.environ.get("SOLVANTI_A11Y_TMP") or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="a11y-", dir=base)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "AT_SPI", "QT_", "WAYLAND", "XDG_", "SOLVANTI_"))}
        env.update(
            HOME=self.folder,
            TMPDIR=self.folder,
            XDG_RUNTIME_DIR=self.folder,  # the buses' sockets and dconf's files go here
            XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
            XDG_DATA_HOME=os.path.join(self.folder, "data"),
            XDG_CACHE_HOME=os.path.join(self.folder, "cache"),
        )
        env.pop("DISPLAY", None)
        self.env = env

        # A display number that Xvfb picks itself and writes to a pipe once it listens.
        r, w = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", self.screen,
                    "-nolisten", "tcp", "-noreset"],
                   pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display_number = f.readline().strip()
        if not self.display_number:
            raise RuntimeError("Xvfb did not start")
        env["DISPLAY"] = ":" + self.display_number

        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                          "--print-address",
                          "--address=unix:path=" + os.path.join(self.folder, "session-bus")],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        if not env["DBUS_SESSION_BUS_ADDRESS"]:
            raise RuntimeError("dbus-daemon did not start")

        # --a11y=1 sets org.a11y.Status.IsEnabled, as a desktop with a screen reader does: Qt
        # then starts its bridge without being told by QT_LINUX_ACCESSIBILITY_ALWAYS_ON.
        self.spawn([BUS_LAUNCHER, "--launch-immediately", "--a11y=1"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # This process is the screen reader: it finds the buses through the same variables.
        os.environ["DISPLAY"] = env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        import pyatspi
        self.atspi = pyatspi
        # One listener for the bus's life: AT-SPI's client keeps listeners per process.
        self.events = []  # (control name or "", event type, detail1, detail2, any_data)
        pyatspi.Registry.registerEventListener(self._on_event, *EVENTS)
        end = time.monotonic() + 20
        while True:
            try:
                pyatspi.Registry.getDesktop(0).childCount
                break
            except Exception:
                if time.monotonic() > end:
                    raise RuntimeError("the AT-SPI registry did not answer")
                time.sleep(0.05)

    def _on_event(self, event):
        source = ""
        try:
            source = event.source.description if event.source is not None else ""
        except Exception:
            pass
        self.events.append((source, event.type, event.detail1, event.detail2, event.any_data))

    def close(self):
        if self.atspi is not None:
            try:
                self.atspi.Registry.deregisterEventListener(self._on_event, *EVENTS)
            except Exception:
                pass
        _stop(self._procs)
        self._procs = []
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def leftovers(self):
        """What is left of this bus after close(): X's files in /tmp, processes that still
        have its folder in their environment."""
        left = []
        if getattr(self, "display_number", None):
            for path in ("/tmp/.X%s-lock" % self.display_number,
                         "/tmp/.X11-unix/X%s" % self.display_number):
                if os.path.exists(path):
                    left.append(path)
        return left


_shared = None


def shared_bus():
    """The process's one accessibility bus, started on first use and stopped at exit."""
    global _shared
    if _shared is None:
        _shared = AccessibilityBus()
        _shared.__enter__()
        atexit.register(_shared.close)
    return _shared


class WindowOnBus:
    """solvanti-config with a simulated sensor as COM1, on an accessibility bus, with a
    configuration folder of its own. Stops both at the end."""

    def __init__(self, bin_dir, bus=None, sim_args=(), app_args=(), env=None, sim_line=None):
        # sim_line: the link the simulator's own arguments make (a --bus line), as COM 1.
        self.sim_line = sim_line
        self.bin_dir = os.path.abspath(bin_dir)
        self.bus = bus
        self.sim_args = list(sim_args)
        self.app_args = list(app_args)
        self.extra_env = dict(env or {})
        self._procs = []
        self._found = {}
        self.folder = None
        self.sim = None
        self.app = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start(self):
        if self.bus is None:
            self.bus = shared_bus()
        self.atspi = self.bus.atspi
        self.folder = tempfile.mkdtemp(prefix="window-", dir=self.bus.folder)
        env = dict(self.bus.env)
        env.update(HOME=self.folder, XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                   XDG_DATA_HOME=os.path.join(self.folder, "data"))
        link = self.sim_line or os.path.join(self.folder, "COM1")
        own_link = [] if self.sim_line else ["--link", link]
        self.sim = subprocess.Popen([os.path.join(self.bin_dir, "solvanti-sim")] + own_link
                                    + self.sim_args, env=env, start_new_session=True,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        self._procs.append(self.sim)
        self.sim.stdout.readline()  # its device path: it serves from now on
        env["SOLVANTI_COM1"] = link
        env.update(self.extra_env)

        self.bus.events.clear()
        self.app = subprocess.Popen([os.path.join(self.bin_dir, "solvanti-config")]
                                    + self.app_args, env=env, start_new_session=True)
        self._procs.append(self.app)
        self.window = self.wait_until(self._find_window, 30, "the window on the accessibility bus")

    def _find_window(self):
        for app in self.atspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != self.app.pid:
                    continue
            except Exception:
                continue
            for child in app:
                if child is not None and child.name.startswith("Solvanti"):
                    self.application = app
                    return child
        return None

    def quit(self):
        """Quits the window as a user would (its Quit button) and waits for it to end."""
        self.press("QuitButton")
        try:
            return self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise AssertionError("solvanti-config did not end after Quit")

    def close(self):
        _stop(self._procs)
        self._procs = []
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    # ---- the simulated sensor ----

    def sim_command(self, line):
        """A command on the simulator's standard input ("counts 812"); returns its answer."""
        self.sim.stdin.write(line + "\n")
        self.sim.stdin.flush()
        return self.sim.stdout.readline().strip()

    # ---- waiting ----

    def pump(self, seconds=0.0):
        """Lets AT-SPI deliver the events that have come in (and waits up to `seconds`)."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def wait_until(self, predicate, timeout, what):
        """Waits (delivering events) until predicate() gives a true value, and returns it."""
        end = time.monotonic() + timeout
        while True:
            self.pump()
            value = predicate()
            if value:
                return value
            if self.app is not None and self.app.poll() is not None:
                raise AssertionError("solvanti-config ended (%s) while waiting for %s"
                                     % (self.app.returncode, what))
            if time.monotonic() > end:
                raise AssertionError("timed out after %ss waiting for %s" % (timeout, what))
            time.sleep(0.05)

    def wait_for_text(self, name, expected, timeout=20):
        last = []

        def there():
            last[:] = [self.text(name)]
            return last[0] == expected
        try:
            self.wait_until(there, timeout, "%s to read %r" % (name, expected))
        except AssertionError as e:
            raise AssertionError("%s (it reads %r)" % (e, last[0] if last else None))

    # ---- controls ----

    def control(self, name, timeout=10):
        """The accessible of the control that the panel file names `name`, in any of the
        application's windows that shows."""
        a = self._found.get(name)
        if a is not None:
            return a

        def find():
            return self.atspi.findDescendant(self.application, lambda x: x is not None
                                             and x.description == name, breadth_first=True)
        a = self.wait_until(find, timeout, "control %s on the bus" % name)
        self._found[name] = a
        return a

    def role(self, name):
        return self.control(name).getRoleName()

    def name(self, name):
        return self.control(name).name

    def interfaces(self, name):
        return set(self.control(name).get_interfaces())

    def text(self, name):
        """What the control gives through the AT-SPI Text interface, whole."""
        return self.control(name).queryText().getText(0, -1)

    def value(self, name):
        return self.control(name).queryValue().currentValue

    def actions(self, name):
        action = self.control(name).queryAction()
        return [action.getName(i) for i in range(action.nActions)]

    def do_action(self, name, action_name):
        action = self.control(name).queryAction()
        for i in range(action.nActions):
            if action.getName(i) == action_name:
                if not action.doAction(i):
                    raise AssertionError("%s refused %s" % (name, action_name))
                return
        raise AssertionError("%s has no action %s (it has %s)"
                             % (name, action_name, self.actions(name)))

    def press(self, name):
        self.do_action(name, "Press")

    def answer(self, label, timeout=10):
        """Presses the button `label` ("Yes") of the question the window shows now, and gives
        back the question's text, as a screen reader user would hear it."""
        def find():
            for top in self.application:
                if top is None or top.getRoleName() not in ("dialog", "alert"):
                    continue
                button = self.atspi.findDescendant(
                    top, lambda x: x is not None and x.getRoleName() == "push button"
                    and x.name.replace("&", "") == label, breadth_first=True)
                if button is not None:
                    labels = self.atspi.findAllDescendants(
                        top, lambda x: x is not None and x.getRoleName() == "label")
                    texts = [x.queryText().getText(0, -1) if "Text" in x.get_interfaces()
                             else "" for x in labels]
                    texts = [t or x.name for t, x in zip(texts, labels)]
                    return button, " ".join(t for t in texts if t)
            return None
        button, question = self.wait_until(find, timeout, "a question with a %r button" % label)
        button.queryAction().doAction(0)
        self.pump(0.1)
        return question

    def show_page(self, title):
        """Selects the tab page `title` as a screen reader user would (its page tab)."""
        def tab():
            return self.atspi.findDescendant(self.window, lambda x: x is not None
                                             and x.getRoleName() == "page tab"
                                             and x.name == title)
        page_tab = self.wait_until(tab, 10, "page tab %s" % title)
        action = page_tab.queryAction()
        action.doAction(0)
        self.pump(0.1)

    def cell(self, name, row, column):
        """The name of the table cell at row, column (from 0) of a table control."""
        table = self.control(name).queryTable()
        return table.getAccessibleAt(row, column).name

    def table_size(self, name):
        table = self.control(name).queryTable()
        return table.nRows, table.nColumns

    # ---- events ----

    def events(self, name, kind=""):
        """Events heard from the control so far: (type, detail1, detail2, data) tuples."""
        self.pump()
        return [e[1:] for e in self.bus.events
                if e[0] == name and str(e[1]).startswith(kind)]

    def forget_events(self):
        self.pump()
        self.bus.events.clear()

    def inserted_texts(self, name):
        """The texts the control announced as inserted, in order."""
        return [str(e[3]) for e in self.events(name, "object:text-changed:insert")]


def main():
    parser = argparse.ArgumentParser(description="Reads named controls of the window over "
                                     "AT-SPI, on a private bus with a simulated sensor.")
    parser.add_argument("--bin", required=True, help="folder of solvanti-config and -sim")
    parser.add_argument("--page", help="tab page to show first")
    parser.add_argument("--press", action="append", default=[], help="button to press")
    parser.add_argument("--until", help="NAME=TEXT to wait for after pressing")
    parser.add_argument("controls", nargs="*")
    args = parser.parse_args()
    with WindowOnBus(args.bin) as w:
        if args.page:
            w.show_page(args.page)
        for button in args.press:
            w.press(button)
        if args.until:
            control, _, expected = args.until.partition("=")
            w.wait_for_text(control, expected)
        for name in args.controls:
            c = w.control(name)
            text = c.queryText().getText(0, -1) if "Text" in c.get_interfaces() else None
            print("%s: role=%r name=%r text=%r" % (name, c.getRoleName(), c.name, text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
