"""The menu as a screen reader sees it: the real program on a private Xvnc, read
from the accessibility bus (AT-SPI) through libatspi, as Orca reads it. The
test runs inside its own session bus (dbus-run-session) and starts the
accessibility bus itself."""

import os
import shutil
import signal
import tempfile
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

import menu_scene as ms  # noqa: E402
import xharness as xh  # noqa: E402
from xharness import XServer, XTestCase  # noqa: E402

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
READER_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
LETTERS = [chr(c) for c in range(ord("a"), ord("z") + 1)]
DEFAULT_STATUS = "w w w . q u i l l o r e . f r"
# Summaries of a, b and d; c's empty line gives the default text, the letters past the file's
# end an empty one.
SUMMARIES = {"a": "Anthologie à lire", "b": "Bouts-rimés", "c": DEFAULT_STATUS, "d": "Dactylo"}
ABOUT_TEXT = "varnelle korvenne, éditeur — 14, rue du Pressoir, 35000 Rennes"


def write_collection(root):
    """Sommaire.txt in the Windows code page (a, b, an empty line for c, d) and a c.exe that
    leaves a mark when started."""
    lines = [SUMMARIES["a"], SUMMARIES["b"], "", SUMMARIES["d"]]
    with open(os.path.join(root, "Sommaire.txt"), "wb") as f:
        f.write(b"".join((b"x: " + line.encode("cp1252") if line else b"") + b"\r\n"
                         for line in lines))
    mark = os.path.join(root, "c-started")
    xh.write_program(os.path.join(root, "c.exe"), "#!/bin/sh\ntouch %s\n" % mark)
    return mark


def accessibility_bus_address():
    """The address the session bus gives for the accessibility bus, or None."""
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 1000,
                              None)
        return reply.unpack()[0]
    except GLib.Error:
        return None


