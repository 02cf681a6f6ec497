"""The letter menu, the button's hit zone, the About panel and Quit end to end,
in a collection whose directory name a shell would take apart."""

import os
import shlex
import shutil
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh

# Qt's double-click interval on a server that publishes none, in seconds, with a margin.
DOUBLE_CLICK_INTERVAL = 0.5

# A space, both quotes, a command substitution and a newline.
COLLECTION_NAME = "collection \"q' $(touch x)\nend"

SUMMARIES = {
    "b": "Ballades et rondeaux, à l’ancienne",
    "c": "Cœur léger — « l’été » à 5 €",
    "d": "Dédale de phrases où l’on se perd",
}

# Writes one line per start: its argument count, then its own path, its working
# directory and each argument in hexadecimal, so newlines and quotes survive.
RECORDER = """#!/bin/sh
hex() { printf '%%s' "$1" | od -An -tx1 | tr -d ' \\n'; }
line="argc=$# self=$(hex "$0") cwd=$(hex "$(pwd -P)")"
for a in "$@"; do line="$line arg=$(hex "$a")"; done
printf '%%s\\n' "$line" >> %s
"""


def write_summaries(path):
    lines = []
    for i in range(26):
        letter = chr(ord("a") + i)
        lines.append("%s: %s" % (letter, SUMMARIES.get(letter, "Résumé de la lettre " + letter.upper())))
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252") + b"\r\n")


def write_recorder(path, log):
    xh.write_program(path, RECORDER % shlex.quote(log))


def read_records(log):
    """The starts a recorder logged: dicts of argc, self, cwd and args (decoded)."""
    if not os.path.exists(log):
        return []
    records = []
    with open(log) as f:
        for line in f.read().splitlines():
            rec = {"args": []}
            for field in line.split(" "):
                key, _, value = field.partition("=")
                if key == "argc":
                    rec["argc"] = int(value)
                elif key == "arg":
                    rec["args"].append(bytes.fromhex(value).decode())
                else:
                    rec[key] = bytes.fromhex(value).decode()
            records.append(rec)
    return records


def files_named_x(*roots):
    found = []
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            found += [os.path.join(dirpath, n) for n in dirnames + filenames if n == "x"]
    return found


