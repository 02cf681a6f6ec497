"""The command line, the messages on standard error, the keyboard and a
collection deeper than the system's path limit, end to end."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh

# Logs its own $0 and working directory, one line per start.
RECORDER = """#!/bin/sh
printf '%%s|%%s\\n' "$0" "$(pwd -P 2>/dev/null)" >> %s
"""


def write_recorder(path, log):
    xh.write_program(path, RECORDER % shlex.quote(log))


def records(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [line.split("|", 1) for line in f.read().splitlines()]


def write_summaries(path, text_of):
    lines = ["%s: %s" % (chr(ord("a") + i), text_of(chr(ord("a") + i))) for i in range(26)]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252") + b"\r\n")


def run_without_display(args, cwd=None, **env):
    environ = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environ.update(env)
    return subprocess.run([xh.quillore_bin()] + args, env=environ, cwd=cwd, capture_output=True,
                          text=True, timeout=20)


def unused_display():
    for n in range(4242, 4300):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise AssertionError("no free display number")


class WithoutDisplayTest(unittest.TestCase):
    """What the program answers where there is no X display at all."""

    def test_no_display_is_one_line_naming_display_and_status_1(self):
        cases = [("unset", {}, "DISPLAY is not set"),
                 ("unreachable", {"DISPLAY": unused_display()}, "cannot open the X display DISPLAY=:"),
                 ("Wayland without XWayland", {"WAYLAND_DISPLAY": "wayland-7"}, "XWayland")]
        for name, env, words in cases:
            with self.subTest(case=name):
                r = run_without_display([], **env)
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("quillore: "), lines[0])
                self.assertIn(words, lines[0])
                self.assertIn("README", lines[0])
                self.assertEqual(r.stdout, "")

    def test_help_version_and_errors_need_no_display(self):
        r = run_without_display(["--help"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.startswith("Usage: quillore [OPTION]... [DIR]\n"), r.stdout)
        self.assertIn("\nExit status:\n", r.stdout)
        r = run_without_display(["--version"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertRegex(r.stdout, r"^quillore \d+\.\d+(\.\d+)?\n$")
        for args in (["--no-such-option"], ["/etc/hostname"], ["--keep-resolution", "/nonexistent"]):
            with self.subTest(args=args):
                r = run_without_display(args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertEqual(r.stdout, "")

    def test_check_prints_a_row_per_letter_and_tells_whether_one_starts(self):
        with tempfile.TemporaryDirectory(prefix="quillore-check-") as root:
            empty = os.path.join(root, "empty")
            os.mkdir(empty)
            r = run_without_display(["--check", empty])
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("0 of 26 letters start something.", r.stdout)
            collection = os.path.join(root, "collection")
            os.mkdir(collection)
            write_summaries(os.path.join(collection, "Sommaire.txt"), lambda l: "Résumé " + l)
            write_recorder(os.path.join(collection, "c.exe"), os.path.join(root, "log"))
            r = run_without_display([collection, "--check"], cwd=root)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            rows = [line for line in r.stdout.splitlines() if re.match(r"^[a-z]\.exe  ", line)]
            self.assertEqual([row[0] for row in rows], [chr(ord("a") + i) for i in range(26)])
            self.assertEqual(rows[2], 'c.exe  starts   script (#!/bin/sh); summary: "Résumé c"')
            self.assertIn("Sommaire.txt: code page 1252, CR LF line ends, 26 lines", r.stdout)
            self.assertEqual(records(os.path.join(root, "log")), [], "--check started a program")


    def test_check_tells_the_names_and_encoding_it_used_and_what_the_file_holds(self):
        with tempfile.TemporaryDirectory(prefix="quillore-check-") as collection:
            lines = ["a: Atlas", "", "c: \u009b2J Contes", "Nuit"] + ["%s: L" % chr(ord("e") + i)
                                                                    for i in range(24)]
            with open(os.path.join(collection, "SOMMAIRE.TXT"), "wb") as f:
                f.write("\ufeff".encode("utf-16-le") + "\r\n".join(lines).encode("utf-16-le"))
            xh.write_program(os.path.join(collection, "A.EXE"),
                             "#!/bin/sh -e \x1b[2J\x1b]0;faux\x07\nexit 0\n")
            r = run_without_display(["--check", collection])
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertNotIn("\x1b", r.stdout, "a byte of the collection reached the terminal raw")
            self.assertNotIn("\u009b", r.stdout)
            out = r.stdout.splitlines()
            self.assertIn("Sommaire.txt: found as SOMMAIRE.TXT; UTF-16 little-endian with a "
                          "byte-order mark, CR LF line ends, 28 lines (the first 26 give "
                          "summaries)", out)
            warnings = [line.split(":", 1)[1].strip() for line in out
                        if line.startswith("  warning: ")]
            self.assertEqual(warnings, [
                "line 2 (b) is empty: b shows the default text, and the lines after it go to "
                "the letters after b",
                'line 4 (d) starts with "Nui", not its letter: its first three characters are '
                "skipped all the same",
                "line 27 is past the 26th: ignored",
                "line 28 is past the 26th: ignored"])
            self.assertIn("a.exe  starts   script (#!/bin/sh -e \\x1b[2J\\x1b]0;faux\\x07), "
                          'found as A.EXE; summary: "Atlas"', out)
            self.assertIn('c.exe  nothing  missing; summary: "\\xc2\\x9b2J Contes"', out)


class SlowMediumCheckTest(xh.XTestCase):
    """--check on a collection whose file's reads take a minute: it says so within the
    menu's bound and goes on, as the menu does."""

    def test_check_gives_up_on_a_file_as_the_menu_does(self):
        cases = [("Sommaire.txt", b"a: Atlas\r\n",
                  "Sommaire.txt: could not be read within 2 s (a slow or failing medium): the "
                  "menu shows no summaries"),
                 ("quillore.ini", b"[menu]\r\n",
                  "quillore.ini: not read within 2 s with its pictures (a slow or failing "
                  "medium): the menu shows its own look and words"),
                 ("c.exe", b"#!/bin/sh\n",
                  "c.exe  nothing  could not be looked at within 2 s (a slow or failing "
                  "medium): a press starts it only once the medium answers; summary: none")]
        for name, content, said in cases:
            with self.subTest(file=name):
                mount = xh.mount_slow_file(self, name, content)
                r = run_without_display(["--check", mount])
                self.assertIn(said, r.stdout.splitlines(), r.stdout + r.stderr)
                self.assertIn("of 26 letters start something.", r.stdout)


