"""A program started from the menu is seen: under a tiling window manager (i3), which keeps a
full-screen window above new ones, the menu steps aside while the program's window is up and
comes back full screen, on top and animating once the program has ended; under a stacking one
(openbox) the program's window comes above the menu, which stays as it is."""

import os
import shlex
import shutil
import tempfile
import unittest

import menu_scene as ms
import xharness as xh
from xharness import XServer

STARTED = "Lancé depuis le menu"

# A small X program of the system's that a test can end by its own button, started the way an
# opener starts an application: what the menu started ends at once, the window stays.
PROGRAM = """#!/bin/sh
xmessage -title %s -geometry 300x120 -buttons Fermer:0 "Bonjour" &
echo $! > %s
"""


class StartedProgramTest:
    """The shared steps; a subclass names the window manager."""

    def setUp(self):
        super().setUp()
        if self.server.screen_size() != ms.SCREEN:
            self.server.set_screen_size(*ms.SCREEN)
        self.dir = tempfile.mkdtemp(prefix="quillore-seen-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.pid_file = os.path.join(self.dir, "pid")
        xh.write_program(os.path.join(self.dir, "a.exe"),
                         PROGRAM % (shlex.quote(STARTED), shlex.quote(self.pid_file)))

    def start_menu(self):
        self.server.move_pointer(5, 5)
        proc = xh.start_quillore(self.tracker, self.server, cwd=self.dir)
        win = self.server.wait_window(ms.MENU, procs=[proc])
        xh.wait_until(lambda: ms.title_offset(self.server.screenshot()) is not None, 10)
        return proc, win

    def press_a(self, proc):
        self.server.click(*ms.letter_point("a"))
        return self.server.wait_window(STARTED, timeout=10, procs=[proc])

    def close_started(self, started):
        """Ends the program as its user would: with its own button."""
        geo = self.server.geometry(started)
        self.server.run(["xdotool", "mousemove", "--window", str(started),
                         "30", str(geo.height - 16), "click", "1"])
        xh.wait_until(lambda: self.server.find_windows(STARTED) == [], 5)

    def assert_menu_full_screen_on_top_and_animating(self, win):
        """The menu back as before the press. Its scene turns only while the program has the
        focus: animating, it is the active program again."""
        server = self.server
        self.assertTrue(xh.wait_until(lambda: server.conn.is_viewable(win), 5),
                        "the menu did not come back: " + server.describe_windows())
        geo = server.frame_geometry(win)
        self.assertEqual((geo.x, geo.y, geo.width, geo.height), (0, 0) + ms.MENU_SIZE)
        self.assertIn(server.conn.atom("_NET_WM_STATE_FULLSCREEN"),
                      server.conn.cardinals(win, "_NET_WM_STATE") or [])
        first = ms.button_area(server.screenshot())
        self.assertTrue(xh.wait_until(lambda: ms.button_area(server.screenshot()) != first, 30,
                                      0.2), "the scene does not animate again")


class UnderI3Test(StartedProgramTest, xh.XTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = XServer(cls.class_tracker, "xvnc", *ms.SCREEN, 24)
        cls.server.start_i3()

    def test_the_started_program_is_shown_and_usable_and_the_menu_comes_back(self):
        proc, win = self.start_menu()
        started = self.press_a(proc)
        geo = self.server.geometry(started)
        self.server.screenshot(self.shot_path("started-under-i3"))
        self.assertGreater(geo.width * geo.height, 100 * 50, "the started window has no size")
        self.assertFalse(self.server.conn.is_viewable(win), "the menu still covers the screen")
        # What the menu started has ended; the window it left keeps the menu aside.
        self.assertTrue(xh.holds(lambda: not self.server.conn.is_viewable(win), 4.0),
                        "the menu came back over the program's window")
        self.assertTrue(proc.running(), proc.describe())
        # Usable: its own button, under the pointer, ends it.
        self.close_started(started)
        self.assertEqual(self.server.find_windows(STARTED), [], "its button did not end it")
        self.assert_menu_full_screen_on_top_and_animating(win)
        self.assertEqual(self.server.active_window(), win)
        self.server.screenshot(self.shot_path("menu-back-under-i3"))
        self.assertEqual(self.server.screen_size(), ms.MENU_SIZE)
        self.server.key("Escape")
        self.assert_exits(proc, 5, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)


class UnderOpenboxTest(StartedProgramTest, ms.MenuTestCase):

    def test_the_started_program_comes_above_the_menu_which_stays(self):
        proc, win = self.start_menu()
        started = self.press_a(proc)
        self.server.screenshot(self.shot_path("started-under-openbox"))
        self.assertTrue(self.server.is_above(started, win), "the program is behind the menu")
        # The menu stays on the screen all along.
        self.assertTrue(xh.holds(lambda: self.server.conn.is_viewable(win), 1.5),
                        "the menu left the screen under openbox")
        self.close_started(started)
        self.assert_menu_full_screen_on_top_and_animating(win)


if __name__ == "__main__":
    unittest.main()