class LetterMenuTest(ms.MenuTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root = tempfile.mkdtemp(prefix="quillore-launch-")
        cls.addClassCleanup(shutil.rmtree, cls.root, ignore_errors=True)
        # Places a shell running "touch x" would write to, besides the temporary tree.
        cls.x_places = [os.path.join(p, "x") for p in (os.getcwd(), "/", os.path.expanduser("~"))]
        cls.x_before = {p for p in cls.x_places if os.path.lexists(p)}

    def setUp(self):
        # Registered first, so it runs after the program has been stopped.
        self.addCleanup(self.assert_no_file_x)
        super().setUp()
        self.dir = tempfile.mkdtemp(dir=self.root)
        self.collection = os.path.join(self.dir, COLLECTION_NAME)
        os.mkdir(self.collection)
        self.launch_log = os.path.join(self.dir, "launch.log")
        self.open_log = os.path.join(self.dir, "xdg-open.log")
        write_summaries(os.path.join(self.collection, "Sommaire.txt"))
        write_recorder(os.path.join(self.collection, "c.exe"), self.launch_log)
        os.mkdir(os.path.join(self.collection, "d.exe"))
        with open(os.path.join(self.collection, "g.exe"), "w") as f:
            f.write("not a program\n")  # no execute permission: handed to xdg-open
        # An xdg-open of our own in front on PATH shows what is handed to it.
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        write_recorder(os.path.join(bin_dir, "xdg-open"), self.open_log)
        self.proc, self.win = self.start_menu(
            self.collection, PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))

    def assert_no_file_x(self):
        found = files_named_x(self.root)
        found += [p for p in self.x_places if os.path.lexists(p) and p not in self.x_before]
        self.assertEqual(found, [], "a shell interpreted the collection's path")

    def press(self, x, y, button=1):
        self.server.click(x, y, button)

    def wait_records(self, log, count, timeout=5):
        xh.wait_until(lambda: len(read_records(log)) >= count, timeout)
        return read_records(log)

    # -- letters

    def test_hovering_letters_shows_their_summaries(self):
        default = self.hover(50, 300)
        c = self.hover(*ms.letter_point("c"), differs_from=default)
        self.server.screenshot(self.shot_path("summary-c"))
        d = self.hover(*ms.letter_point("d"), differs_from=c)
        self.server.screenshot(self.shot_path("summary-d"))
        c_again = self.hover(*ms.letter_point("c"), differs_from=d)
        back = self.hover(50, 300, differs_from=c_again)
        for name, img in [("default", default), ("c", c), ("d", d)]:
            with self.subTest(shown=name):
                self.assertGreater(img.count(ms.status_ink), 50, "no text in the status line")
                self.assertEqual(img.find(lambda p: p != ms.WHITE and not ms.status_ink(p)), [],
                                 "status text in anything but dark blue on white")
                darkest = min(img.find(ms.status_ink, limit=10 ** 6), key=lambda h: sum(h[2]))[2]
                self.assertTrue(ms.same_colour(ms.STATUS_BLUE, 16)(darkest),
                                "darkest text pixel %r is not #000C74" % (darkest,))
        self.assertNotEqual(c.data, default.data, "hovering c leaves the default text")
        self.assertNotEqual(d.data, c.data, "c and d show the same status line")
        self.assertEqual(c_again.data, c.data, "c shows another text the second time")
        self.assertEqual(back.data, default.data, "the scene does not bring the default text back")

    def test_pressing_letters_starts_their_programs(self):
        c_point = ms.letter_point("c")
        self.press(*c_point)
        records = self.wait_records(self.launch_log, 1)
        self.assertEqual(len(records), 1, "c.exe started %d times by one press" % len(records))
        where = os.path.realpath(self.collection)
        expected = {"argc": 0, "args": [], "self": os.path.join(where, "c.exe"), "cwd": where}
        self.assertEqual(records[0], expected)
        time.sleep(DOUBLE_CLICK_INTERVAL)  # a second press sooner is a double click's
        self.press(*c_point, button=3)
        records = self.wait_records(self.launch_log, 2)
        self.assertEqual(records, [expected] * 2, "a second press starts c.exe a second time")
        # A directory named d.exe and a missing e.exe start nothing, not even xdg-open.
        self.press(*ms.letter_point("d"))
        self.press(*ms.letter_point("e"))
        # A file that is not executable goes to xdg-open, its path as one argument.
        self.press(*ms.letter_point("g"))
        opened = self.wait_records(self.open_log, 1)
        # d and e were handled before g: what they might have started has a second to show.
        xh.holds(lambda: len(read_records(self.open_log)) == 1
                 and len(read_records(self.launch_log)) == 2, 1.0)
        self.assertEqual([r["args"] for r in read_records(self.open_log)],
                         [[os.path.join(where, "g.exe")]])
        self.assertEqual(len(read_records(self.launch_log)), 2)
        self.assertEqual(opened[0]["cwd"], where)
        self.assertTrue(self.proc.running(), self.proc.describe())

    # -- About panel

    def test_about_label_toggles_the_panel_over_the_letters(self):
        label_rect = (ms.ABOUT_LABEL[0] - 3, ms.ABOUT_LABEL[1], 80, ms.LABEL_HEIGHT)
        row_rect = (ms.LETTER_LEFT0, ms.ABOUT_LABEL[1], 26 * ms.LETTER_WIDTH, ms.LABEL_HEIGHT)
        yellow = ms.same_colour(ms.STRIP_YELLOW)

        def state():
            img = self.server.screenshot()
            return img.crop(*label_rect), img.crop(*row_rect), img

        def struck(label):
            """Longest run of dark pixels in one row against the label's ink width."""
            dark = [[sum(label.pixel(x, y)) < 400 for x in range(label.width)]
                    for y in range(label.height)]
            inked = [x for x in range(label.width) if any(row[x] for row in dark)]
            if not inked:
                self.fail("no About label on the screen")
            longest = 0
            for row in dark:
                run = 0
                for v in row:
                    run = run + 1 if v else 0
                    longest = max(longest, run)
            return longest >= 0.8 * (inked[-1] - inked[0] + 1)

        self.server.move_pointer(50, 300)
        label0, row0, img0 = state()
        for letter in "az":
            self.assertFalse(img0.find(lambda p: not yellow(p), ms.letter_cell(letter)) == [],
                             "letter %s not visible before the panel shows" % letter)
        self.assertFalse(struck(label0), "the About label is struck before the panel shows")

        self.press(*ms.ABOUT_POINT)
        xh.wait_steady(lambda: state()[:2], 5, ready=lambda shown: struck(shown[0]))
        label1, row1, img1 = state()
        img1.save_png(self.shot_path("about-shown"))
        with self.subTest("label struck through"):
            self.assertTrue(struck(label1))
        with self.subTest("letters covered"):
            for letter in "az":
                self.assertEqual(img1.find(lambda p: not yellow(p), ms.letter_cell(letter)), [],
                                 "letter %s still visible" % letter)
            self.assertNotEqual(row1.data, row0.data)
        with self.subTest("panel shows the About line"):
            self.assertGreater(row1.count(lambda p: sum(p) < 300), 40)
        # The panel takes the letters' events: no summary, no start.
        status = self.status()
        self.server.move_pointer(*ms.letter_point("c"))
        self.press(*ms.letter_point("c"))
        with self.subTest("letters under the panel do nothing"):
            self.assertTrue(xh.holds(lambda: self.status() == status, 1.0),
                            "the status line changed under the panel")
            self.assertEqual(read_records(self.launch_log), [], "c.exe started under the panel")

        self.press(*ms.ABOUT_POINT)
        xh.wait_until(lambda: state()[:2] == (label0, row0), 5)
        label2, row2, _ = state()
        with self.subTest("second press hides the panel"):
            self.assertEqual(label2.data, label0.data, "the label is not as it was")
            self.assertEqual(row2.data, row0.data, "the letter row is not as it was")

    # -- the button's zone

    def test_cursor_is_the_hand_over_the_button_zone_and_the_arrow_elsewhere(self):
        server = self.server

        hand = server.cursor_at(*ms.letter_point("k"))
        arrow = server.cursor_at(5, 5)
        self.assertIsNotNone(hand, "XFixes reports no cursor")
        self.assertNotEqual(hand, arrow, "the letters and the scene's corner show the same cursor")
        print("\ncursors: hand %r, arrow %r" % (hand[0], arrow[0]))
        # The zone 9 (X - 400)^2 + 10 (Y - 348)^2 < 10 * 138^2; a point on the ellipse is out.
        cases = [((400, 348), "hand"), ((250, 210), "arrow"),
                 ((400, 211), "hand"), ((400, 210), "arrow"),
                 ((255, 348), "hand"), ((254, 348), "arrow"),
                 ((545, 348), "hand"), ((546, 348), "arrow"),
                 ((400, 485), "hand"), ((400, 486), "arrow"),
                 ((280, 270), "arrow"), ((281, 271), "hand"),
                 ((90, 590), "hand"), ((5, 579), "arrow")]
        for point, kind in cases:
            with self.subTest(point=point, expected=kind):
                want = hand if kind == "hand" else arrow
                got = server.cursor_at(*point, expected=want)
                self.assertEqual(got[:5], want[:5])
                self.assertTrue(got == want, "same name and size, another image")

    def test_press_on_the_button_freezes_it_and_a_second_press_releases_it(self):
        self.wait_button_moving()
        self.press(*ms.BUTTON_CENTRE)
        # Frozen once the press is handled: the button the same over a few frames.
        xh.wait_steady(lambda: ms.button_area(self.server.screenshot()), 5, 0.25, repeats=2)
        shots = self.shots(3)
        shots[-1].save_png(self.shot_path("frozen"))
        with self.subTest("button frozen"):
            self.assertEqual(len({ms.button_area(img) for img in shots}), 1)
        with self.subTest("title still trembles"):
            self.assertGreater(len({ms.title_area(img) for img in shots}), 1)
        frozen = ms.button_area(shots[-1])
        self.press(*ms.BUTTON_CENTRE)
        moved = xh.wait_until(lambda: ms.button_area(self.server.screenshot()) != frozen, 5, 0.2)
        self.assertTrue(moved, "the button stays frozen after the second press")

    # -- Quit

    def test_quit_restores_the_screen_and_ends_with_status_0(self):
        self.press(*ms.QUIT_POINT)
        self.assert_exits(self.proc, 5, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)
        self.assertEqual(self.server.find_windows(ms.MENU), [])


if __name__ == "__main__":
    unittest.main()