class MenuCommandLineTest(ms.MenuTestCase):
    """The menu started with a DIR, driven from the keyboard, and the lines it writes for
    presses that start nothing."""

    def setUp(self):
        super().setUp()
        self.root = tempfile.mkdtemp(prefix="quillore-cli-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def make_collection(self, name, summary_of):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        write_summaries(os.path.join(path, "Sommaire.txt"), summary_of)
        log = os.path.join(self.root, name + ".log")
        write_recorder(os.path.join(path, "c.exe"), log)
        return path, log

    def row(self):
        return self.server.screenshot().crop(ms.LETTER_LEFT0, ms.ABOUT_LABEL[1],
                                             26 * ms.LETTER_WIDTH, ms.LABEL_HEIGHT)

    def cells_changed(self, before, after):
        """Letters whose cell differs between two crops of the letter row."""
        changed = ""
        for i in range(26):
            x = i * ms.LETTER_WIDTH
            a = before.crop(x, 0, ms.LETTER_WIDTH, ms.LABEL_HEIGHT).data
            b = after.crop(x, 0, ms.LETTER_WIDTH, ms.LABEL_HEIGHT).data
            if a != b:
                changed += chr(ord("a") + i)
        return changed

    def test_dir_argument_is_the_collection_for_summaries_and_starts(self):
        wanted, wanted_log = self.make_collection("wanted", lambda l: "Voulu " + l.upper() * 8)
        other, other_log = self.make_collection("other", lambda l: "Ailleurs " + l * 20)
        # Started in one collection with the other as DIR.
        proc, _ = self.start_menu(other, args=[wanted])
        by_argument = self.hover(*ms.letter_point("c"), differs_from=self.status())
        self.server.screenshot(self.shot_path("dir-argument-c"))
        self.server.click(*ms.letter_point("c"))
        xh.wait_until(lambda: records(wanted_log), 5)
        self.assertEqual(records(wanted_log), [[os.path.join(os.path.realpath(wanted), "c.exe"),
                                                os.path.realpath(wanted)]])
        self.assertEqual(records(other_log), [])
        self.server.key("Escape")
        self.assert_exits(proc, 5, status=0)
        # Started inside that collection, the same letter shows the same line.
        proc, _ = self.start_menu(wanted)
        shown = self.hover(*ms.letter_point("c"), differs_from=self.status())
        self.assertEqual(shown.data, by_argument.data,
                         "DIR's summary of c is not the one shown")
        self.server.key("Escape")
        self.assert_exits(proc, 5, status=0)

    def test_upper_case_names_from_other_systems_serve(self):
        lower, _ = self.make_collection("lower", lambda l: "Lettre " + l.upper() * 6)
        upper, upper_log = self.make_collection("upper", lambda l: "Lettre " + l.upper() * 6)
        os.rename(os.path.join(upper, "Sommaire.txt"), os.path.join(upper, "SOMMAIRE.TXT"))
        os.rename(os.path.join(upper, "c.exe"), os.path.join(upper, "C.EXE"))
        shown = {}
        for name, path in (("lower", lower), ("upper", upper)):
            proc, _ = self.start_menu(path)
            shown[name] = self.hover(*ms.letter_point("c"), differs_from=self.status())
            self.server.screenshot(self.shot_path("c-" + name))
            if name == "upper":
                self.server.click(*ms.letter_point("c"))
                xh.wait_until(lambda: records(upper_log), 5)
            self.server.key("Escape")
            self.assert_exits(proc, 5, status=0)
        self.assertGreater(shown["upper"].count(ms.status_ink), 50, "no summary from SOMMAIRE.TXT")
        self.assertEqual(shown["upper"].data, shown["lower"].data,
                         "SOMMAIRE.TXT shows another summary than Sommaire.txt")
        self.assertEqual(records(upper_log), [[os.path.join(os.path.realpath(upper), "C.EXE"),
                                               os.path.realpath(upper)]])

    def test_keys_show_a_summary_mark_the_letter_start_it_and_quit(self):
        collection, log = self.make_collection("keys", lambda l: "Lettre " + l.upper() * 10)
        proc, win = self.start_menu(collection)
        server = self.server
        row_plain = self.row()
        c_summary = self.hover(*ms.letter_point("c"), differs_from=self.status())
        default = self.hover(50, 300, differs_from=c_summary)
        self.assertNotEqual(c_summary.data, default.data)
        self.assertEqual(self.cells_changed(row_plain, self.row()), "c", "pointing marks c")
        server.key("a")
        xh.wait_until(lambda: self.cells_changed(row_plain, self.row()) == "a", 5)
        self.assertEqual(self.cells_changed(row_plain, self.row()), "a", "the a key marks a")

        server.key("c")  # the pointer stays on the scene
        xh.wait_until(lambda: self.status() == c_summary
                      and self.cells_changed(row_plain, self.row()) == "c", 5)
        self.assertEqual(self.status().data, c_summary.data, "the c key does not show c's summary")
        row_c = self.row()
        server.screenshot(self.shot_path("key-c-marked"))
        row_c.save_png(self.shot_path("row-c-marked"))
        self.assertEqual(self.cells_changed(row_plain, row_c), "c", "only c's cell shows a mark")

        server.key("Right")
        xh.wait_until(lambda: self.cells_changed(row_plain, self.row()) == "d", 5)
        self.assertEqual(self.cells_changed(row_plain, self.row()), "d", "Right moves the mark to d")
        server.key("Left")
        xh.wait_until(lambda: self.row() == row_c, 5)
        self.assertEqual(self.row().data, row_c.data, "Left brings the mark back to c as it was")

        server.key("Return")
        xh.wait_until(lambda: records(log), 5)
        self.assertEqual(len(records(log)), 1, "Return starts c.exe once")
        time.sleep(0.5)  # past the double-click interval: a second press of its own
        server.key("space")
        xh.wait_until(lambda: len(records(log)) >= 2, 5)
        self.assertEqual(len(records(log)), 2, "Space starts it again")

        server.key("Escape")
        self.assert_exits(proc, 5, status=0)
        self.assertEqual(server.screen_size(), ms.SCREEN)

    def test_presses_that_start_nothing_say_why_on_stderr(self):
        collection, _ = self.make_collection("nothing", lambda l: "Rien " + l)
        os.mkdir(os.path.join(collection, "d.exe"))
        with open(os.path.join(collection, "g.exe"), "w") as f:
            f.write("a document\n")
        xh.write_program(os.path.join(collection, "h.exe"),
                         "echo a script without its interpreter line\n")
        # A PATH without xdg-open.
        bare = os.path.join(self.root, "bin")
        os.mkdir(bare)
        proc, _ = self.start_menu(collection, PATH=bare)
        for letter in "degh":
            self.server.click(*ms.letter_point(letter))
        expected = [
            "quillore: d.exe not started: it is a directory",
            "quillore: e.exe not started: there is no such file in the collection",
            "quillore: g.exe not started: it is not executable and there is no xdg-open to open "
            "it (install xdg-utils, or make the file executable)",
            "quillore: h.exe not started: the system cannot run its format and there is no "
            "xdg-open to open it (install xdg-utils)",
        ]

        def lines():
            return [l for l in proc.stderr().splitlines() if l.startswith("quillore: ")]

        xh.wait_until(lambda: len(lines()) >= len(expected), 5)
        self.assertEqual(lines(), expected)
        self.assertTrue(proc.running(), proc.describe())
        self.server.click(*ms.QUIT_POINT)
        self.assert_exits(proc, 5, status=0)


class LongPathTest(ms.MenuTestCase):
    """A collection whose full path is longer than the system's path limit (4096 bytes)."""

    def setUp(self):
        super().setUp()
        self.root = tempfile.mkdtemp(prefix="quillore-deep-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.parts = ["d%03d-" % i + "x" * 240 for i in range(19)]
        fd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for part in self.parts:
                os.mkdir(part, dir_fd=fd)
                nxt = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nxt
            self.log = os.path.join(self.root, "launch.log")
            for name, body, mode in [("Sommaire.txt", None, 0o644),
                                     ("c.exe", RECORDER % shlex.quote(self.log), 0o755)]:
                out = os.open(name, os.O_WRONLY | os.O_CREAT, mode, dir_fd=fd)
                if body is None:
                    lines = ["%s: Profond %s" % (chr(ord("a") + i), chr(ord("A") + i) * 12)
                             for i in range(26)]
                    os.write(out, "\r\n".join(lines).encode("cp1252"))
                else:
                    os.write(out, body.encode())
                os.close(out)
        finally:
            os.close(fd)
        self.assertGreater(len(self.root) + sum(len(p) + 1 for p in self.parts), 4096)

    def test_summaries_load_and_letters_start(self):
        server = self.server
        server.move_pointer(5, 5)
        # Only a change of directory one step at a time reaches it.
        walk = "import os, sys\nfor d in sys.argv[2:]: os.chdir(d)\nos.execv(sys.argv[1], sys.argv[1:2])"
        proc = self.tracker.spawn(
            "quillore", ["/usr/bin/python3", "-c", walk, xh.quillore_bin(), self.root] + self.parts,
            env=server.env())
        server.wait_window(ms.MENU, procs=[proc])
        xh.wait_until(lambda: ms.title_offset(server.screenshot()) is not None, 10)
        blank = server.screenshot().crop(*ms.STATUS_PANEL)
        server.move_pointer(*ms.letter_point("c"))
        self.assertTrue(xh.wait_until(
            lambda: server.screenshot().crop(*ms.STATUS_PANEL).count(ms.status_ink) > 50, 5),
            "c's summary does not show")
        self.assertNotEqual(server.screenshot().crop(*ms.STATUS_PANEL).data, blank.data)
        server.screenshot(self.shot_path("deep-summary-c"))
        server.click(*ms.letter_point("c"))
        xh.wait_until(lambda: records(self.log), 5)
        started = records(self.log)
        self.assertEqual([r[0] for r in started], ["./c.exe"], proc.describe())
        self.assertNotIn("not started", proc.stderr())
        server.click(*ms.QUIT_POINT)
        self.assert_exits(proc, 5, status=0)


if __name__ == "__main__":
    unittest.main()
