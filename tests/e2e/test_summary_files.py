"""The menu on summary files of the user's own: a huge file without line ends,
and the same summaries written in code page 1252 with CR LF, in UTF-8 and in UTF-16."""

import os
import shutil
import tempfile
import unittest

import menu_scene as ms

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


if __name__ == "__main__":
    unittest.main()
