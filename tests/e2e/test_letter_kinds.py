"""What a press does with each kind of file a collection holds, as the screen and standard
error show it: the status line's answer is compared, pixel for pixel, with the same text shown
as a summary by the same menu; stand-ins of wine and of the opener record what they get."""

import os
import shlex
import shutil
import signal
import struct
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh

# Records its arguments and working directory, one line per start; the opener's stand-in
# fails as xdg-open does when no application opens the file, for a file named i.exe.
RECORDER = """#!/bin/sh
printf '%%s|%%s\\n' "$(pwd -P)" "$*" >> %s
case "$1" in *i.exe) exit 3 ;; esac
exit 0
"""

# What a started program sees of its start: its environment and its signal state. The signal
# state is read by a command the script starts, which inherits it: the shell's own status would
# show every signal blocked whenever it is read while the shell waits for that command.
INSPECTOR = """#!/bin/sh
{ env; grep -E '^(SigBlk|SigIgn):' /proc/self/status; } > %s.part
mv %s.part %s
"""


def windows_program():
    """A small PE image: the DOS header pointing at a PE header."""
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 60, 64)
    return bytes(dos) + b"PE\0\0" + struct.pack("<HH", 0x14C, 0) + bytes(16)


class LetterKindsTest(ms.MenuTestCase):

    def setUp(self):
        super().setUp()
        self.dir = tempfile.mkdtemp(prefix="quillore-kinds-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.collection = os.path.join(self.dir, "collection")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.collection)
        os.mkdir(self.bin)
        self.wine_log = os.path.join(self.dir, "wine.log")
        self.open_log = os.path.join(self.dir, "xdg-open.log")
        self.env_log = os.path.join(self.dir, "env.log")
        xh.write_program(os.path.join(self.bin, "wine"), RECORDER % shlex.quote(self.wine_log))
        xh.write_program(os.path.join(self.bin, "xdg-open"),
                         RECORDER % shlex.quote(self.open_log))
        interpreter = os.path.join(self.bin, "interp")  # there, but without the execute bit
        with open(interpreter, "w") as f:
            f.write("#!/bin/sh\n")
        self.interpreter = interpreter

        def put(name, data, executable):
            path = os.path.join(self.collection, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o755 if executable else 0o644)

        shutil.copy("/bin/true", os.path.join(self.collection, "a.exe"))
        log = shlex.quote(self.env_log)
        put("c.exe", (INSPECTOR % (log, log, log)).encode(), True)
        os.mkdir(os.path.join(self.collection, "d.exe"))
        put("e.exe", windows_program(), False)  # as copied from a disc: no execute bit
        put("f.exe", b"#!/nonexistent/tclsh\n", True)
        put("g.exe", ("#!%s\n" % interpreter).encode(), True)
        put("h.exe", b"@echo off\r\necho bonjour\r\n", True)  # a batch file on a FAT stick
        put("i.exe", b"%PDF-1.4\n", False)
        os.symlink("gone.exe", os.path.join(self.collection, "j.exe"))
        put("k.exe", b"#!/usr/bin/env quillore-no-such-program\n", True)
        put("l.exe", b"#!/usr/bin/env sh\nexit 0\n", True)

        # The answers the presses should give, shown as summaries by letters without files.
        self.expected = {
            "p": "b.exe est absent de la collection.",
            "q": "d.exe est un dossier, pas un programme.",
            "r": "e.exe est un programme Windows et wine n'est pas installé.",
            "s": "f.exe a besoin de /nonexistent/tclsh, qui n'est pas installé.",
            "t": "g.exe a besoin de %s, qui ne peut pas être lancé." % interpreter,
            "u": "Aucune application n'ouvre i.exe.",
            "v": "j.exe est absent de la collection.",
            "w": "Aucune application n'ouvre i.exe : xdg-open n'est pas installé.",
            "x": "k.exe a besoin de quillore-no-such-program, qui n'est pas installé.",
        }
        lines = []
        for i in range(26):
            letter = chr(ord("a") + i)
            lines.append("%s: %s" % (letter, self.expected.get(letter, "Résumé " + letter)))
        with open(os.path.join(self.collection, "Sommaire.txt"), "wb") as f:
            f.write("\r\n".join(lines).encode("utf-8") + b"\r\n")


    def start(self, path=None):
        """The menu on the collection; PATH the stand-ins' directory before the system's."""
        if path is None:
            path = self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        # In the C locale the menu speaks French, as designed.
        self.proc, self.win = self.start_menu(self.collection, PATH=path, LC_ALL="C.UTF-8",
                                              QT_QPA_PLATFORM="wayland", QUILLORE_E2E_MARK="kept")

    def records(self, log):
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return [tuple(line.split("|", 1)) for line in f.read().splitlines()]

    def stderr_lines(self):
        return [l for l in self.proc.stderr().splitlines() if l.startswith("quillore: ")]

    def press(self, letter):
        """Points at the letter, waits for its summary, and presses it."""
        self.hover(*ms.letter_point(letter))
        time.sleep(0.6)  # past the double-click interval since the last press
        self.server.click(*ms.letter_point(letter))

    def answer(self, want):
        """The status panel once it shows `want` (an image), or what it shows after 5 s."""
        xh.wait_until(lambda: self.status() == want, 5)
        return self.status()

    def test_each_kind_of_letter_is_answered_on_screen_and_on_stderr(self):
        self.start()
        refs = {k: self.hover(*ms.letter_point(k)) for k in self.expected}
        default = self.hover(50, 300)
        where = os.path.realpath(self.collection)
        rows = [
            # letter, what the status line shows after the press, the stderr line (or None)
            ("a", default, None),
            ("b", refs["p"], "quillore: b.exe not started: there is no such file in the collection"),
            ("c", default, None),
            ("d", refs["q"], "quillore: d.exe not started: it is a directory"),
            ("e", default, None),
            ("f", refs["s"], "quillore: f.exe not started: its interpreter /nonexistent/tclsh is "
                             "not there"),
            ("g", refs["t"], "quillore: g.exe not started: its interpreter %s cannot be run"
                             % self.interpreter),
            ("h", default, None),
            ("i", refs["u"], "quillore: i.exe not started: xdg-open could not open it (status 3)"),
            ("k", refs["x"], "quillore: k.exe not started: its interpreter quillore-no-such-program "
                             "is not there"),
            ("l", default, None),
            ("j", refs["v"], "quillore: j.exe not started: there is no such file in the collection"),
        ]
        table = []
        for letter, want, line in rows:
            before = len(self.stderr_lines())
            self.press(letter)
            shown = self.answer(want)
            self.server.screenshot(self.shot_path("press-" + letter))
            if line is not None:
                xh.wait_until(lambda: len(self.stderr_lines()) > before, 5)
            new = self.stderr_lines()[before:]
            table.append((letter, shown == want, new))
            with self.subTest(letter=letter):
                self.assertEqual(shown, want, "the status line after %s.exe" % letter)
                self.assertEqual(new, [line] if line else [])
        print("\nletter  status line as expected  stderr")
        for letter, ok, new in table:
            print("%s.exe   %-22s %s" % (letter, ok, " / ".join(new) or "-"))

        # What was started, and how: the Windows program by wine, the batch file and the
        # document by the opener, each as one argument, in the collection's directory.
        xh.wait_until(lambda: len(self.records(self.open_log)) >= 2, 5)
        self.assertEqual(self.records(self.wine_log), [(where, os.path.join(where, "e.exe"))])
        self.assertEqual(self.records(self.open_log), [(where, os.path.join(where, "h.exe")),
                                                       (where, os.path.join(where, "i.exe"))])

        # The answer stays until the status line's usual rules change it.
        self.server.move_pointer(*ms.QUIT_POINT)
        self.assertTrue(xh.holds(lambda: self.status() == refs["v"], 0.5))
        self.assertEqual(self.hover(50, 300), default)
        self.assertTrue(self.proc.running(), self.proc.describe())

    def test_without_wine_or_an_opener_the_same_files_say_so(self):
        empty = os.path.join(self.dir, "empty")  # a PATH with neither, nor the system's
        os.mkdir(empty)
        self.start(empty)
        refs = {k: self.hover(*ms.letter_point(k)) for k in "rw"}
        for letter, want, line in [
                ("e", refs["r"], "quillore: e.exe not started: it is a Windows program and wine "
                                 "is not installed"),
                ("i", refs["w"], "quillore: i.exe not started: it is not executable and there is "
                                 "no xdg-open to open it (install xdg-utils, or make the file "
                                 "executable)")]:
            before = len(self.stderr_lines())
            self.press(letter)
            shown = self.answer(want)
            self.server.screenshot(self.shot_path("without-" + letter))
            xh.wait_until(lambda: len(self.stderr_lines()) > before, 5)
            new = self.stderr_lines()[before:]
            print("\n%s.exe   %-22s %s" % (letter, shown == want, " / ".join(new)))
            with self.subTest(letter=letter):
                self.assertEqual(shown, want)
                self.assertEqual(new, [line])

    def test_a_started_program_gets_the_environment_the_menu_was_given(self):
        self.start()
        self.press("c")
        xh.wait_until(lambda: os.path.exists(self.env_log), 5)
        with open(self.env_log) as f:
            lines = f.read().splitlines()
        env = dict(l.split("=", 1) for l in lines if "=" in l)
        self.assertEqual(env.get("QT_QPA_PLATFORM"), "wayland", "the menu's own platform leaked")
        self.assertNotIn("QT_ENABLE_HIGHDPI_SCALING", env)
        self.assertEqual(env.get("QUILLORE_E2E_MARK"), "kept")
        signals = dict(l.split(":\t", 1) for l in lines if l.startswith("Sig"))
        self.assertEqual(int(signals["SigBlk"], 16), 0)
        self.assertEqual(int(signals["SigIgn"], 16) & 0x7FFFFFFF, 0, "signals 1-31 ignored")

    def test_a_double_click_starts_the_letter_once(self):
        self.start()
        xdg = os.path.join(self.collection, "h.exe")
        self.hover(*ms.letter_point("h"))
        x, y = ms.letter_point("h")
        self.server.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2",
                         "--delay", "80", "1"])
        xh.wait_until(lambda: self.records(self.open_log), 5)
        self.assertTrue(xh.holds(lambda: len(self.records(self.open_log)) == 1, 1.5),
                        "a double click started h.exe %d times" % len(self.records(self.open_log)))
        # Past the interval, a press is a press again.
        self.server.click(x, y)
        self.assertTrue(xh.wait_until(lambda: len(self.records(self.open_log)) == 2, 5))
        self.assertEqual([r[1] for r in self.records(self.open_log)], [xdg, xdg])


