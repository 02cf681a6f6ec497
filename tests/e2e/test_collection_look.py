"""The collection's own look and the user's language, end to end: a collection whose
quillore.ini gives its title, wheel, status text, About line and window name; the menu under
the C, French and English locales; and the advice dialog in English."""

import os
import shutil
import tempfile
import unittest

import menu_scene as ms
import xharness as xh
from test_startup import AdviceLayout, mask_difference, paint_root, wait_dialog

GREEN = (0, 160, 0)
MAGENTA = (200, 0, 200)
TITLE_SIZE = (400, 60)
WHEEL_SIZE = (120, 100)  # a disc of diameter 100 in its middle
NAME = "Les Contes du Club"


def write_pictures(directory):
    """A solid green title and a magenta disc on white, as PNG files."""
    w, h = TITLE_SIZE
    xh.Image(w, h, bytes(GREEN) * (w * h)).save_png(os.path.join(directory, "Titre-club.png"))
    w, h = WHEEL_SIZE
    rows = []
    for y in range(h):
        for x in range(w):
            inside = (x - w / 2 + 0.5) ** 2 + (y - h / 2 + 0.5) ** 2 < 50 ** 2
            rows.append(bytes(MAGENTA) if inside else b"\xff\xff\xff")
    xh.Image(w, h, b"".join(rows)).save_png(os.path.join(directory, "roue.png"))


def strip_ink(img, rect):
    """Leftmost and rightmost columns of dark label ink in rect."""
    hits = [x for y in range(rect[1], rect[1] + rect[3]) for x in range(rect[0], rect[0] + rect[2])
            if sum(img.pixel(x, y)) < 300]
    return (min(hits), max(hits)) if hits else None


