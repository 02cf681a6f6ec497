"""Kiosk mode end to end under openbox: --kiosk or Kiosk=true in quillore.ini
keep the menu up against every way out a visitor has, Ctrl+Alt+Q and the
signals still end it with the screen put back, and the menu comes back to
the front when a program it started ends."""

import os
import shutil
import signal
import tempfile
import unittest

import menu_scene as ms
import xharness as xh

# The demo's program, in the build tree beside bin/.
DEMO_PROGRAM = os.path.join(os.path.dirname(os.environ.get("QUILLORE_BIN", "")), "..",
                            "demo-program", "demo_program")


class KioskTest(ms.MenuTestCase):

    def setUp(self):
        super().setUp()
        self.collection = tempfile.mkdtemp(prefix="quillore-kiosk-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)

    def start_kiosk(self, source):
        """The menu kept up by `source`: "option" (--kiosk) or "file" (Kiosk=true)."""
        args = []
        if source == "option":
            args = ["--kiosk"]
        else:
            with open(os.path.join(self.collection, "quillore.ini"), "w") as f:
                f.write("[Menu]\nKiosk=true\n")
        proc, win = self.start_menu(self.collection, args=args)
        self.assertEqual(self.server.screen_size(), ms.MENU_SIZE)
        return proc, win

    def test_visitors_cannot_end_it_and_ctrl_alt_q_can(self):
        server = self.server

        def escape(win):
            server.key("Escape")

        def quit_label(win):
            server.click(*ms.QUIT_POINT)

        def alt_f4(win):
            # openbox's Close acts on the window that has the focus.
            self.assertTrue(xh.wait_until(lambda: server.active_window() == win, 5))
            server.key("alt+F4")

        def window_manager_close(win):
            server.net_close_window(win)

        def close_message(win):
            server.wm_delete(win)

        for source in ["option", "file"]:
            with self.subTest(source=source):
                if server.screen_size() != ms.SCREEN:
                    server.set_screen_size(*ms.SCREEN)
                proc, win = self.start_kiosk(source)
                for name, way in [("Escape", escape), ("Quitter", quit_label),
                                  ("Alt+F4", alt_f4), ("the window manager's close",
                                                        window_manager_close),
                                  ("WM_DELETE_WINDOW", close_message)]:
                    with self.subTest(way=name):
                        way(win)
                        self.assert_keeps_running(proc, 1.0)
                        self.assertEqual(server.screen_size(), ms.MENU_SIZE)
                        self.assertEqual(server.find_windows(ms.MENU), [win])
                server.screenshot(self.shot_path("kept-up-" + source))
                self.assertTrue(xh.wait_until(lambda: server.active_window() == win, 5))
                server.key("ctrl+alt+q")
                self.assert_exits(proc, 10, status=0)
                self.assertEqual(server.screen_size(), ms.SCREEN, "the screen was not put back")

    def test_signals_still_run_the_quit_sequence(self):
        for signo in [signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=signo):
                proc, _ = self.start_kiosk("option")
                os.kill(proc.pid, signo)
                self.assert_exits(proc, 10, status=128 + signo)
                self.assertEqual(self.server.screen_size(), ms.SCREEN)


class ComesBackCase:
    """When a started program ends, the kiosk's menu comes back over whatever the program left;
    the ordinary menu does not. A subclass names the window manager."""

    def test_the_menu_comes_back_when_a_started_program_ends(self):
        """c.exe leaves a window of its own in front of the menu and ends two seconds later."""
        self.assertTrue(os.access(DEMO_PROGRAM, os.X_OK), "no demo program at " + DEMO_PROGRAM)
        collection = tempfile.mkdtemp(prefix="quillore-kiosk-")
        self.addCleanup(shutil.rmtree, collection, ignore_errors=True)
        os.makedirs(os.path.join(collection, "leftover"))
        shutil.copy(DEMO_PROGRAM, os.path.join(collection, "leftover", "x.exe"))
        pid_file = os.path.join(collection, "x.pid")
        xh.write_program(os.path.join(collection, "c.exe"),
                         "#!/bin/sh\n(cd leftover && exec setsid ./x.exe) &\necho $! > x.pid\n"
                         "sleep 2\n")

        def end_leftover():
            try:
                with open(pid_file) as f:
                    os.kill(int(f.read()), signal.SIGTERM)
            except (OSError, ValueError):
                pass

        server = self.server
        for kiosk in [True, False]:
            with self.subTest(kiosk=kiosk):
                if server.screen_size() != ms.SCREEN:
                    server.set_screen_size(*ms.SCREEN)
                server.move_pointer(5, 5)
                proc = xh.start_quillore(self.tracker, server, cwd=collection,
                                         args=["--kiosk"] if kiosk else [])
                win = server.wait_window(ms.MENU, procs=[proc])
                self.assertTrue(xh.wait_until(lambda: server.active_window() == win, 5))
                server.click(*ms.letter_point("c"))
                server.wait_window("Programme x", procs=[proc])
                self.assertTrue(xh.wait_until(lambda: server.active_window() != win, 5),
                                "the program's window never came in front")

                def in_front():
                    return server.conn.is_viewable(win) and server.active_window() == win
                comes_back = xh.wait_until(in_front, 6)
                server.screenshot(self.shot_path("after-c-ended-kiosk-%s" % kiosk))
                if kiosk:
                    self.assertTrue(comes_back, "the menu stayed behind the window left over: "
                                    + server.describe_windows())
                else:
                    self.assertFalse(comes_back, "the ordinary menu came back by itself")
                self.assertTrue(proc.running(), proc.describe())
                os.kill(proc.pid, signal.SIGTERM)
                self.assert_exits(proc, 10, status=128 + signal.SIGTERM)
                end_leftover()
                self.assertTrue(xh.wait_until(lambda: not server.find_windows("Programme x"), 5))


class ComesBackUnderOpenboxTest(ComesBackCase, ms.MenuTestCase):
    pass


class ComesBackUnderI3Test(ComesBackCase, xh.XTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = xh.XServer(cls.class_tracker, "xvnc", *ms.SCREEN, 24)
        cls.server.start_i3()


if __name__ == "__main__":
    unittest.main()
