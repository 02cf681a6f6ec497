"""Start-up end to end: the display check on real X servers, the advice dialog
on each of its paths, and the hand-over to the menu window."""

import os
import shutil
import statistics
import tempfile
import unittest

import menu_scene as ms
import xharness as xh
from xharness import Geometry, MapWatcher, XServer, XTestCase, start_quillore

DIALOG, SPLASH, MENU = "Quillore", "Splash", "Fenetre"
DIALOG_SIZE = (400, 300)
# The rich edit inside the dialog's client area, as the advice path places it.
EDIT_LEFT, EDIT_TOP, EDIT_WIDTH, EDIT_HEIGHT = 47, -3, 300, 281
# Root background painted before the program starts, so black proves the backdrop.
ROOT_COLOUR = "#3050a0"


def paint_root(server):
    server.run(["xsetroot", "-solid", ROOT_COLOUR])


def text_pixel(p):
    # White text and its antialiasing greys; a colour is never the dialog's text.
    return max(p) > 110 and xh.is_grey(p)


class TextLine:
    def __init__(self, core_top, core_bottom):
        self.core_top, self.core_bottom = core_top, core_bottom
        self.top = self.bottom = self.left = self.right = None

    def add_row(self, y, left, right):
        self.top = y if self.top is None else min(self.top, y)
        self.bottom = y if self.bottom is None else max(self.bottom, y)
        self.left = left if self.left is None else min(self.left, left)
        self.right = right if self.right is None else max(self.right, right)

    @property
    def centre(self):
        return (self.left + self.right) / 2

    def __repr__(self):
        return "rows %d-%d cols %d-%d" % (self.top, self.bottom, self.left, self.right)


class AdviceLayout:
    """The lines of text read from a screenshot of the advice dialog's client area.

    Neighbouring lines may touch (descenders on ascenders), so lines are found
    by their x-height band, where ink is dense, and every inked row then goes
    to the nearest band."""

    def __init__(self, img, client):
        self.img, self.client = img, client
        self.edit = Geometry(client.x + EDIT_LEFT, client.y + EDIT_TOP, EDIT_WIDTH, EDIT_HEIGHT)
        self.area = (client.x, client.y, client.width, client.height)
        rows = {}
        for y in range(client.y, client.bottom):
            xs = [x for x in range(client.x, client.right) if text_pixel(img.pixel(x, y))]
            if xs:
                rows[y] = (xs[0], xs[-1], len(xs))
        self.lines = []
        for y in sorted(rows):
            left, right, n = rows[y]
            dense = n >= 6 and n / (right - left + 1) >= 0.2
            if not dense:
                continue
            # A dense row just below a band (descenders and brackets of a larger font) is
            # part of it: the bands of two lines lie further apart than that.
            if self.lines and y - self.lines[-1].core_bottom <= 3:
                self.lines[-1].core_bottom = y
            else:
                self.lines.append(TextLine(y, y))
        for y, (left, right, _) in rows.items():
            if self.lines:
                min(self.lines, key=lambda ln: min(abs(y - ln.core_top),
                                                   abs(y - ln.core_bottom))).add_row(y, left, right)
        self.top = min(rows) if rows else None
        self.bottom = max(rows) if rows else None
        steps = [b.core_top - a.core_top for a, b in zip(self.lines, self.lines[1:])]
        rough = min(steps) if steps else None
        # An empty line between two lines of text leaves a step of two pitches.
        self.paragraphs = []
        for line in self.lines:
            if self.paragraphs and line.core_top - self.paragraphs[-1][-1].core_top < 1.5 * rough:
                self.paragraphs[-1].append(line)
            else:
                self.paragraphs.append([line])
        inner = [b.core_top - a.core_top for p in self.paragraphs for a, b in zip(p, p[1:])]
        self.pitch = statistics.median(inner) if inner else None

    def mask(self, paragraph):
        """The text pixels of a paragraph relative to its first line's top and the edit's left."""
        top = paragraph[0].top
        out = set()
        for y in range(top, paragraph[-1].bottom + 1):
            for x in range(self.edit.x, self.edit.right):
                if text_pixel(self.img.pixel(x, y)):
                    out.add((x - self.edit.x, y - top))
        return out


