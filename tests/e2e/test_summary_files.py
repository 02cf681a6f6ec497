"""The menu on summary files of the user's own: a huge file without line ends,
and the same summaries written in code page 1252 with CR LF, in UTF-8 and in UTF-16; a file
that cannot be read, and one on a medium whose reads hang."""

import errno
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh

# Characters of code page 1252 that take two or three bytes in UTF-8.
LINES = ["a: Contes d\u00e9j\u00e0 lus \u2014 l\u2019\u00e9t\u00e9 \u00e0 No\u00ebl",
         "b: \u0152uvres choisies, 50 \u20ac \u00ab \u00e0 lire \u00bb",
         "c:"]


class SummaryFileTest(ms.MenuTestCase):

    def collection(self):
        path = tempfile.mkdtemp(prefix="quillore-summary-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def write_collection(self, content):
        path = self.collection()
        with open(os.path.join(path, "Sommaire.txt"), "wb") as f:
            f.write(content)
        return path

    def quit(self, proc):
        self.server.click(*ms.QUIT_POINT)
        self.assert_exits(proc, 10, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)

    def test_utf8_and_utf16_show_what_code_page_1252_with_cr_lf_shows(self):
        variants = [
            ("cp1252-crlf", "".join(line + "\r\n" for line in LINES).encode("cp1252")),
            ("utf8-lf", "".join(line + "\n" for line in LINES).encode("utf-8")),
            ("utf8-bom-lf", b"\xef\xbb\xbf" + "".join(line + "\n" for line in LINES).encode("utf-8")),
            # What editors save as "Unicode": UTF-16 behind its byte-order mark.
            ("utf16-le-crlf", "\ufeff".encode("utf-16-le")
             + "".join(line + "\r\n" for line in LINES).encode("utf-16-le")),
            ("utf16-be-cr", "\ufeff".encode("utf-16-be")
             + "".join(line + "\r" for line in LINES).encode("utf-16-be")),
        ]
        shown = {}
        for name, content in variants:
            proc, _ = self.start_menu(self.write_collection(content))
            default = self.hover(50, 300)
            a = self.hover(*ms.letter_point("a"), differs_from=default)
            shown[name] = [a, self.hover(*ms.letter_point("b"), differs_from=a)]
            self.server.screenshot(self.shot_path("status-b-" + name))
            for letter, status in zip("ab", shown[name]):
                with self.subTest(file=name, letter=letter):
                    self.assertGreater(status.count(ms.status_ink), 50, "no summary shown")
                    self.assertNotEqual(status.data, default.data, "the default text shown")
            self.quit(proc)
        reference, *others = [name for name, _ in variants]
        for name in others:
            for letter, status, expected in zip("ab", shown[name], shown[reference]):
                with self.subTest(file=name, letter=letter):
                    self.assertEqual(status.data, expected.data,
                                     "status line differs from the one of " + reference)

    def test_menu_comes_up_and_quits_at_once_on_200_mb_without_line_ends(self):
        path = self.collection()
        piece = (b"texte sans fin " * 70000)[:1 << 20]
        with open(os.path.join(path, "Sommaire.txt"), "wb") as f:
            f.write(b"a: ")
            for _ in range(200):
                f.write(piece)
        # start_menu waits, within its bounds, for the window and its first frame.
        proc, _ = self.start_menu(path)
        status = self.hover(*ms.letter_point("a"))
        self.server.screenshot(self.shot_path("huge-file-a"))
        self.assertGreater(status.count(ms.status_ink), 50, "the summary of a is not shown")
        self.quit(proc)

    def test_a_link_loop_costs_the_summaries_only(self):
        path = self.collection()
        os.symlink("Sommaire.txt", os.path.join(path, "Sommaire.txt"))
        proc, _ = self.start_menu(path)  # the title scene runs: start_menu saw its first frame
        self.assertEqual(self.server.find_windows("quillore"), [], "an error box shows")
        self.assertEqual(proc.stderr(), "quillore: Sommaire.txt cannot be read (%s); the menu "
                         "shows no summaries\n" % os.strerror(errno.ELOOP))
        self.quit(proc)


TIMED_OUT = "quillore: Sommaire.txt could not be read within 2 s; the menu shows no summaries\n"


class SlowMediumTest(ms.MenuTestCase):
    """Sommaire.txt on a FUSE file system whose every read takes a minute, as on a failing
    stick or a network mount: the menu waits two seconds for it, then comes up without
    summaries, and every way out still gives the screen back at once."""

    def mount_slow(self, content, seconds=60):
        return xh.mount_slow_file(self, "Sommaire.txt", content, seconds)

    def test_a_hanging_read_holds_neither_the_screen_nor_the_ways_out(self):
        def sigterm(proc):
            os.kill(proc.pid, signal.SIGTERM)

        def escape(proc):
            self.server.key("Escape")

        # name: (whether the menu is up first, how it is ended, its status)
        cases = {
            "SIGTERM while the file is read": (False, sigterm, 128 + signal.SIGTERM),
            "SIGTERM once the menu shows": (True, sigterm, 128 + signal.SIGTERM),
            "Escape once the menu shows": (True, escape, 0),
        }
        for name, (menu_up, end, status) in cases.items():
            with self.subTest(way=name):
                mount = self.mount_slow(b"a: premier\r\nb: second\r\n")
                before = self.server.randr_state()
                proc = xh.start_quillore(self.tracker, self.server, cwd=mount)
                if menu_up:
                    self.server.wait_window(ms.MENU, procs=[proc])
                    self.assertEqual(self.server.screen_size(), ms.MENU_SIZE)
                    self.assertEqual(proc.stderr(), TIMED_OUT)
                    self.server.screenshot(self.shot_path("menu-without-summaries"))
                else:
                    # The backdrop is up and the file is being read: the screen is untouched.
                    self.server.wait_window("Splash", procs=[proc])
                    self.assertEqual(self.server.screen_size(), ms.SCREEN)
                sent = time.monotonic()
                end(proc)
                # Far less than the read's minute, with room for a loaded machine.
                self.assert_exits(proc, 10, status=status)
                print("%s: ended %.2f s after it was asked" % (name, time.monotonic() - sent))
                self.assertEqual(self.server.randr_state(), before)
                self.tracker.stop(proc)


if __name__ == "__main__":
    unittest.main()
