"""The installed program: the Debian package made by cpack, unpacked into a
temporary root, and `cmake --install` into a temporary prefix that is then
moved. Each runs its own binary in its own demo collection."""

import configparser
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import menu_scene as ms
import xharness as xh

BUILD_DIR = os.environ.get("QUILLORE_BUILD_DIR", "")
VERSION = os.environ.get("QUILLORE_VERSION", "")
SOURCE_DIR = os.path.join(xh.HERE, "..", "..")
SOURCE_DEMO = os.path.join(SOURCE_DIR, "demo")
COLLECTION_TYPE = "x-content/x-quillore-collection"
# What a desktop asks of GIO when a medium is mounted: the content types of its tree, and the
# programs whose desktop entries list each.
GUESS_TREES = """
import json, sys
from gi.repository import Gio
guesses = {d: Gio.content_type_guess_for_tree(Gio.File.new_for_path(d)) for d in sys.argv[2:]}
apps = [a.get_id() for a in Gio.AppInfo.get_all_for_type(sys.argv[1])]
print(json.dumps({"guesses": guesses, "apps": apps}))
"""
# Warnings lintian may still give, each explained in the README.
ACCEPTED_LINTIAN_WARNINGS = {"maintscript-calls-ldconfig"}
LETTERS = [chr(c) for c in range(ord("a"), ord("z") + 1)]


def run(argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(argv), result.returncode,
                                                        result.stdout[-3000:], result.stderr[-3000:]))
    return result


def readme_text():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        return f.read()


def no_display_env():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def loaded_from(pid, name):
    """Paths of the mapped files of process pid whose name is name."""
    with open("/proc/%d/maps" % pid) as f:
        return sorted({line.split(None, 5)[5].strip() for line in f
                       if len(line.split(None, 5)) == 6 and line.rstrip().endswith("/" + name)})