def mask_difference(a, b):
    return len(a ^ b) / max(1, len(a | b))


def loaded_libraries(pid, name):
    with open("/proc/%d/maps" % pid) as f:
        return sorted({line.split()[-1] for line in f if name in line})


def wait_dialog(server, proc):
    """The dialog's window once its advice has been painted: white text inside it, and two
    screenshots of it alike."""
    win = server.wait_window(DIALOG, procs=[proc])

    def inside():
        g = server.geometry(win)
        return server.screenshot().crop(g.x, g.y, g.width, g.height)
    xh.wait_steady(inside, 10, ready=lambda img: len(img.find(xh.is_white, limit=100)) == 100)
    return win


class AdvicePathsTest(XTestCase):
    """Every advice path, each on its own server: black 400 x 300 dialog,
    centred, with centred white lines that fit in the rich edit."""

    # name: (server kind, depth, Xft.dpi or None, setup library test build or None, paragraphs)
    CASES = {
        "colour": ("xvfb", 8, None, None, 1),
        "font": ("xvnc", 24, 120, None, 1),
        "combined": ("xvfb", 8, 120, None, 1),
        "directx": ("xvnc", 24, None, "4.5", 1),
        "colour-directx": ("xvfb", 8, None, "4.5", 2),
    }

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.results = {}
        for name, (kind, depth, xft_dpi, dsetup, _) in cls.CASES.items():
            try:
                cls.results[name] = cls.capture(name, kind, depth, xft_dpi, dsetup)
            except Exception as exc:  # each test reports the case it needs
                cls.results[name] = exc

    @classmethod
    def capture(cls, name, kind, depth, xft_dpi, dsetup):
        tracker = xh.ProcessTracker(os.path.join(xh.OUT_ROOT, cls.__name__, "logs-" + name))
        try:
            server = XServer(tracker, kind, 800, 600, depth)
            if xft_dpi:
                server.set_xft_dpi(xft_dpi)
            paint_root(server)
            proc = start_quillore(tracker, server, dsetup=dsetup)
            win = wait_dialog(server, proc)
            shots = os.path.join(xh.OUT_ROOT, cls.__name__)
            img = server.screenshot(os.path.join(shots, "advice-%s.png" % name))
            client = server.geometry(win)
            frame = server.frame_geometry(win)
            splashes = [(w, server.geometry(w)) for w in server.find_windows(SPLASH)]
            img.crop(*frame.as_tuple()).save_png(os.path.join(shots, "advice-%s-dialog.png" % name))
            running = proc.running()
            server.key("Escape")
            status = proc.wait(5)
            reasons = [line for line in proc.stderr().splitlines() if line.startswith("quillore: ")]
            return dict(img=img, client=client, frame=frame, splashes=splashes,
                        running=running, layout=AdviceLayout(img, client), log=proc.describe(),
                        status=status, reasons=reasons)
        finally:
            tracker.close()

    def result(self, name):
        res = self.results[name]
        if isinstance(res, Exception):
            self.fail("case %s: %s" % (name, res))
        return res

    def test_each_reason_is_one_line_on_stderr_and_escape_ends_with_status_3(self):
        colour = ("quillore: the display has 8 bits per pixel; 16 or more are needed: "
                  "start the X server with -depth 24")
        font = "quillore: the desktop's font resolution is 120 dpi (Xft.dpi); 96 is needed: "
        directx = "quillore: the setup library libdsetup.so reports a drawing level below 6"
        expected = {"colour": [colour], "font": [font], "combined": [colour, font],
                    "directx": [directx], "colour-directx": [colour, directx]}
        for name in self.CASES:
            with self.subTest(case=name):
                res = self.result(name)
                self.assertEqual(res["status"], 3, res["log"])
                reasons = res["reasons"]
                self.assertEqual(len(reasons), len(expected[name]), reasons)
                for line, start in zip(reasons, expected[name]):
                    self.assertTrue(line.startswith(start), "%r does not start %r" % (line, start))

    def test_dialog_is_400_by_300_and_centred_over_the_backdrop(self):
        for name in self.CASES:
            with self.subTest(case=name):
                res = self.result(name)
                self.assertTrue(res["running"], res["log"])
                # No window manager: the client window is the whole dialog.
                self.assertEqual(res["frame"], res["client"])
                self.assertEqual(res["client"].as_tuple(), (200, 150) + DIALOG_SIZE)
                self.assertEqual([g.as_tuple() for _, g in res["splashes"]], [(0, 0, 800, 600)],
                                 "one viewable backdrop covering the screen")
                img, frame = res["img"], res["frame"]
                outside = [(x, y) for y in range(0, 600, 7) for x in range(0, 800, 7)
                           if not frame.contains(x, y)]
                bad = [(x, y, img.pixel(x, y)) for x, y in outside if not xh.is_black(img.pixel(x, y))]
                self.assertEqual(bad[:5], [], "the backdrop around the dialog is black")

    def test_dialog_is_black_with_white_text_inside_the_rich_edit(self):
        for name in self.CASES:
            with self.subTest(case=name):
                res = self.result(name)
                img, layout = res["img"], res["layout"]
                area = layout.area
                total = area[2] * area[3]
                black = img.count(xh.is_black, area)
                self.assertGreater(black / total, 0.8, "mostly black background")
                self.assertEqual(img.find(lambda p: not xh.is_grey(p), area), [],
                                 "only black, white and greys of antialiasing")
                self.assertGreater(img.count(xh.is_white, area), 200, "white text is drawn")
                edit = layout.edit
                for line in layout.lines:
                    self.assertGreaterEqual(line.left, edit.x, "text left of the rich edit: %r" % line)
                    self.assertLess(line.right, edit.right - 1,
                                    "text reaches the rich edit's right edge: %r" % line)
                self.assertLess(layout.bottom, res["client"].bottom - 1, "text cut off at the bottom")

    def test_lines_are_centred_in_the_rich_edit(self):
        for name in self.CASES:
            with self.subTest(case=name):
                layout = self.result(name)["layout"]
                self.assertGreaterEqual(len(layout.lines), 2, "the message wraps onto several lines")
                centre = layout.edit.x + (EDIT_WIDTH - 1) / 2
                off = [(line, line.centre - centre) for line in layout.lines
                       if abs(line.centre - centre) > 3]
                self.assertEqual(off, [], "lines whose middle is off the rich edit's centre by > 3 px")
                for para in layout.paragraphs:
                    if len(para) > 1:
                        widest = max(line.right - line.left + 1 for line in para)
                        self.assertGreater(widest, 0.6 * EDIT_WIDTH,
                                           "lines wrap at the rich edit's width: %r" % para)

    def test_two_empty_lines_then_the_paragraphs(self):
        for name, case in self.CASES.items():
            with self.subTest(case=name):
                layout = self.result(name)["layout"]
                pitch = layout.pitch
                self.assertTrue(pitch and 11 < pitch < 40, "line pitch %r" % pitch)
                lead = layout.top - layout.edit.y
                self.assertTrue(2 * pitch - 2 <= lead <= 2 * pitch + 11,
                                "first text row %d px below the rich edit's top, pitch %d: "
                                "not two empty lines" % (lead, pitch))
                self.assertEqual(len(layout.paragraphs), case[4], layout.paragraphs)
                for a, b in zip(layout.paragraphs, layout.paragraphs[1:]):
                    self.assertLess(b[0].core_top - a[-1].core_top, 2.5 * pitch, "one empty line between")

    def test_text_is_drawn_in_the_design_font_scaled_to_the_screen(self):
        # At 120 dpi the rich edit's 13-pixel design font is 16 pixels, as the form scales the
        # controls made before it; its lines are that much further apart than at 96 dpi on the
        # same kind of server.
        for at_120, at_96 in (("font", "directx"), ("combined", "colour")):
            with self.subTest(pair=(at_120, at_96)):
                ratio = self.result(at_120)["layout"].pitch / self.result(at_96)["layout"].pitch
                self.assertTrue(1.12 <= ratio <= 1.35,
                                "line pitch at 120 dpi / at 96 dpi = %.2f, not 16/13" % ratio)

    def test_each_path_shows_its_own_text(self):
        def paragraph_mask(name, index):
            layout = self.result(name)["layout"]
            if len(layout.paragraphs) <= index:
                self.fail("case %s: no paragraph %d of text on the screen" % (name, index + 1))
            return layout.mask(layout.paragraphs[index])

        distinct = ["colour", "font", "combined", "directx"]
        for i, a in enumerate(distinct):
            for b in distinct[i + 1:]:
                with self.subTest(pair=(a, b)):
                    self.assertGreater(mask_difference(paragraph_mask(a, 0), paragraph_mask(b, 0)),
                                       0.3, "%s and %s show the same text" % (a, b))
        # The colour message is the same with or without the DirectX message after it,
        # and that DirectX message is the one shown alone.
        with self.subTest(pair=("colour", "colour-directx")):
            self.assertLess(mask_difference(paragraph_mask("colour", 0),
                                            paragraph_mask("colour-directx", 0)), 0.05)
        with self.subTest(pair=("directx", "colour-directx")):
            self.assertLess(mask_difference(paragraph_mask("directx", 0),
                                            paragraph_mask("colour-directx", 1)), 0.1)