class SlowLetterTest(ms.MenuTestCase):
    """A letter whose file lies on a medium whose reads take a minute: the press is looked at
    and started off the menu's thread, so the menu goes on and every way out acts at once."""

    def test_a_press_on_a_slow_letter_holds_nothing(self):
        def sigterm(proc):
            os.kill(proc.pid, signal.SIGTERM)

        def escape(proc):
            self.server.key("Escape")

        for name, end, status in [("Escape", escape, 0),
                                  ("SIGTERM", sigterm, 128 + signal.SIGTERM)]:
            with self.subTest(way=name):
                mount = xh.mount_slow_file(self, "c.exe", b"#!/bin/sh\n")
                proc, _ = self.start_menu(mount)
                self.server.click(*ms.letter_point("c"))
                # The press's read hangs; the menu still answers the pointer (c has no summary:
                # the scene brings the default text) and animates.
                self.hover(50, 300)
                self.wait_button_moving()
                sent = time.monotonic()
                end(proc)
                # Far less than the read's minute, with room for a loaded machine.
                self.assert_exits(proc, 10, status=status)
                print("\n%s during a press's hanging read: ended %.2f s after it was asked"
                      % (name, time.monotonic() - sent))
                self.assertEqual(self.server.screen_size(), ms.SCREEN)
                self.tracker.stop(proc)


if __name__ == "__main__":
    unittest.main()