class CollectionLookTest(ms.MenuTestCase):

    def setUp(self):
        super().setUp()
        self.collection = tempfile.mkdtemp(prefix="quillore-look-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)

    def start(self, name, is_up, **env):
        """The menu in the collection, once its window `name` shows a frame is_up accepts."""
        server = self.server
        server.move_pointer(5, 5)
        proc = xh.start_quillore(self.tracker, server, cwd=self.collection, **env)
        win = server.wait_window(name, procs=[proc])
        if not xh.wait_until(lambda: is_up(server.screenshot()), 10):
            server.screenshot(self.shot_path("no-first-frame"))
            self.fail("no first frame: %s" % proc.describe())
        return proc, win

    def quit(self, proc):
        self.server.key("Escape")
        self.assertEqual(proc.wait(10), 0, proc.describe())

    def status_width(self):
        img = self.settled_status()
        xs = [x for y in range(img.height) for x in range(img.width) if ms.status_ink(img.pixel(x, y))]
        return max(xs) - min(xs)

    def test_own_title_wheel_status_about_and_name(self):
        server = self.server
        # The menu's own first, for the width of its status text.
        proc, _ = self.start(ms.MENU, lambda img: ms.title_offset(img) is not None)
        server.move_pointer(90, 590)
        builtin_status = self.status_width()
        self.quit(proc)

        write_pictures(self.collection)
        with open(os.path.join(self.collection, "quillore.ini"), "w", encoding="utf-8") as f:
            f.write("# the club's menu\n[Menu]\nTitle=Titre-club.png\nWheel=roue.png\n"
                    "Status=WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\nAbout=Club\n"
                    "Name=%s\nColour=red\n" % NAME)
        green = ms.same_colour(GREEN, 8)
        proc, win = self.start(NAME, lambda img: img.count(green, (190, 70, 420, 80)) > 20000)
        self.assertIn("quillore: quillore.ini, line 8, key Colour: unknown key", proc.stderr())
        img = server.screenshot(self.shot_path("own-look"))
        # The title: 400 x 60 centred across from column 200, its top at row 79 to 81.
        box = [(x, y) for (x, y, _) in img.find(green, (0, 0, 800, 200), limit=10 ** 6)]
        xs, ys = [x for x, _ in box], [y for _, y in box]
        self.assertEqual((min(xs), max(xs)), (200, 599))
        self.assertIn(min(ys), (79, 80, 81))
        self.assertEqual(max(ys) - min(ys), 59)
        white = ms.same_colour(ms.WHITE)
        for rect in ((130, 70, 70, 80), (600, 70, 70, 80)):
            self.assertEqual(img.find(lambda p: not white(p), rect), [],
                             "white beside the title, where the built-in one would reach")
        # The wheel: magenta within its disc around 400, 348, nothing of it further out.
        magenta = ms.same_colour(MAGENTA, 60)
        self.assertGreater(img.count(magenta, (360, 308, 80, 80)), 5000)
        far = [(x, y) for (x, y, _) in img.find(magenta, (0, 200, 800, 200), limit=10 ** 6)
               if (x - 400) ** 2 + (y - 348) ** 2 > 53 ** 2]
        self.assertEqual(far[:5], [], "wheel pixels beyond its disc")
        self.assertEqual(img.find(lambda p: not white(p), (0, 200, 200, 190)), [],
                         "white left of the wheel, where the built-in one would reach")

        # Its zone: the hand inside the drawn wheel, the arrow just outside it (where the
        # built-in wheel's zone would still give the hand).
        hand = server.cursor_at(*ms.letter_point("k"))
        arrow = server.cursor_at(5, 5)
        self.assertNotEqual(hand, arrow)
        for point, want in [((400, 348), hand), ((400, 301), hand), ((440, 348), hand),
                            ((400, 297), arrow), ((470, 348), arrow), ((400, 250), arrow),
                            ((300, 348), arrow)]:
            with self.subTest(point=point):
                self.assertEqual(server.cursor_at(*point, expected=want)[:5], want[:5])

        # The status text, far wider than the menu's own; the About line, short and centred.
        server.move_pointer(90, 590)
        self.assertGreater(self.status_width(), builtin_status + 100)
        server.move_pointer(*ms.ABOUT_POINT)
        server.click(*ms.ABOUT_POINT)
        about = xh.wait_steady(lambda: server.screenshot().crop(111, 584, 598, 13), 5)
        ink = strip_ink(about, (0, 0, 598, 13))
        self.assertIsNotNone(ink, "the About line is drawn")
        self.assertLess(ink[1] - ink[0], 40, "the short About line, not the built-in address")
        self.assertLess(abs((ink[0] + ink[1]) / 2 - 299), 4, "centred in the panel")
        server.screenshot(self.shot_path("own-about"))
        self.quit(proc)


class SlowLookTest(ms.MenuTestCase):
    """quillore.ini on a medium whose reads take a minute: the menu waits two seconds for it,
    then comes up with its own look."""

    def test_a_hanging_read_costs_the_look_only(self):
        mount = xh.mount_slow_file(self, "quillore.ini", b"[Menu]\nName=Trop lent\n")
        proc = xh.start_quillore(self.tracker, self.server, cwd=mount)
        self.server.wait_window(ms.MENU, timeout=20, procs=[proc])
        self.assertTrue(xh.wait_until(lambda: ms.title_offset(self.server.screenshot()) is not None,
                                      10), "the built-in title shows")
        self.assertIn("quillore: quillore.ini and its pictures could not be read within 2 s; the "
                      "menu shows its own look\n", proc.stderr())
        self.server.key("Escape")
        self.assert_exits(proc, 10, status=0)


class MenuLanguagesTest(ms.MenuTestCase):
    """The labels of the strip under four locales: French for C and French, English for
    English, the scene the same under all."""

    def test_the_locale_chooses_the_labels(self):
        collection = tempfile.mkdtemp(prefix="quillore-lang-")
        self.addCleanup(shutil.rmtree, collection, ignore_errors=True)
        strips, scenes = {}, {}
        for lang in ("C", "fr_FR.UTF-8", "en_US.UTF-8", "en_GB.UTF-8"):
            proc, _ = self.start_menu(collection, LANG=lang)
            img = self.server.screenshot(self.shot_path("lang-" + lang))
            strips[lang] = img.crop(0, 580, 800, 20)
            scenes[lang] = img.crop(0, 0, 800, 60)  # above the trembling title
            self.server.key("Escape")
            self.assertEqual(proc.wait(10), 0, proc.describe())
        self.assertEqual(strips["C"], strips["fr_FR.UTF-8"])
        self.assertEqual(strips["en_US.UTF-8"], strips["en_GB.UTF-8"])
        self.assertNotEqual(strips["C"], strips["en_US.UTF-8"])
        self.assertEqual(len(set(scenes.values())), 1)
        # "Quit" is narrower than "Quitter" and ends at the same right margin; "About..." is
        # narrower than "A propos...". The letter row is centred between them.
        french_quit = strip_ink(strips["C"], (700, 4, 100, 13))
        english_quit = strip_ink(strips["en_GB.UTF-8"], (700, 4, 100, 13))
        self.assertLess(abs(french_quit[1] - english_quit[1]), 3)
        self.assertGreater(english_quit[0] - french_quit[0], 8)
        french_about = strip_ink(strips["C"], (0, 4, 100, 13))
        english_about = strip_ink(strips["en_GB.UTF-8"], (0, 4, 100, 13))
        self.assertEqual(french_about[0], english_about[0])
        self.assertLess(english_about[1], french_about[1])


class EnglishAdviceTest(xh.XTestCase):
    """The advice at 120 dpi in French and in English: the same dialog and layout, another
    text; the stderr lines stay English."""

    def capture(self, lang):
        tracker = xh.ProcessTracker(os.path.join(xh.OUT_ROOT, type(self).__name__, "logs-" + lang))
        self.addCleanup(tracker.close)
        server = xh.XServer(tracker, "xvnc", 800, 600, 24)
        server.set_xft_dpi(120)
        paint_root(server)
        proc = xh.start_quillore(tracker, server, LANG=lang)
        win = wait_dialog(server, proc)
        img = server.screenshot(self.shot_path("advice-" + lang))
        layout = AdviceLayout(img, server.geometry(win))
        server.key("Escape")
        self.assertEqual(proc.wait(5), 3, proc.describe())
        reasons = [l for l in proc.stderr().splitlines() if l.startswith("quillore: ")]
        return layout, reasons

    def test_english_advice_has_its_own_text_in_the_same_layout(self):
        french, french_reasons = self.capture("fr_FR.UTF-8")
        english, english_reasons = self.capture("en_GB.UTF-8")
        self.assertEqual(french_reasons, english_reasons)
        self.assertTrue(english_reasons[0].startswith("quillore: the desktop's font resolution"))
        self.assertEqual(len(english.paragraphs), 1)
        self.assertGreaterEqual(len(english.lines), 2, "the English text wraps too")
        centre = english.edit.x + (300 - 1) / 2
        self.assertEqual([l for l in english.lines if abs(l.centre - centre) > 3], [],
                         "every English line centred in the rich edit")
        self.assertEqual(english.top, french.top, "after the same two empty lines")
        self.assertGreater(mask_difference(english.mask(english.paragraphs[0]),
                                           french.mask(french.paragraphs[0])), 0.3)


if __name__ == "__main__":
    unittest.main()
