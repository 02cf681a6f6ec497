"""One menu per display: a second quillore started where one runs brings that one to the
front and ends, touching neither the screen nor the running menu's windows; the screen comes
back whichever menu ends first and however it ends."""

import os
import shutil
import signal
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh
from test_ways_out import ended, guardians_of

SWITCHED = (800, 600)


class OneMenuTest(ms.MenuTestCase):

    def setUp(self):
        super().setUp()
        self.collection = tempfile.mkdtemp(prefix="quillore-one-menu-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)
        with open(os.path.join(self.collection, "Sommaire.txt"), "wb") as f:
            f.write(b"a: Atlas\r\n")

    def cover(self, menu):
        """Another client's window over the menu."""
        server = self.server
        self.tracker.spawn("xmessage", ["xmessage", "-geometry", "300x100+100+100", "par-dessus"],
                           env=server.env())
        win = server.wait_window("xmessage")
        self.assertTrue(xh.wait_until(lambda: server.is_above(win, menu), 5),
                        "the other window did not come above the menu")
        return win

    def second_menu(self, first_win):
        """Starts a second menu; it must end with status 0 and one line, leaving the screen
        and the first menu's window as they were."""
        server = self.server
        geometry = server.geometry(first_win)
        second = xh.start_quillore(self.tracker, server, cwd=self.collection)
        sizes = set()
        xh.wait_until(lambda: sizes.add(server.screen_size()) or not second.running(), 5, 0.02)
        self.assert_exits(second, 5, status=0)
        lines = second.stderr().splitlines()
        self.assertEqual(len(lines), 1, second.describe())
        self.assertIn("a menu already runs on the display", lines[0])
        self.assertEqual(sizes, {SWITCHED}, "the second menu changed the screen")
        self.assertEqual(server.geometry(first_win), geometry, "the first menu's window moved")
        self.assertEqual(server.find_windows(ms.MENU), [first_win], "a second menu window showed")

    def test_second_menu_brings_the_first_to_the_front_which_then_quits(self):
        first, win = self.start_menu(self.collection)
        self.assertEqual(self.server.screen_size(), SWITCHED)
        other = self.cover(win)
        self.second_menu(win)
        self.assertTrue(xh.wait_until(lambda: self.server.is_above(win, other), 5),
                        "the running menu was not brought to the front")
        self.server.screenshot(self.shot_path("first-in-front"))
        self.assertTrue(first.running(), first.describe())
        self.server.key("Escape")
        self.assert_exits(first, 5, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)

    def test_first_menu_killed_then_the_next_one_runs_and_quits(self):
        first, win = self.start_menu(self.collection)
        self.second_menu(win)
        os.kill(first.pid, signal.SIGKILL)
        first.wait(5)
        self.assertTrue(xh.wait_until(lambda: self.server.screen_size() == ms.SCREEN, 5),
                        "the killed menu's screen was not put back")
        third, _ = self.start_menu(self.collection)
        self.assertEqual(self.server.screen_size(), SWITCHED, "the next menu did not switch")
        self.server.key("Escape")
        self.assert_exits(third, 5, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)

    def test_a_menu_started_before_the_killed_menus_screen_is_back_waits_for_it(self):
        """The guardian of a killed menu is held up before it puts the screen back; a menu
        started meanwhile must not take the killed menu's 800 x 600 for the screen's own
        size."""
        server = self.server
        first, _ = self.start_menu(self.collection)
        [guardian] = guardians_of(first.pid)
        os.kill(guardian, signal.SIGSTOP)
        self.addCleanup(lambda: ended(guardian) or os.kill(guardian, signal.SIGKILL))
        os.kill(first.pid, signal.SIGKILL)
        first.wait(5)
        self.assertEqual(server.screen_size(), SWITCHED)
        third = xh.start_quillore(self.tracker, server, cwd=self.collection)
        time.sleep(0.5)  # long enough for the new menu to measure the screen, unless it waits
        os.kill(guardian, signal.SIGCONT)
        self.assertTrue(xh.wait_until(lambda: ended(guardian), 5), "the guardian did not end")
        server.wait_window(ms.MENU, procs=[third])
        self.assertTrue(xh.wait_until(lambda: ms.title_offset(server.screenshot()) is not None,
                                      10), third.describe())
        self.assertEqual(server.screen_size(), SWITCHED,
                         "the new menu took the killed menu's size for the screen's own")
        server.key("Escape")
        self.assert_exits(third, 5, status=0)
        self.assertEqual(server.screen_size(), ms.SCREEN)
        self.assertNotIn("guardian", third.stderr(), third.describe())


if __name__ == "__main__":
    unittest.main()
