"""What the menu-window tests share: where things lie on the 800 x 600 menu,
how to read the title, the button and the status line from a screenshot, and
a test base that starts the program on a 1024 x 768 server under openbox."""

import os
import time

import xharness as xh
from xharness import XServer, XTestCase

MENU = "Fenetre"
SCREEN = (1024, 768)
MENU_SIZE = (800, 600)

WHITE = (255, 255, 255)
STRIP_YELLOW = (0xFF, 0xF3, 0x8B)
STATUS_BLUE = (0x00, 0x0C, 0x74)

STRIP_TOP = 580
TITLE_X, TITLE_Y, TITLE_WIDTH = 143, 79, 513
# The turning button reaches up to row 144 (its corners, 204 px from the centre).
BUTTON_TOP_REACH = 144
BUTTON_CENTRE = (400, 348)
# Between the tagline (rows 172-197) and the status panel (from row 400), and
# wider than the rotated picture can reach: only the button changes in here.
BUTTON_AREA = (190, 198, 420, 202)
STATUS_PANEL = (180, 400, 620, 30)
ABOUT_LABEL = (15, 584)
ABOUT_POINT = (40, 590)
LABEL_HEIGHT = 13
LETTER_LEFT0, LETTER_WIDTH = 111, 23
QUIT_POINT = (769, 590)

RESOURCES = os.path.join(xh.HERE, "..", "..", "src", "resources")
_title = None


def title_picture():
    global _title
    if _title is None:
        _title = xh.Image.from_bmp(os.path.join(RESOURCES, "Titre.bmp"))
    return _title


def first_ink_row(img, rect):
    """The first row in rect holding a pixel that is not pure white, or None."""
    x0, y0, w, h = rect
    for y in range(y0, y0 + h):
        row = img.data[(y * img.width + x0) * 3:(y * img.width + x0 + w) * 3]
        if row.count(255) != len(row):
            return y
    return None


def title_margin():
    """Blank rows at the top of the title picture."""
    pic = title_picture()
    return first_ink_row(pic, (0, 0, pic.width, pic.height))


def title_top(img):
    """First inked screen row in the title's columns above the button's reach."""
    return first_ink_row(img, (TITLE_X, 0, TITLE_WIDTH, BUTTON_TOP_REACH))


def title_offset(img):
    """r of the frame (title drawn at y = 79 + r) as its top ink row shows, or None."""
    top = title_top(img)
    return None if top is None else top - TITLE_Y - title_margin()


def title_as_stored(img, r):
    """True when the screen holds the title picture pixel for pixel at (143, 79 + r),
    over the rows that nothing else can reach."""
    pic = title_picture()
    rows = BUTTON_TOP_REACH - (TITLE_Y + r)
    return img.crop(TITLE_X, TITLE_Y + r, pic.width, rows).data == pic.crop(0, 0, pic.width, rows).data


def title_area(img):
    return img.crop(TITLE_X, 0, TITLE_WIDTH, BUTTON_TOP_REACH).data


def button_area(img):
    return img.crop(*BUTTON_AREA).data


def letter_point(letter):
    i = ord(letter) - ord("a")
    return LETTER_LEFT0 + LETTER_WIDTH * i + LETTER_WIDTH // 2, ABOUT_LABEL[1] + LABEL_HEIGHT // 2


def letter_cell(letter):
    i = ord(letter) - ord("a")
    return LETTER_LEFT0 + LETTER_WIDTH * i, ABOUT_LABEL[1], LETTER_WIDTH, LABEL_HEIGHT


def status_ink(p, tol=14):
    """A pixel of the status line's text: a blend of its dark blue with the white panel."""
    t = (255 - p[0]) / 255
    expect = [255 - t * (255 - c) for c in STATUS_BLUE]
    return p != WHITE and all(abs(a - b) <= tol for a, b in zip(p, expect))


def same_colour(colour, tol=0):
    return lambda p: all(abs(a - b) <= tol for a, b in zip(p, colour))


class MenuTestCase(XTestCase):
    """One Xvnc 1024 x 768 x 24 server at 96 dpi under openbox per class; each
    test starts the program on it from the screen size the user had."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = XServer(cls.class_tracker, "xvnc", *SCREEN, 24)
        cls.server.start_openbox()

    def setUp(self):
        super().setUp()
        # A program killed at the end of the last test left the screen switched.
        if self.server.screen_size() != SCREEN:
            self.server.set_screen_size(*SCREEN)
        self.assertEqual(self.server.screen_size(), SCREEN)

    def start_menu(self, cwd, binary=None, args=(), **env):
        """Start the program (the build's, or binary) in cwd with args; (process, menu
        window) once the first frame is seen."""
        server = self.server
        server.move_pointer(5, 5)
        proc = xh.start_quillore(self.tracker, server, cwd=cwd, argv0=binary, args=args, **env)
        win = server.wait_window(MENU, procs=[proc])
        seen = xh.wait_until(lambda: title_offset(server.screenshot()) is not None, 10)
        if not seen:
            server.screenshot(self.shot_path("no-first-frame"))
            self.fail("no title on the screen 10 s after the menu window showed: %s"
                      % proc.describe())
        return proc, win

    def status(self):
        return self.server.screenshot().crop(*STATUS_PANEL)

    def settled_status(self, differs_from=None, timeout=5):
        """The status panel once it shows text (other than differs_from, when given) and two
        screenshots agree."""
        def ready(img):
            return img != differs_from and img.count(status_ink) > 50
        return xh.wait_steady(self.status, timeout, ready=ready)

    def hover(self, x, y, differs_from=None):
        """The status panel once it has settled after a move to (x, y)."""
        self.server.move_pointer(x, y)
        return self.settled_status(differs_from)

    def shots(self, seconds, interval=0.2):
        """Screenshots taken every interval seconds for the given time."""
        out, end = [], time.monotonic() + seconds
        while time.monotonic() < end:
            out.append(self.server.screenshot())
            time.sleep(interval)
        return out

    def wait_button_moving(self, timeout=30):
        """Wait for the random walk's first change of direction: the button turns."""
        first = button_area(self.server.screenshot())
        moved = xh.wait_until(lambda: button_area(self.server.screenshot()) != first, timeout, 0.2)
        if not moved:
            self.fail("the button did not turn within %d s" % timeout)