class InstalledMenuCase(ms.MenuTestCase):
    """Runs an installed tree's program in that tree's demo collection."""

    def check_menu_runs(self, prefix, demo_as_argument):
        """The demo collection either named on the command line or as the current directory."""
        binary = os.path.join(prefix, "bin", "quillore")
        demo = os.path.join(prefix, "share", "quillore", "demo")
        if demo_as_argument:
            proc, _ = self.start_menu(prefix, binary=binary, args=[demo])
        else:
            proc, _ = self.start_menu(demo, binary=binary)
        self.assertEqual(self.server.screen_size(), ms.MENU_SIZE, "the screen did not switch")
        self.assertEqual(loaded_from(proc.pid, "libdsetup.so"),
                         [os.path.join(prefix, "lib", "quillore", "libdsetup.so")],
                         "the setup library does not come from the installed tree")
        self.server.screenshot(self.shot_path("menu"))

        self.server.click(*ms.letter_point("c"))
        program = self.server.wait_window("Programme c", procs=[proc])
        self.server.screenshot(self.shot_path("program-c"))
        geo = self.server.geometry(program)
        self.server.click(geo.x + geo.width // 2, geo.y + geo.height // 2)  # a click closes it
        xh.wait_until(lambda: not self.server.find_windows("Programme c"), 5)

        self.server.click(*ms.QUIT_POINT)
        self.assert_exits(proc, 10, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN, "Quit did not restore the screen")

    def check_guardian_restores_after_kill(self, prefix):
        proc, _ = self.start_menu(os.path.join(prefix, "share", "quillore", "demo"),
                                  binary=os.path.join(prefix, "bin", "quillore"))
        self.assertEqual(self.server.screen_size(), ms.MENU_SIZE)
        proc.popen.kill()
        proc.wait(5)
        self.assertTrue(xh.wait_until(lambda: self.server.screen_size() == ms.SCREEN, 5, 0.1),
                        "the screen stays switched after the menu was killed")

    def check_does_not_start_without_library(self, prefix):
        os.remove(os.path.join(prefix, "lib", "quillore", "libdsetup.so"))
        proc = xh.start_quillore(self.tracker, self.server, argv0=os.path.join(prefix, "bin", "quillore"),
                                 cwd=os.path.join(prefix, "share", "quillore", "demo"))
        self.assertEqual(proc.wait(10), 127, proc.describe())
        self.assertIn("libdsetup.so", proc.stderr())


class DebianPackageTest(InstalledMenuCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="quillore-deb-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        out = os.path.join(cls.work, "out")
        run([os.environ["QUILLORE_CPACK"], "-G", "DEB", "-B", out,
             "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")])
        cls.debs = sorted(n for n in os.listdir(out) if n.endswith(".deb"))
        cls.deb = os.path.join(out, cls.debs[0]) if cls.debs else None
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.strip()

    def setUp(self):
        super().setUp()
        self.assertEqual(self.debs, ["quillore_%s_%s.deb" % (VERSION, self.arch)])
        self.root = tempfile.mkdtemp(dir=self.work)
        run(["dpkg-deb", "-x", self.deb, self.root])
        self.usr = os.path.join(self.root, "usr")

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quillore")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        # Worked out from the shared libraries, plus the fonts.
        for package in ["fonts-liberation", "libc6", "libqt6widgets6", "libqt6gui6", "libx11-6",
                        "libxrandr2"]:
            with self.subTest(package=package):
                self.assertIn(package, depends)
        print("\n%s: %d bytes; Depends: %s" % (os.path.basename(self.deb), os.path.getsize(self.deb),
                                              self.field("Depends")))
        version = subprocess.run([os.path.join(self.usr, "bin", "quillore"), "--version"],
                                 capture_output=True, text=True, timeout=10, env=no_display_env())
        self.assertEqual((version.returncode, version.stdout), (0, "quillore %s\n" % VERSION))

    def test_demo_collection_is_complete_and_executable(self):
        demo = os.path.join(self.usr, "share", "quillore", "demo")
        self.assertEqual(sorted(os.listdir(demo)), sorted(["Sommaire.txt"] + [l + ".exe" for l in LETTERS]))
        for letter in LETTERS:
            path = os.path.join(demo, letter + ".exe")
            with self.subTest(letter=letter):
                self.assertTrue(os.path.isfile(path) and os.access(path, os.X_OK))
        # Programs belong under lib/, not under share/: the letters link there.
        for dirpath, _, filenames in os.walk(os.path.join(self.usr, "share")):
            for name in filenames:
                path = os.path.join(dirpath, name)
                if not os.path.islink(path):
                    with open(path, "rb") as f:
                        self.assertNotEqual(f.read(4), b"\x7fELF", "a program under share/: " + path)
        with open(os.path.join(demo, "Sommaire.txt"), "rb") as a, \
                open(os.path.join(SOURCE_DEMO, "Sommaire.txt"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_unpacked_program_runs_the_unpacked_demo(self):
        self.check_menu_runs(self.usr, demo_as_argument=True)

    def test_unpacked_guardian_restores_the_screen_of_a_killed_menu(self):
        self.check_guardian_restores_after_kill(self.usr)

    def test_unpacked_program_does_not_start_without_its_library(self):
        self.check_does_not_start_without_library(self.usr)

    def test_desktop_entry_validates_and_names_installed_files(self):
        path = os.path.join(self.usr, "share", "applications", "quillore.desktop")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        group = entry["Desktop Entry"]
        self.assertEqual(group["Exec"].split()[0], "quillore")
        self.assertTrue(os.access(os.path.join(self.usr, "bin", "quillore"), os.X_OK))
        self.assertEqual(group["Path"], "/usr/share/quillore/demo")
        self.assertEqual(group["Terminal"], "false")
        self.assertEqual(group["MimeType"], COLLECTION_TYPE + ";")
        for key in ["Name", "Comment", "Comment[fr]", "Categories"]:
            with self.subTest(key=key):
                self.assertTrue(group.get(key))
        icons = os.path.join(self.usr, "share", "icons", "hicolor")
        sizes = sorted(os.listdir(icons))
        self.assertTrue(sizes, "no icon")
        for size in sizes:
            with self.subTest(icon=size), open(os.path.join(icons, size, "apps",
                                                             group["Icon"] + ".png"), "rb") as f:
                head = f.read(26)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                width, height, _, colour_type = struct.unpack(">IIBB", head[16:26])
                self.assertEqual("%dx%d" % (width, height), size)
                self.assertEqual(colour_type, 6, "the icon has no alpha channel")

    def test_lintian_finds_no_error_and_only_the_explained_warnings(self):
        result = subprocess.run(["lintian", "--no-cfg", self.deb], capture_output=True, text=True,
                                timeout=240)
        print("\nlintian %s:\n%s" % (os.path.basename(self.deb), result.stdout))
        tags = re.findall(r"(?m)^([EWIXPO]): quillore: (\S+)", result.stdout)
        self.assertFalse(tags == [] and result.returncode != 0, result.stderr)
        self.assertEqual([tag for level, tag in tags if level == "E"], [], "lintian errors")
        warnings = {tag for level, tag in tags if level == "W"}
        self.assertLessEqual(warnings, ACCEPTED_LINTIAN_WARNINGS, "warnings nobody explained")
        readme = readme_text()
        for tag in ACCEPTED_LINTIAN_WARNINGS:
            with self.subTest(warning=tag):
                self.assertTrue("`%s`" % tag in readme, "the README does not explain " + tag)

    def test_licence_changelog_and_metainfo_name_one_maintainer(self):
        doc = os.path.join(self.usr, "share", "doc", "quillore")
        with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"(?m)^Files: \*\nCopyright: .+\nLicense: Expat$")
        with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
            licence = f.read()
        # The licence's terms, as the copyright file indents them.
        terms = licence[licence.index("Permission is hereby granted"):].rstrip("\n")
        folded = "\n".join(" " + line if line else " ." for line in terms.split("\n"))
        self.assertIn(folded, copyright_text)

        with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
            changelog = f.read()
        self.assertTrue(changelog.startswith("quillore (%s) " % VERSION), changelog[:80])
        maintainer = self.field("Maintainer")
        self.assertRegex(maintainer, r"^[^<>@]+ <[^<>@\s]+@[^<>@\s]+\.[a-z]+>$")
        self.assertIn("\n -- %s  " % maintainer, changelog)

        metainfo = os.path.join(self.usr, "share", "metainfo", "org.quillore.quillore.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EWIP]:", "appstreamcli has remarks")
        with open(metainfo, encoding="utf-8") as f:
            info = f.read()
        self.assertIn("<update_contact>%s</update_contact>" % maintainer.split("<")[1].rstrip(">"),
                      info)
        # The screenshot is the README's.
        screenshot = re.search(r"<image>(\S+)</image>", info).group(1)
        self.assertTrue(screenshot.endswith("/docs/menu.png"), screenshot)
        self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, "docs", "menu.png")))
        self.assertIn("(docs/menu.png)", readme_text())
        self.assertIn("<launchable type=\"desktop-id\">quillore.desktop</launchable>", info)

    def test_a_collection_on_a_medium_is_offered_to_the_menu(self):
        # The package's shared-mime-info and desktop entry in a data directory of their own,
        # made ready as the system's triggers do after an installation.
        data = tempfile.mkdtemp(dir=self.work)
        for part in ["mime/packages", "applications"]:
            shutil.copytree(os.path.join(self.usr, "share", part), os.path.join(data, part))
        run(["update-mime-database", os.path.join(data, "mime")])
        run(["update-desktop-database", os.path.join(data, "applications")])
        # name: (what the tree's root holds, whether it is a collection)
        trees = {
            "Sommaire.txt": (["Sommaire.txt"], True),
            "SOMMAIRE.TXT, written elsewhere": (["SOMMAIRE.TXT", "A.EXE"], True),
            "quillore.ini alone": (["quillore.ini"], True),
            "Quillore.INI": (["Quillore.INI"], True),
            "programs without a summary file": (["a.exe", "b.exe"], False),
            "an empty medium": ([], False),
            "Sommaire.txt a directory": (["Sommaire.txt/"], False),
            "Sommaire.txt one level down": (["disc/Sommaire.txt"], False),
        }
        roots = {}
        for name, (files, _) in trees.items():
            root = roots[name] = tempfile.mkdtemp(dir=self.work)
            for entry in files:
                path = os.path.join(root, entry)
                os.makedirs(os.path.dirname(path) if not entry.endswith("/") else path,
                            exist_ok=True)
                if not entry.endswith("/"):
                    open(path, "w").close()
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_DATA_DIRS="/usr/share",
                   PATH=os.path.join(self.usr, "bin") + os.pathsep + os.environ["PATH"])
        result = run(["/usr/bin/python3", "-c", GUESS_TREES, COLLECTION_TYPE] + list(roots.values()),
                     env=env)
        found = json.loads(result.stdout)
        for name, (_, collection) in trees.items():
            with self.subTest(tree=name):
                self.assertEqual(COLLECTION_TYPE in found["guesses"][roots[name]], collection,
                                 found["guesses"][roots[name]])
        self.assertEqual(found["apps"], ["quillore.desktop"])

    def test_man_page_renders_without_warnings(self):
        page = os.path.join(self.usr, "share", "man", "man1", "quillore.1.gz")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1")
        result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                env=env, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "", "groff warnings")
        text = result.stdout
        for heading in ["NAME", "SYNOPSIS", "OPTIONS", "KEYBOARD", "DISPLAY", "EXIT STATUS", "FILES"]:
            with self.subTest(heading=heading):
                self.assertRegex(text, r"(?m)^%s$" % heading)
        for option in ["--help", "--version", "--keep-resolution", "--check"]:
            with self.subTest(option=option):
                self.assertIn(option, text)
        self.assertIn("/usr/share/quillore/demo", text)
        self.assertNotRegex(text, r"@\w+@", "a placeholder was left in the page")
        # The build writes the page into the build tree too, for the configured prefix.
        with gzip.open(os.path.join(BUILD_DIR, "share", "man", "man1", "quillore.1.gz"), "rt",
                       encoding="utf-8") as f:
            built = f.read()
        self.assertIn(".SH FILES", built)
        self.assertNotRegex(built, r"@\w+@", "a placeholder was left in the built page")
        # Every option that --help lists is in the page.
        usage = subprocess.run([os.path.join(self.usr, "bin", "quillore"), "--help"],
                               capture_output=True, text=True, timeout=10, env=no_display_env())
        self.assertEqual(usage.returncode, 0, usage.stderr)
        for option in sorted(set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", usage.stdout))):
            with self.subTest(listed_by_help=option):
                self.assertIn(option, text)


class InstallPrefixTest(InstalledMenuCase):

    def test_installed_tree_runs_after_being_moved(self):
        work = tempfile.mkdtemp(prefix="quillore-install-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        first, moved = os.path.join(work, "first"), os.path.join(work, "moved")
        run([os.environ["QUILLORE_CMAKE"], "--install", BUILD_DIR, "--prefix", first])
        os.rename(first, moved)
        self.check_menu_runs(moved, demo_as_argument=False)


if __name__ == "__main__":
    unittest.main()
