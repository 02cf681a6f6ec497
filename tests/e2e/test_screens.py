"""The menu on screens that keep another size than 800 x 600: a server without
that size (Xvfb), a Wayland session's X server that answers the switch but
keeps its size (XWayland under weston), a user who keeps the size
(--keep-resolution), and a screen twice the menu's size in both directions.
Each shows the 800 x 600 menu centred on black over the whole screen, the
pointer working in the menu's own coordinates."""

import os
import shutil
import signal
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh
from xharness import XServer, XTestCase

BLACK_TOLERANCE = 0
SUMMARY_C = "Cinquième programme, pour voir"


def placement(screen, scale):
    """Screen position of the menu's top-left pixel."""
    w, h = screen
    return (scale * ((w - scale * 800) // (2 * scale)), scale * ((h - scale * 600) // (2 * scale)))


def menu_part(img, origin, scale):
    """The 800 x 600 menu out of a screen image, one pixel per menu pixel."""
    left, top = origin
    if scale == 1:
        return img.crop(left, top, 800, 600)
    rows = []
    for y in range(600):
        start = ((top + y * scale) * img.width + left) * 3
        row = img.data[start:start + 800 * scale * 3]
        rows.append(b"".join(row[3 * scale * x:3 * scale * x + 3] for x in range(800)))
    return xh.Image(800, 600, b"".join(rows))


def unsharp_blocks(img, origin, scale, limit=5):
    """Menu pixels that are not one colour over their whole scale x scale square."""
    left, top = origin
    bad = []
    for y in range(600):
        rows = [img.data[((top + y * scale + dy) * img.width + left) * 3:
                         ((top + y * scale + dy) * img.width + left + 800 * scale) * 3]
                for dy in range(scale)]
        if any(r != rows[0] for r in rows[1:]):
            bad.append(("row", y))
        row = rows[0]
        for dx in range(1, scale):
            for c in range(3):
                if row[c::3 * scale] != row[3 * dx + c::3 * scale]:
                    bad.append(("column of row", y))
                    break
        if len(bad) >= limit:
            break
    return bad


def write_collection(directory, marker):
    with open(os.path.join(directory, "Sommaire.txt"), "wb") as f:
        f.write(b"a: premier\r\nb: second\r\nc: " + SUMMARY_C.encode("cp1252") + b"\r\n")
    xh.write_program(os.path.join(directory, "c.exe"), "#!/bin/sh\ntouch %s\n" % marker)


class ScreenTestCase(XTestCase):
    """Helpers shared by the screens below; each test starts its own server."""

    def start(self, server, *args):
        self.collection = tempfile.mkdtemp(prefix="quillore-screens-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)
        self.marker = os.path.join(self.collection, "c-started")
        write_collection(self.collection, self.marker)
        env = server.env()
        proc = self.tracker.spawn("quillore", [xh.quillore_bin()] + list(args), env=env,
                                  cwd=self.collection)
        win = server.wait_window(ms.MENU, procs=[proc])
        return proc, win

    def shot(self, server, win, name=None):
        if isinstance(server, xh.WestonServer):
            return server.window_shot(win, self.shot_path(name) if name else None)
        return server.screenshot(self.shot_path(name) if name else None)

    def wait_title(self, server, win, origin, scale):
        """The menu image once its first frame shows; fails after 10 s."""
        def menu():
            part = menu_part(self.shot(server, win), origin, scale)
            return part if ms.title_offset(part) is not None else None
        part = xh.wait_until(menu, 10)
        if not part:
            self.shot(server, win, "no-title")
            self.fail("no title in the centred menu after 10 s")
        return part

    def assert_centred_on_black(self, server, win, screen, scale, name):
        """The window covers the screen; black around the menu, the menu laid out for
        800 x 600 inside. Answers the menu's image."""
        self.assertEqual(server.geometry(win).as_tuple(), (0, 0) + screen)
        self.assertEqual(server.frame_geometry(win).as_tuple(), (0, 0) + screen,
                         "no frame around the window")
        origin = placement(screen, scale)
        part = self.wait_title(server, win, origin, scale)
        img = self.shot(server, win, name)
        left, top = origin
        right, bottom = left + 800 * scale, top + 600 * scale
        black = lambda p: xh.is_black(p, BLACK_TOLERANCE)
        margins = [("above", (0, 0, screen[0], top)),
                   ("below", (0, bottom, screen[0], screen[1] - bottom)),
                   ("left", (0, top, left, bottom - top)),
                   ("right", (right, top, screen[0] - right, bottom - top))]
        for side, rect in margins:
            with self.subTest(margin=side):
                self.assertEqual(img.find(lambda p: not black(p), rect), [])
        part = menu_part(img, origin, scale)
        with self.subTest("title as stored"):
            r = ms.title_offset(part)
            self.assertIn(r, (0, 1, 2))
            self.assertTrue(ms.title_as_stored(part, r))
        with self.subTest("laid out for 800 x 600"):
            yellow = ms.same_colour(ms.STRIP_YELLOW)
            self.assertEqual(part.find(lambda p: not yellow(p), (0, 580, 800, 4)), [])
            ink = part.find(lambda p: not yellow(p), (0, 584, 800, 13), limit=100000)
            columns = sorted({x for x, _, _ in ink})
            self.assertTrue(columns, "no labels in the bottom strip")
            self.assertGreaterEqual(columns[0], 15, "About starts at 15")
            self.assertLess(columns[-1], 754 + 31 + 2, "Quitter ends near 785: %d" % columns[-1])
            self.assertGreaterEqual(columns[-1], 754, "Quitter lies at 754")
        return part

    def menu_point(self, origin, scale, point):
        """The screen point of a menu point (the centre of its pixel square)."""
        return origin[0] + point[0] * scale + scale // 2, origin[1] + point[1] * scale + scale // 2

    def assert_pointer_works(self, server, win, origin, scale, proc):
        """The pointer's shapes, hover showing a summary, a press starting the letter's
        program and About showing its panel, all in the menu's own coordinates."""
        def cursor_at(point, expected=None):
            return server.cursor_at(*self.menu_point(origin, scale, point), expected)

        hand, arrow = cursor_at(ms.letter_point("k")), cursor_at((5, 5))
        self.assertNotEqual(hand, arrow, "the letters and the scene's corner show one cursor")
        for point, want in [(ms.BUTTON_CENTRE, hand), ((400, 210), arrow), ((400, 211), hand),
                            ((90, 590), hand), ((5, 579), arrow), (ms.QUIT_POINT, hand)]:
            with self.subTest(cursor_at=point):
                self.assertTrue(cursor_at(point, want) == want)
        server.move_pointer(*self.menu_point(origin, scale, (90, 590)))
        server.move_pointer(*self.menu_point(origin, scale, ms.letter_point("c")))
        status = lambda: menu_part(self.shot(server, win), origin, scale).count(
            ms.status_ink, ms.STATUS_PANEL)
        with self.subTest("hover shows the summary"):
            self.assertTrue(xh.wait_until(lambda: status() > 50, 5),
                            "no status text while pointing at c")
            self.shot(server, win, "hover-c")
        with self.subTest("press starts the program"):
            server.click(*self.menu_point(origin, scale, ms.letter_point("c")))
            self.assertTrue(xh.wait_until(lambda: os.path.exists(self.marker), 5),
                            "c.exe was not started")
        with self.subTest("About shows its panel over the letters"):
            row = lambda: menu_part(self.shot(server, win), origin, scale).crop(111, 584, 598, 13).data
            before = row()
            server.click(*self.menu_point(origin, scale, ms.ABOUT_POINT))
            self.assertTrue(xh.wait_until(lambda: row() != before, 5), "the letter row did not change")
            self.shot(server, win, "about")
            server.click(*self.menu_point(origin, scale, ms.ABOUT_POINT))
        self.assertTrue(proc.running(), proc.describe())

    def assert_whole_menu_runs(self, kind, screen, scale, *args):
        """On a fresh server of that kind and size under openbox: the menu centred at
        that scale, its title trembling, the pointer working, and Quit ending with 0;
        the screen's size is never touched."""
        server = XServer(self.tracker, kind, screen[0], screen[1], 24)
        server.start_openbox()
        watch = xh.MapWatcher(server)
        proc, win = self.start(server, *args)
        origin = placement(screen, scale)
        part = self.assert_centred_on_black(server, win, screen, scale, "centred")
        self.assertEqual(server.screen_size(), screen)
        with self.subTest("the title trembles"):
            offsets = {ms.title_offset(part)}
            deadline = time.monotonic() + 15
            while len(offsets) < 2 and time.monotonic() < deadline:
                offsets.add(ms.title_offset(menu_part(server.screenshot(), origin, scale)))
                time.sleep(0.1)
            self.assertGreater(len(offsets - {None}), 1, offsets)
        if scale > 1:
            with self.subTest("pixels kept sharp"):
                self.assertEqual(unsharp_blocks(server.screenshot(), origin, scale), [])
        self.assert_pointer_works(server, win, origin, scale, proc)
        with self.subTest("keys reach the menu"):
            os.remove(self.marker)
            server.key("c", "Return")
            self.assertTrue(xh.wait_until(lambda: os.path.exists(self.marker), 5),
                            "c then Return did not start c.exe")
        self.assertEqual(server.screen_size(), screen)
        server.click(*self.menu_point(origin, scale, ms.QUIT_POINT))
        self.assert_exits(proc, 10, status=0)
        self.assertEqual(server.screen_size(), screen)
        with self.subTest("the menu never showed in a window of its own"):
            shown = [ev["geometry"] for ev in watch.events()
                     if ev.get("ev") == "map" and ms.MENU in ev["names"]]
            self.assertEqual(set(shown), {"%dx%d+0+0" % screen})


class CentredMenuTest(ScreenTestCase):

    def test_refused_switch_on_xvfb(self):
        """Xvfb 1024 x 768 offers no 800 x 600."""
        self.assertEqual(placement((1024, 768), 1), (112, 84))
        self.assert_whole_menu_runs("xvfb", (1024, 768), 1)

    def test_keep_resolution_on_xvnc(self):
        """Xvnc offers 800 x 600, but the user keeps the screen as it is."""
        self.assert_whole_menu_runs("xvnc", (1024, 768), 1, "--keep-resolution")

    def test_twice_the_size_doubles_every_pixel(self):
        """2560 x 1440 without 800 x 600: each menu pixel a sharp 2 x 2 square, the
        pointer in the menu's own coordinates."""
        self.assertEqual(placement((2560, 1440), 2), (480, 120))
        self.assert_whole_menu_runs("xvfb", (2560, 1440), 2)


class EnlargedStageTest(ScreenTestCase):
    """The menu enlarged on a screen that keeps its size: what another window hid shows again
    once it goes, the status line drawn by the toolkit among it, each menu pixel a sharp
    square and the margins black."""

    # The parts of the menu that the frames change: the trembling title (down to row 152) and
    # the turning button.
    ANIMATED = [(ms.TITLE_X - 5, 0, ms.TITLE_WIDTH + 10, 160), (250, 195, 300, 300)]

    def still_part(self, img, origin, scale):
        """The menu's pixels with the animated parts blacked out."""
        part = menu_part(img, origin, scale)
        data = bytearray(part.data)
        for x, y, w, h in self.ANIMATED:
            for row in range(y, y + h):
                data[(row * 800 + x) * 3:(row * 800 + x + w) * 3] = bytes(3 * w)
        return bytes(data)

    def test_what_a_window_hid_shows_again_enlarged(self):
        # Over the status line's right part, the letters from m on, Quitter and the margins.
        cover = (400, 330, 500, 300)
        for screen, scale in [((2560, 1440), 2), ((3840, 2160), 3)]:
            with self.subTest(scale=scale):
                server = XServer(self.tracker, "xvnc", screen[0], screen[1], 24)
                server.start_openbox()
                proc, win = self.start(server, "--keep-resolution")
                origin = placement(screen, scale)
                self.wait_title(server, win, origin, scale)
                # Pointing at c shows its summary on the status line, left of the cover.
                server.move_pointer(*self.menu_point(origin, scale, ms.letter_point("c")))
                status = lambda: menu_part(server.screenshot(), origin, scale).count(
                    ms.status_ink, ms.STATUS_PANEL)
                self.assertTrue(xh.wait_until(lambda: status() > 50, 5), "no status text")
                before = xh.wait_steady(lambda: self.still_part(server.screenshot(), origin,
                                                                scale))
                x, y, w, h = cover
                over = server.conn.cover(origin[0] + x * scale, origin[1] + y * scale,
                                         w * scale, h * scale)
                time.sleep(0.5)
                server.conn.destroy(over)
                shown = xh.wait_until(
                    lambda: self.still_part(server.screenshot(), origin, scale) == before, 10)
                img = self.shot(server, win, "uncovered-%dx" % scale)
                if not shown:
                    self.fail("the menu under the window that went is not as it was")
                left, top = origin
                right, bottom = left + 800 * scale, top + 600 * scale
                black = lambda p: xh.is_black(p, BLACK_TOLERANCE)
                for side, rect in [("above", (0, 0, screen[0], top)),
                                   ("below", (0, bottom, screen[0], screen[1] - bottom)),
                                   ("left", (0, top, left, bottom - top)),
                                   ("right", (right, top, screen[0] - right, bottom - top))]:
                    self.assertEqual(img.find(lambda p: not black(p), rect), [], side)
                self.assertEqual(unsharp_blocks(img, origin, scale), [])
                self.assertTrue(proc.running(), proc.describe())


class LayoutTest(ScreenTestCase):
    """Layouts that setting one CRTC to 800 x 600 could not put back exactly keep their size:
    the menu shows centred, and whatever way it ends, RandR's whole state is as before."""

    def test_layouts_that_cannot_be_put_back_keep_everything(self):
        def fb(server):
            server.run(["xrandr", "--fb", "1280x900"])

        def scale(server):
            # Xvnc refuses the transform itself (an X error) yet keeps the larger screen that
            # xrandr made for it: the CRTC is smaller than the screen, as it is under a scale.
            server.run(["xrandr", "--output", "VNC-0", "--scale", "1.25x1.25"], check=False)

        layouts = {"--fb 1280x900": (fb, (1280, 900)), "--scale 1.25x1.25": (scale, (1280, 960))}
        ends = {"Quit": None, "SIGKILL": signal.SIGKILL}
        for layout, (make, screen) in layouts.items():
            for end, signo in ends.items():
                with self.subTest(layout=layout, end=end):
                    server = XServer(self.tracker, "xvnc", 1024, 768, 24)
                    make(server)
                    self.assertEqual(server.screen_size(), screen)
                    before = server.randr_state()
                    proc, win = self.start(server)
                    origin = placement(screen, 1)
                    self.wait_title(server, win, origin, 1)
                    self.shot(server, win, "%s-%s" % (layout.split()[0].strip("-"), end))
                    self.assertEqual(server.randr_state(), before, "switched while running")
                    if signo is None:
                        server.click(*self.menu_point(origin, 1, ms.QUIT_POINT))
                        self.assert_exits(proc, 10, status=0)
                    else:
                        os.kill(proc.pid, signo)
                        self.assert_exits(proc, 10, status=-signo)
                    # Nothing changes, also while a guardian, were there one, would act.
                    self.assertTrue(xh.holds(lambda: server.randr_state() == before, 1.0),
                                    server.randr_state())
                    self.assertNotIn("rétabli", proc.stderr())

    def test_a_size_the_user_picked_while_the_menu_ran_stays(self):
        """From 800 x 600, nothing is switched; from 1024 x 768 the menu switched, and the
        user's pick replaced what it set. Neither Quit nor a kill forces a size back."""
        cases = [("started at 800 x 600", (800, 600), (1024, 768)),
                 ("switched from 1024 x 768", (1024, 768), (1280, 1024))]
        for name, start, picked in cases:
            for end in ("Quit", "SIGKILL"):
                with self.subTest(name, end=end):
                    server = XServer(self.tracker, "xvnc", 1024, 768, 24)
                    server.set_screen_size(*start)
                    proc, win = self.start(server)
                    self.assertTrue(xh.wait_until(lambda: server.screen_size() == (800, 600), 5))
                    server.set_screen_size(*picked)
                    after = server.randr_state()
                    if end == "Quit":
                        server.key("Escape")
                        self.assert_exits(proc, 10, status=0)
                    else:
                        os.kill(proc.pid, signal.SIGKILL)
                        self.assert_exits(proc, 10, status=-signal.SIGKILL)
                    self.assertTrue(xh.holds(lambda: server.randr_state() == after, 1.0),
                                    server.randr_state())
                    self.assertEqual(server.screen_size(), picked)


class WaylandSessionTest(ScreenTestCase):
    """XWayland under weston's headless back end answers the switch with success and
    stays 1024 x 768; the compositor places new windows as it likes. Only read here:
    XTEST input ends this XWayland (it has no seat)."""

    def test_menu_covers_the_output_centred_and_quit_restores_the_measured_size(self):
        try:
            server = xh.WestonServer(self.tracker, 1024, 768)
        except RuntimeError as e:
            self.fail("weston with XWayland did not start: %s" % e)
        proc, win = self.start(server)
        screen = (1024, 768)
        self.assertEqual(server.screen_size(), screen)
        self.assert_centred_on_black(server, win, screen, 1, "xwayland")
        self.assertTrue(proc.running(), proc.describe())
        # XWayland on a headless output has no seat for XTEST input: a signal runs Quit.
        proc.popen.send_signal(signal.SIGTERM)
        self.assert_exits(proc, 10, status=128 + signal.SIGTERM)
        self.assertEqual(server.screen_size(), screen)


if __name__ == "__main__":
    unittest.main()