class AdviceKeysTest(XTestCase):
    """Depth 8, no window manager: which keys close the advice dialog."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = XServer(cls.class_tracker, "xvfb", 800, 600, 8)

    def start(self):
        proc = start_quillore(self.tracker, self.server)
        return proc, wait_dialog(self.server, proc)

    def test_other_keys_do_nothing_and_escape_ends_with_status_3(self):
        proc, win = self.start()
        for key in ["Return", "KP_Enter", "space", "Tab", "BackSpace", "Delete", "a", "q", "F1",
                    "Up", "ctrl+w", "ctrl+q", "ctrl+c", "ctrl+Return", "shift+Tab"]:
            self.server.key(key)
        self.assert_keeps_running(proc, 0.8)
        self.assertEqual(self.server.find_windows(DIALOG), [win], "the dialog is still shown")
        self.server.key("Escape")
        self.assert_exits(proc, 5, status=3)

    def test_escape_with_a_modifier_also_ends(self):
        for keys in ["shift+Escape", "ctrl+Escape", "alt+Escape"]:
            with self.subTest(keys=keys):
                proc, _ = self.start()
                self.server.key(keys)
                self.assert_exits(proc, 5, status=3)
                self.tracker.stop(proc)


class OpenboxAdviceTest(XTestCase):
    """The advice dialog under a window manager, on a 1024 x 768 screen at 120 dpi."""

    def setUp(self):
        super().setUp()
        self.server = XServer(self.tracker, "xvnc", 1024, 768, 24)
        self.server.set_xft_dpi(120)
        self.server.start_openbox()
        paint_root(self.server)
        self.proc = start_quillore(self.tracker, self.server)
        self.win = wait_dialog(self.server, self.proc)
        self.splash = self.server.wait_window(SPLASH, timeout=2)

    def close_button(self):
        """The one button-sized window in the title bar of the dialog's frame."""
        conn, frame = self.server.conn, self.server.frame_geometry(self.win)
        top_extent = self.server.frame_extents(self.win)[2]
        buttons = []
        for w in conn.descendants(conn.toplevel(self.win)):
            attrs = conn.attributes(w)
            if attrs is None or attrs.map_state != xh.IS_VIEWABLE or attrs.c_class != 1:
                continue
            geo = conn.geometry(w)
            if geo.width == geo.height and 8 <= geo.width <= 20 and frame.y <= geo.y \
                    and geo.bottom <= frame.y + top_extent:
                buttons.append(geo)
        self.assertEqual(len(buttons), 1, "title bar buttons: %r" % buttons)
        return buttons[0]

    def test_frame_with_close_button_which_ends_the_program(self):
        server = self.server
        server.screenshot(self.shot_path("advice-openbox"))
        ext = server.frame_extents(self.win)
        self.assertTrue(ext and ext[2] > 0 and all(e >= 0 for e in ext),
                        "a frame with a title bar: _NET_FRAME_EXTENTS %r" % (ext,))
        frame = server.frame_geometry(self.win)
        self.assertNotEqual(frame, server.geometry(self.win), "the dialog is reparented into a frame")
        with self.subTest("outer size"):
            self.assertEqual((frame.width, frame.height), DIALOG_SIZE, "frame and title bar included")
        with self.subTest("centred"):
            # The frame's size is known only after mapping; on a loaded machine the move that
            # follows may take a moment.
            def off_centre():
                f = server.frame_geometry(self.win)
                return abs(f.x - (1024 - f.width) // 2), abs(f.y - (768 - f.height) // 2), f
            xh.wait_until(lambda: max(off_centre()[:2]) <= 1, 3)
            dx, dy, frame = off_centre()
            self.assertLessEqual(dx, 1, frame)
            self.assertLessEqual(dy, 1, frame)
        button = self.close_button()
        server.click(button.x + button.width // 2, button.y + button.height // 2)
        self.assert_exits(self.proc, 5, status=3)

    def test_title_and_close_only_and_minimised_it_comes_back(self):
        server, conn = self.server, self.server.conn
        actions = {conn.atom_name(a)
                   for a in conn.cardinals(self.win, "_NET_WM_ALLOWED_ACTIONS") or []}
        self.assertTrue({"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE"} <= actions, actions)
        for action in ("MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"):
            self.assertNotIn("_NET_WM_ACTION_" + action, actions)
        # The hints ask for no minimise or maximise (Motif functions 8 and 16, decorations 32
        # and 64), as a dialog; openbox offers minimising all the same.
        flags, functions, decorations = conn.cardinals(self.win, "_MOTIF_WM_HINTS")[:3]
        self.assertEqual(flags & 3, 3)
        self.assertEqual(functions & (8 | 16), 0, "functions %#x" % functions)
        self.assertEqual(decorations & (32 | 64), 0, "decorations %#x" % decorations)
        types = [conn.atom_name(t) for t in conn.cardinals(self.win, "_NET_WM_WINDOW_TYPE")]
        self.assertEqual(types[0], "_NET_WM_WINDOW_TYPE_DIALOG", types)
        frame, top = server.frame_geometry(self.win), conn.toplevel(self.win)
        watch = MapWatcher(server)

        def maps_of_the_frame():
            return [ev for ev in watch.events() if ev.get("ev") == "map" and ev["win"] == top]
        server.run(["xdotool", "windowminimize", str(self.win)])
        # Minimised, the frame is unmapped; coming back, it is mapped again.
        self.assertTrue(xh.wait_until(lambda: maps_of_the_frame() and conn.is_viewable(self.win)
                                      and server.frame_geometry(self.win) == frame, 3),
                        "minimised, the dialog did not come back as it was")
        self.assertTrue(xh.holds(lambda: conn.is_viewable(self.win), 0.3),
                        "the dialog went away again")
        server.screenshot(self.shot_path("after-minimise"))
        self.assertTrue(self.proc.running(), self.proc.describe())
        server.key("Escape")
        self.assert_exits(self.proc, 5, status=3)

    def test_clicks_on_the_backdrop_leave_the_dialog_in_front(self):
        server = self.server
        frame = server.frame_geometry(self.win)
        client = server.geometry(self.win)
        inside = (client.x, client.y, client.width, client.height)
        before = server.screenshot().crop(*inside)
        self.assertGreater(before.count(xh.is_white), 100, "the advice is visible to begin with")
        points = [(5, 5), (1018, 762), (frame.x - 20, frame.y + 40), (frame.right + 20, frame.y),
                  (512, frame.bottom + 30)]
        for n, (x, y) in enumerate(points):
            for button in (1, 3, 2):
                with self.subTest(point=(x, y), button=button):
                    server.click(x, y, button)
                    # What the click might do has a moment to happen.
                    xh.holds(lambda: server.is_above(self.win, self.splash)
                             and server.active_window() != self.splash, 0.15)
                    self.assertTrue(server.is_above(self.win, self.splash),
                                    "backdrop raised over the dialog")
                    self.assertNotEqual(server.active_window(), self.splash, "backdrop activated")
            after = server.screenshot(self.shot_path("after-backdrop-clicks-%d" % n) if n == 0 else None)
            self.assertEqual(after.crop(*inside).data, before.data,
                             "the dialog's content changed after clicks at %r" % ((x, y),))
        self.assertTrue(self.proc.running(), self.proc.describe())
        # The keyboard still reaches the dialog.
        server.key("Escape")
        self.assert_exits(self.proc, 5, status=3)


class MenuPathTest(XTestCase):
    """A good display (1024 x 768, 24 bits, 96 dpi, setup library 4.9) under openbox."""

    def test_menu_window_takes_over_and_closing_it_ends_the_program(self):
        server = XServer(self.tracker, "xvnc", 1024, 768, 24)
        server.start_openbox()
        watch = MapWatcher(server)
        # As in a bare X session: the toolkit treats an empty XDG_RUNTIME_DIR as unset.
        proc = start_quillore(self.tracker, server, XDG_RUNTIME_DIR="")
        menu = server.wait_window(MENU, procs=[proc])
        size = server.screen_size()
        # The dialog would show from the message loop, which draws the frames.
        xh.wait_until(lambda: ms.title_offset(server.screenshot()) is not None, 10)
        server.screenshot(self.shot_path("menu"))
        with self.subTest("screen switched"):
            self.assertEqual(size, (800, 600))
        with self.subTest("menu window geometry"):
            self.assertEqual(server.geometry(menu).as_tuple(), (0, 0, 800, 600))
            self.assertEqual(server.frame_geometry(menu).as_tuple(), (0, 0, 800, 600),
                             "no frame around the menu window")
        with self.subTest("backdrop"):
            splashes = server.find_windows(SPLASH)
            self.assertEqual(len(splashes), 1, server.describe_windows())
            geo = server.geometry(splashes[0])
            self.assertTrue(geo.x <= 0 and geo.y <= 0 and geo.right >= 800 and geo.bottom >= 600,
                            "backdrop covers the screen: %r" % geo)
            self.assertTrue(server.is_above(menu, splashes[0]), "menu window above the backdrop")
        with self.subTest("dialog never shown"):
            self.assertNotIn(DIALOG, watch.mapped_names())
            self.assertEqual(server.find_windows(DIALOG), [])
        self.assertTrue(proc.running(), proc.describe())
        with self.subTest("closed through the window manager"):
            managed = server.conn.cardinals(server.conn.root, "_NET_CLIENT_LIST") or []
            self.assertIn(menu, managed, "the window manager does not manage the menu window "
                          "(override-redirect: %s)" % server.conn.attributes(menu).override_redirect)
            server.net_close_window(menu)
            self.assert_exits(proc, 5, status=0)
        if proc.running():
            # Tell a failing window-manager route apart from a close that does nothing.
            with self.subTest("WM_DELETE_WINDOW sent to the menu window itself"):
                server.wm_delete(menu)
                self.assert_exits(proc, 5, status=0)
        self.assertNotIn(DIALOG, watch.mapped_names(), "dialog shown while closing")
        self.assertEqual(proc.stderr(), "", "a normal start and close wrote on standard error")


class MissingLibraryTest(XTestCase):

    def test_program_does_not_start_without_the_setup_library(self):
        server = XServer(self.tracker, "xvnc", 800, 600, 24)
        watch = MapWatcher(server)
        alone = tempfile.mkdtemp(prefix="quillore-alone-")
        self.addCleanup(shutil.rmtree, alone)
        binary = os.path.join(alone, "quillore")
        shutil.copy2(xh.quillore_bin(), binary)
        proc = start_quillore(self.tracker, server, argv0=binary, cwd=alone)
        rc = proc.wait(10)
        if rc is None:
            self.fail("the program runs without a setup library beside it; it loaded %s"
                      % loaded_libraries(proc.pid, "libdsetup"))
        self.assertNotEqual(rc, 0)
        self.assertIn("libdsetup", proc.stderr())
        xh.holds(lambda: watch.mapped_names() == [], 0.2)  # the watcher's last events
        self.assertEqual(watch.mapped_names(), [], "no window appears")


if __name__ == "__main__":
    unittest.main()