def pump(seconds=0.0):
    """Runs the GLib loop that delivers AT-SPI events, for about `seconds`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def states(acc):
    return {s.value_nick for s in acc.get_state_set().get_states()}


def text_of(acc):
    if "Text" not in acc.get_interfaces():
        return None
    return Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))


def actions_of(acc):
    if "Action" not in acc.get_interfaces():
        return []
    return [Atspi.Action.get_action_name(acc, i) for i in range(Atspi.Action.get_n_actions(acc))]


def children(acc):
    return [acc.get_child_at_index(i) for i in range(acc.get_child_count())]


def dump(acc, depth=0):
    """The tree as lines: role, name, then what else a reader gets of each object."""
    parts = ["  " * depth + "[%s] %r" % (acc.get_role_name(), acc.get_name())]
    if acc.get_description():
        parts.append("description=%r" % acc.get_description())
    text = text_of(acc)
    if text is not None:
        parts.append("text=%r" % text)
    if actions_of(acc):
        parts.append("actions=%s" % actions_of(acc))
    shown = {"showing", "focused"} & states(acc)
    if shown:
        parts.append("states=%s" % sorted(shown))
    lines = [" ".join(parts)]
    for child in children(acc):
        lines += dump(child, depth + 1)
    return lines


def find(acc, role, name=None):
    """Every object under acc (acc included) of that role name, and name when given."""
    found = [acc] if acc.get_role_name() == role and name in (None, acc.get_name()) else []
    for child in children(acc):
        found += find(child, role, name)
    return found


def press(acc):
    Atspi.Action.do_action(acc, actions_of(acc).index("Press"))


class Events:
    """AT-SPI events of some kinds, as (kind, source name, source role, detail) in order."""

    def __init__(self, *kinds):
        self.seen = []
        self.listener = Atspi.EventListener.new(self._record)
        self.kinds = kinds
        for kind in kinds:
            self.listener.register(kind)

    def _record(self, event):
        source = event.source
        self.seen.append((event.type, source.get_name(), source.get_role_name(), event.detail1))

    def close(self):
        for kind in self.kinds:
            self.listener.deregister(kind)

    def wait_for(self, match, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pump(0.05)
            for event in self.seen:
                if match(event):
                    return event
        return None


def setUpModule():
    """One accessibility bus for the whole module: the library binds to the first it finds."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise unittest.SkipTest("run inside dbus-run-session")
    tracker = xh.ProcessTracker(os.path.join(xh.OUT_ROOT, "accessibility-bus"))
    unittest.addModuleCleanup(tracker.close)
    # The bus's socket lies in the runtime directory: one of its own, apart from other
    # sessions of this user.
    runtime = tempfile.mkdtemp(prefix="quillore-a11y-")
    unittest.addModuleCleanup(shutil.rmtree, runtime, ignore_errors=True)
    os.chmod(runtime, 0o700)
    tracker.spawn("at-spi-bus-launcher", [BUS_LAUNCHER, "--launch-immediately"],
                  env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
    # Only once the launcher answers does the library find the bus.
    if not xh.wait_until(accessibility_bus_address, 10, 0.1):
        raise RuntimeError("the accessibility bus did not start")
    Atspi.init()


class ScreenReaderCase(XTestCase):
    """Reads a program's objects from the accessibility bus."""

    def application(self, proc, timeout=15.0):
        """The program's application object on the bus, once its window shows."""
        def found():
            pump()  # the desktop learns of new applications from events
            desktop = Atspi.get_desktop(0)
            for app in children(desktop):
                try:
                    if app is not None and app.get_process_id() == proc.pid and app.get_child_count():
                        return app
                except GLib.Error:
                    pass
            return None
        app = xh.wait_until(found, timeout, 0.2)
        self.assertIsNotNone(app, "the program never appeared on the accessibility bus: %s; "
                             "there: %s" % (proc.describe(), [
                                 (a.get_name(), a.get_process_id(), a.get_child_count())
                                 for a in children(Atspi.get_desktop(0))]))
        return app

    def window(self, app, role, name="Quillore", timeout=10.0):
        def found():
            pump()
            windows = find(app, role, name)
            return windows[0] if windows else None
        win = xh.wait_until(found, timeout, 0.2)
        self.assertIsNotNone(win, "no %s %r in:\n%s" % (role, name, "\n".join(dump(app))))
        return win


class MenuReaderTest(ScreenReaderCase, ms.MenuTestCase):

    def setUp(self):
        super().setUp()
        self.collection = tempfile.mkdtemp(prefix="quillore-reader-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)
        self.mark = write_collection(self.collection)

    def start_reader_menu(self, args=()):
        proc, _ = self.start_menu(self.collection, args=args, **READER_ENV)
        app = self.application(proc)
        return proc, app, self.window(app, "frame")

    def parts(self, menu):
        """The menu window's objects by what they are."""
        kids = children(menu)
        lists = [k for k in kids if k.get_role_name() == "list"]
        self.assertEqual(len(lists), 1, "\n".join(dump(menu)))
        return {
            "roles": [k.get_role_name() for k in kids],
            "scene": find(menu, "image"),
            "letters": children(lists[0]),
            "buttons": {b.get_name(): b for b in find(menu, "push button")},
            "status": find(menu, "status bar"),
            "about": find(menu, "label", ABOUT_TEXT),
        }

    def test_tree_names_the_scene_letters_buttons_and_status_line(self):
        proc, app, menu = self.start_reader_menu()
        print("\nThe menu's tree on the accessibility bus:\n" + "\n".join(dump(app)))
        parts = self.parts(menu)
        self.assertEqual(parts["roles"], ["image", "label", "label", "status bar", "push button",
                                          "list", "label", "push button"])
        self.assertEqual([s.get_name() for s in parts["scene"]], ["Quillore"])
        self.assertEqual([l.get_name() for l in parts["letters"]], LETTERS)
        for letter in parts["letters"]:
            name = letter.get_name()
            with self.subTest(letter=name):
                self.assertEqual(letter.get_role_name(), "list item")
                self.assertEqual(letter.get_description(), SUMMARIES.get(name, ""))
                self.assertEqual(actions_of(letter), ["Press"])
                self.assertIn("focusable", states(letter))
        self.assertEqual(sorted(parts["buttons"]), ["A propos...", "Quitter"])
        for button in parts["buttons"].values():
            self.assertEqual(actions_of(button), ["Press"])
        # The About line is in the tree, but shows only with its panel.
        self.assertEqual(len(parts["about"]), 1)
        self.assertNotIn("showing", states(parts["about"][0]))
        # The tagline and the credit read as text.
        self.assertEqual([text_of(k) for k in children(menu)[1:3]],
                         ["work in progress\nrevue de littérature sans rature",
                          "éditée par varnelle\nkorvenne"])
        self.assertTrue(proc.running(), proc.describe())

    def test_press_actions_do_what_clicks_do(self):
        proc, _, menu = self.start_reader_menu()
        parts = self.parts(menu)
        letters = {l.get_name(): l for l in parts["letters"]}
        press(letters["c"])
        self.assertTrue(xh.wait_until(lambda: os.path.exists(self.mark), 5), "c.exe not started")
        os.remove(self.mark)

        about = parts["about"][0]
        press(parts["buttons"]["A propos..."])
        self.assertTrue(xh.wait_until(lambda: "showing" in states(about), 5),
                        "the About line does not show")
        self.assertEqual(about.get_name(), ABOUT_TEXT)
        self.server.screenshot(self.shot_path("about-pressed"))
        # Under the panel no letter can be reached, by a reader as by the pointer.
        self.assertNotIn("showing", states(letters["c"]))
        press(letters["c"])
        self.assertFalse(xh.wait_until(lambda: os.path.exists(self.mark), 1),
                         "a covered letter started its program")
        press(parts["buttons"]["A propos..."])
        self.assertTrue(xh.wait_until(lambda: "showing" not in states(about), 5))

        press(parts["buttons"]["Quitter"])
        self.assert_exits(proc, 10, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)

    def test_keyboard_mark_is_focus_and_status_changes_are_announced(self):
        proc, _, menu = self.start_reader_menu()
        events = Events("object:state-changed:focused", "object:property-change:accessible-name")
        self.addCleanup(events.close)
        pump(0.5)

        def focus_on(name):
            return lambda e: e[0] == "object:state-changed:focused" and e[1] == name and e[3] == 1

        def status_named(text):
            return lambda e: (e[0] == "object:property-change:accessible-name"
                              and e[2] == "status bar" and e[1] == text)

        self.server.key("d")
        self.assertIsNotNone(events.wait_for(focus_on("d")), events.seen)
        self.assertIsNotNone(events.wait_for(status_named(SUMMARIES["d"])), events.seen)
        self.server.key("Left")
        self.assertIsNotNone(events.wait_for(focus_on("c")), events.seen)
        self.assertIsNotNone(events.wait_for(status_named(DEFAULT_STATUS)), events.seen)
        status = self.parts(menu)["status"][0]
        self.assertEqual((status.get_name(), text_of(status)), (DEFAULT_STATUS, DEFAULT_STATUS))
        letter_c = self.parts(menu)["letters"][2]
        self.assertIn("focused", states(letter_c))

        # The pointer changes the status line too; the reader hears it once.
        del events.seen[:]
        self.server.move_pointer(*ms.letter_point("a"))
        self.assertIsNotNone(events.wait_for(status_named(SUMMARIES["a"])), events.seen)
        pump(0.5)
        announced = [e for e in events.seen if e[2] == "status bar"]
        self.assertEqual([e[1] for e in announced], [SUMMARIES["a"]])
        self.assertTrue(proc.running(), proc.describe())

    def test_a_kiosks_quit_button_reads_as_unavailable(self):
        for args, enabled in [((), True), (("--kiosk",), False)]:
            with self.subTest(args=args):
                proc, _, menu = self.start_reader_menu(args=args)
                buttons = self.parts(menu)["buttons"]
                self.assertEqual("enabled" in states(buttons["Quitter"]), enabled)
                self.assertIn("enabled", states(buttons["A propos..."]))
                os.kill(proc.pid, signal.SIGTERM)
                self.assert_exits(proc, 10, status=128 + signal.SIGTERM)

    def test_menu_on_its_stage_is_read_the_same(self):
        proc, app, menu = self.start_reader_menu(args=["--keep-resolution"])
        self.assertEqual(self.server.screen_size(), ms.SCREEN, "the screen was switched")
        # The stage's window holds the menu's.
        print("\nThe menu on its stage:\n" + "\n".join(dump(app)))
        self.assertEqual(menu.get_parent().get_role_name(), "application")
        inner = find(menu, "frame")
        self.assertEqual(len(inner), 2, "\n".join(dump(app)))
        parts = self.parts(inner[1])
        self.assertEqual([l.get_name() for l in parts["letters"]], LETTERS)
        press(parts["letters"][2])
        self.assertTrue(xh.wait_until(lambda: os.path.exists(self.mark), 5), "c.exe not started")
        self.assertTrue(proc.running(), proc.describe())


class AdviceReaderTest(ScreenReaderCase):

    def test_advice_dialog_text_is_readable(self):
        server = XServer(self.tracker, "xvnc", 1024, 768, 24)
        server.set_xft_dpi(120)
        proc = xh.start_quillore(self.tracker, server, **READER_ENV)
        app = self.application(proc)
        dialog = self.window(app, "dialog")
        print("\nThe advice dialog's tree:\n" + "\n".join(dump(app)))
        labels = find(dialog, "label")
        self.assertEqual(len(labels), 1, "\n".join(dump(dialog)))
        text = text_of(labels[0])
        self.assertTrue(text.startswith("Vous devez reconfigurer l'affichage"), text)
        self.assertIn("96 dpi", text)
        self.assertEqual(labels[0].get_name(), text)
        self.assertTrue(proc.running(), proc.describe())
        server.key("Escape")
        self.assert_exits(proc, 5, status=3)


if __name__ == "__main__":
    unittest.main()
