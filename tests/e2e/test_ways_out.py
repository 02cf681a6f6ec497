"""Every way the menu can end, each measured from outside: the screen size
afterwards, the exit status, and nothing of the program left running, its
screen guardian included. Then what programs started from the menu inherit."""

import os
import resource
import shutil
import signal
import socket
import tempfile
import unittest

import ctypes

import menu_scene as ms
import xharness as xh
from xharness import XServer, XTestCase

GUARDIAN = "quillore-guardian"
# A size the user may pick while the menu runs; the server offers it.
USER_SIZE = (1280, 1024)

xh._x11.XDestroyWindow.argtypes = [ctypes.c_void_p, xh.Window]


def _answers(display):
    """Whether an X server accepts a connection on display."""
    try:
        xh.XConn(display).close()
        return True
    except RuntimeError:
        return False


def process_state(pid):
    """The state letter of a process ("R", "S", "Z", ...), or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def ended(pid):
    # An orphan that exited stays a zombie until the init process reaps it.
    return process_state(pid) in (None, "Z")


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        out.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return out


def exe_name(pid):
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return None


def guardians_of(pid):
    return [c for c in children(pid) if exe_name(c) == GUARDIAN]


def open_descriptors(pid):
    """{fd: what it points to} of a running process."""
    out = {}
    base = "/proc/%d/fd" % pid
    for fd in os.listdir(base):
        try:
            out[int(fd)] = os.readlink(os.path.join(base, fd))
        except OSError:
            pass
    return out


def socket_inodes(pid):
    return {target for target in open_descriptors(pid).values() if target.startswith("socket:")}


def setUpModule():
    # SIGSEGV and SIGABRT sent from outside must not leave core files behind.
    soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (0, hard))


class WaysOutTest(ms.MenuTestCase):
    """The ways out on the shared 1024 x 768 server under openbox."""

    def setUp(self):
        super().setUp()
        self.collection = tempfile.mkdtemp(prefix="quillore-exits-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)

    def start_guarded(self):
        """The running menu, its window and its guardian, with the screen switched."""
        proc, win = self.start_menu(self.collection)
        self.assertEqual(self.server.screen_size(), ms.MENU_SIZE)
        guardians = xh.wait_until(lambda: guardians_of(proc.pid), 5)
        self.assertEqual(len(guardians), 1, "one guardian runs beside the menu: %r"
                         % [(c, exe_name(c)) for c in children(proc.pid)])
        return proc, win, guardians[0]

    def assert_all_ended(self, proc, guardian, status):
        rc = proc.wait(5)
        self.assertIsNotNone(rc, "the menu still runs: %s" % proc.describe())
        self.assertEqual(rc, status, proc.describe())
        self.assertTrue(xh.wait_until(lambda: ended(guardian), 5),
                        "the guardian %d still runs (%s)" % (guardian, process_state(guardian)))
        self.assertEqual(self.server.find_windows(ms.MENU), [])

    def test_every_way_out_puts_the_screen_back(self):
        server = self.server

        def quit_label(proc, win):
            server.click(*ms.QUIT_POINT)

        def alt_f4(proc, win):
            # openbox's Close acts on the window that has the focus.
            self.assertTrue(xh.wait_until(lambda: server.active_window() == win, 5),
                            "the menu window is not active")
            server.key("alt+F4")

        def destroyed_by_another_client(proc, win):
            xh._x11.XDestroyWindow(server.conn.dpy, win)
            server.conn.sync()

        def sending(signo):
            return lambda proc, win: os.kill(proc.pid, signo)

        # name: (what ends the menu, its exit status)
        cases = {
            "Quit": (quit_label, 0),
            "Alt+F4, the window manager's close": (alt_f4, 0),
            "window destroyed by another client": (destroyed_by_another_client, 0),
            "SIGTERM": (sending(signal.SIGTERM), 128 + signal.SIGTERM),
            "SIGINT": (sending(signal.SIGINT), 128 + signal.SIGINT),
            "SIGHUP": (sending(signal.SIGHUP), 128 + signal.SIGHUP),
            "SIGQUIT": (sending(signal.SIGQUIT), 128 + signal.SIGQUIT),
            # The ways the program cannot see: the guardian puts the screen back.
            "SIGKILL": (sending(signal.SIGKILL), -signal.SIGKILL),
            "SIGSEGV": (sending(signal.SIGSEGV), -signal.SIGSEGV),
            "SIGABRT": (sending(signal.SIGABRT), -signal.SIGABRT),
        }
        for name, (end, status) in cases.items():
            with self.subTest(way=name):
                if server.screen_size() != ms.SCREEN:
                    server.set_screen_size(*ms.SCREEN)
                proc, win, guardian = self.start_guarded()
                end(proc, win)
                self.assert_all_ended(proc, guardian, status)
                self.assertEqual(server.screen_size(), ms.SCREEN)
                self.tracker.stop(proc)

    def test_a_size_the_user_picked_meanwhile_stays_after_a_kill(self):
        proc, win, guardian = self.start_guarded()
        self.server.set_screen_size(*USER_SIZE)
        os.kill(proc.pid, signal.SIGKILL)
        self.assert_all_ended(proc, guardian, -signal.SIGKILL)
        self.assertEqual(self.server.screen_size(), USER_SIZE)

    def test_hostile_standard_error_costs_its_lines_only(self):
        """Standard error closed at start, or a pipe whose reader is gone: a press that starts
        nothing says why into the void, and Quit still puts the screen back and ends."""
        def closed():
            return {"preexec": lambda: os.close(2)}

        def pipe_without_reader():
            read_end, write_end = os.pipe()
            os.close(read_end)
            self.addCleanup(os.close, write_end)
            return {"stderr": write_end}

        for name, streams in {"2>&-": closed, "a pipe with no reader": pipe_without_reader}.items():
            with self.subTest(stderr=name):
                proc = self.tracker.spawn("quillore", [xh.quillore_bin()], env=self.server.env(),
                                          cwd=self.collection, **streams())
                self.server.wait_window(ms.MENU, procs=[proc])
                self.assertTrue(xh.wait_until(lambda: self.server.screen_size() == ms.MENU_SIZE, 5))
                guardian = xh.wait_until(lambda: guardians_of(proc.pid), 5)[0]
                self.server.click(*ms.letter_point("q"))  # no q.exe: one line on stderr
                self.server.click(*ms.QUIT_POINT)
                self.assert_all_ended(proc, guardian, 0)
                self.assertEqual(self.server.screen_size(), ms.SCREEN)

    def test_a_killed_guardian_is_replaced_and_the_new_one_puts_the_screen_back(self):
        proc, win, guardian = self.start_guarded()
        os.kill(guardian, signal.SIGKILL)
        replaced = xh.wait_until(lambda: [g for g in guardians_of(proc.pid) if g != guardian
                                          and process_state(g) not in (None, "Z")], 5)
        self.assertTrue(replaced, "no new guardian: %s" % proc.describe())
        self.assertIn("the screen guardian ended; starting a new one", proc.stderr())
        self.assertEqual(self.server.screen_size(), ms.MENU_SIZE)
        os.kill(proc.pid, signal.SIGKILL)
        self.assert_all_ended(proc, replaced[0], -signal.SIGKILL)
        self.assertTrue(xh.wait_until(lambda: self.server.screen_size() == ms.SCREEN, 5),
                        "the screen stays switched")

    def test_without_a_guardian_the_screen_keeps_its_size(self):
        """The program copied where no quillore-guardian stands beside it."""
        root = tempfile.mkdtemp(prefix="quillore-alone-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        os.makedirs(os.path.join(root, "bin"))
        os.makedirs(os.path.join(root, "lib"))
        binary = os.path.join(root, "bin", "quillore")
        shutil.copy(xh.quillore_bin(), binary)
        # Where the copy's RUNPATH finds the setup library.
        os.symlink(os.path.join(os.path.dirname(xh.quillore_bin()), "..", "lib", "quillore"),
                   os.path.join(root, "lib", "quillore"))
        proc, win = self.start_menu(self.collection, binary=binary)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)
        self.assertEqual(guardians_of(proc.pid), [])
        self.assertEqual(proc.stderr(),
                         "quillore: no screen guardian could start; the screen keeps its size\n")
        self.server.key("Escape")
        self.assert_exits(proc, 10, status=0)
        self.assertEqual(self.server.screen_size(), ms.SCREEN)

    def test_started_programs_inherit_nothing(self):
        """Only descriptors 0-2, a session other than the menu's and no blocked signal; and since
        neither the guardian's socket nor the X connection leaks into them, killing the menu
        while its program runs still takes the menu's windows away and brings the screen
        back at once."""
        report = os.path.join(self.collection, "report")
        xh.write_program(os.path.join(self.collection, "c.exe"), INHERITANCE_PROBE % (report + ".sigign", report))
        proc, win, guardian = self.start_guarded()
        guardian_sockets = socket_inodes(guardian)
        self.server.click(*ms.letter_point("c"))
        self.assertTrue(xh.wait_until(lambda: os.path.exists(report + ".done"), 10),
                        "c.exe did not start: %s" % proc.describe())
        with open(report) as f:
            lines = dict(line.split(" ", 1) for line in f.read().splitlines())
        started = int(lines["pid"])
        self.addCleanup(lambda: ended(started) or os.kill(started, signal.SIGKILL))
        with self.subTest("descriptors"):
            self.assertEqual(sorted(int(fd) for fd in lines["fds"].split()), [0, 1, 2])
            self.assertFalse(socket_inodes(started) & (socket_inodes(proc.pid) | guardian_sockets),
                             "a socket of the menu or its guardian reached the program")
        with self.subTest("session"):
            self.assertNotEqual(int(lines["sid"]), os.getsid(proc.pid), "the menu's session")
        with self.subTest("blocked signals"):
            self.assertEqual(int(lines["sigblk"], 16), 0)
        with self.subTest("ignored signals (the menu ignores SIGPIPE, its programs do not)"):
            with open(report + ".sigign") as f:
                ignored = int(f.read(), 16)
            # Signals 1-31; glibc's process start leaves its own two (32, 33) ignored.
            self.assertEqual(ignored & 0x7FFFFFFF, 0, "ignored at start: %#x" % ignored)
        os.kill(proc.pid, signal.SIGKILL)
        self.assert_all_ended(proc, guardian, -signal.SIGKILL)
        self.assertTrue(xh.wait_until(lambda: self.server.screen_size() == ms.SCREEN, 2),
                        "the screen stays switched while the started program runs")
        self.assertFalse(ended(started), "the started program went with the menu")

    def test_many_fast_presses_leave_no_zombie(self):
        log = os.path.join(self.collection, "starts")
        for letter in "de":
            xh.write_program(os.path.join(self.collection, letter + ".exe"),
                             "#!/bin/sh\necho >> '%s'\n" % log)

        def count():
            if not os.path.exists(log):
                return 0
            with open(log) as f:
                return len(f.read().splitlines())

        proc, win, guardian = self.start_guarded()
        # d and e in turn: two presses of one letter in a row would make a double click.
        (dx, y), (ex, _) = ms.letter_point("d"), ms.letter_point("e")
        clicks = []
        for _ in range(100):
            clicks += ["mousemove", str(dx), str(y), "click", "1", "sleep", "0.005",
                       "mousemove", str(ex), str(y), "click", "1", "sleep", "0.005"]
        self.server.run(["xdotool"] + clicks, timeout=60)
        # Clicks 5 ms apart: under openbox on a loaded machine some presses never reach
        # the program (its toolkit's own log shows it receives fewer); what counts here is
        # that many quick starts leave no zombie behind.
        xh.wait_until(lambda: count() == 200, 10)
        self.assertGreaterEqual(count(), 150, proc.describe())

        def zombies():
            return [c for c in children(proc.pid) if process_state(c) == "Z"]
        xh.wait_until(lambda: zombies() == [], 5)  # the last ones are reaped by then
        self.assertEqual(zombies(), [])
        self.assertEqual(guardians_of(proc.pid), [guardian], "the guardian runs on")
        self.assertTrue(proc.running(), proc.describe())


# Writes the signals it was started ignoring (before Python, which ignores SIGPIPE of its own,
# starts), then its pid, session, blocked signals and open descriptors, and stays a while.
INHERITANCE_PROBE = """#!/bin/sh
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > %r
exec /usr/bin/python3 - <<'EOF'
import os, time
fds = []
for fd in os.listdir("/proc/self/fd"):
    if os.path.exists("/proc/self/fd/" + fd):  # not the listing's own descriptor
        fds.append(fd)
status = dict(l.split(":", 1) for l in open("/proc/self/status").read().splitlines())
with open(%r, "w") as f:
    f.write("pid %%d\\nsid %%d\\nsigblk %%s\\nfds %%s\\n"
            %% (os.getpid(), os.getsid(0), status["SigBlk"].strip(), " ".join(fds)))
open(f.name + ".done", "w").close()
time.sleep(60)
EOF
"""


# A size of the user's own that can be taken away while the menu runs.
CUSTOM_MODE = ["1100x700", "60", "1100", "1110", "1120", "1130", "700", "710", "720", "730"]


class OwnServerTest(XTestCase):
    """Ways out that need a server of their own."""

    def start_on_vanishing_size(self):
        """The menu started from a size that is taken away once it has switched, so that
        Quit's restore fails: (server, process, guardian)."""
        server = XServer(self.tracker, "xvnc", *ms.SCREEN, 24)
        output = "VNC-0"
        server.run(["xrandr", "--newmode"] + CUSTOM_MODE)
        server.run(["xrandr", "--addmode", output, CUSTOM_MODE[0]])
        server.run(["xrandr", "--output", output, "--mode", CUSTOM_MODE[0]])
        self.assertEqual(server.screen_size(), (1100, 700))
        proc = xh.start_quillore(self.tracker, server, cwd=tempfile.gettempdir())
        server.wait_window(ms.MENU, procs=[proc])
        guardians = xh.wait_until(lambda: guardians_of(proc.pid), 5)
        self.assertEqual(len(guardians), 1)
        server.run(["xrandr", "--delmode", output, CUSTOM_MODE[0]])
        server.click(*ms.QUIT_POINT)
        box = server.wait_window("quillore", procs=[proc])
        server.screenshot(self.shot_path("restore-failed"))
        self.assertTrue(proc.running())
        return server, proc, guardians[0], box

    def test_advice_dialog_runs_no_guardian(self):
        server = XServer(self.tracker, "xvfb", 800, 600, 8)  # too few colours: advice
        proc = xh.start_quillore(self.tracker, server, cwd=tempfile.gettempdir())
        server.wait_window("Quillore", procs=[proc])
        xh.holds(lambda: children(proc.pid) == [], 0.5)
        self.assertEqual(children(proc.pid), [], "the advice dialog switched nothing to guard")
        server.key("Escape")
        self.assertIsNotNone(proc.wait(5), proc.describe())

    def test_restore_failure_box_ends_with_status_1_and_leaves_nothing_running(self):
        for answer in ("Return on the box", "SIGTERM while the box shows"):
            with self.subTest(answer=answer):
                server, proc, guardian, box = self.start_on_vanishing_size()
                if answer.startswith("Return"):
                    server.key("Return")
                else:
                    os.kill(proc.pid, signal.SIGTERM)
                self.assertEqual(proc.wait(5), 1, proc.describe())
                self.assertTrue(xh.wait_until(lambda: ended(guardian), 5), "the guardian runs on")
                self.assertEqual(server.screen_size(), ms.MENU_SIZE)

    def test_the_guardian_waits_for_a_server_that_comes_back(self):
        """Its server stops and starts again on the same display within the guardian's five
        seconds: the guardian connects anew and goes on answering; with no server it ends.
        The number is one -displayfd never hands out: another test's server started while the
        display is free would otherwise take it, and the guardian would watch that one."""
        server = XServer(self.tracker, "xvnc", *ms.SCREEN, 24,
                         number=xh.unclaimed_display_number())
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        guardian = self.tracker.spawn(
            GUARDIAN, [os.path.join(os.path.dirname(xh.quillore_bin()), GUARDIAN), server.display],
            stdin=theirs.fileno())
        theirs.close()
        ours.settimeout(10)
        self.assertEqual(ours.recv(1), b"r", guardian.describe())
        descriptors = os.listdir("/proc/%d/fd" % guardian.pid)
        server.conn.close()
        server.proc.popen.terminate()  # a clean stop frees the display's number
        self.assertIsNotNone(server.proc.wait(10))
        again = self.tracker.spawn("xvnc", ["Xvnc", server.display, "-geometry", "1024x768",
                                            "-depth", "24", "-SecurityTypes", "None",
                                            "-rfbport", "-1", "-ac", "-nolisten", "tcp"])
        self.assertTrue(xh.wait_until(lambda: _answers(server.display), 5), again.describe())
        # Asked to put the screen back (it has nothing to put back), it answers only from its
        # watch, which it left when the connection was lost and returns to with a new one.
        ours.sendall(b"T")
        self.assertEqual(ours.recv(1), b"d", guardian.describe())
        self.assertTrue(guardian.running(), guardian.describe())
        # The lost connection's socket went with it: the guardian holds as many as before.
        self.assertEqual(len(os.listdir("/proc/%d/fd" % guardian.pid)), len(descriptors))
        again.popen.terminate()
        self.assertEqual(guardian.wait(5 + 5), 0, guardian.describe())

    def test_menu_ends_with_one_line_and_status_1_when_its_server_dies(self):
        server = XServer(self.tracker, "xvnc", *ms.SCREEN, 24)
        runtime = tempfile.mkdtemp(prefix="quillore-runtime-")
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        os.chmod(runtime, 0o700)
        proc = xh.start_quillore(self.tracker, server, cwd=runtime, XDG_RUNTIME_DIR=runtime)
        server.wait_window(ms.MENU, procs=[proc])
        guardians = xh.wait_until(lambda: guardians_of(proc.pid), 5)
        self.assertEqual(len(guardians), 1)
        xh.wait_until(lambda: ms.title_offset(server.screenshot()) is not None, 10)  # animating
        before = proc.stderr()
        server.conn.close()  # this process's own connection must not end it
        server.proc.popen.kill()
        rc = proc.wait(1.0 + 2.0)  # within a second, with room for a loaded machine
        self.assertIsNotNone(rc, "the menu hangs without its server")
        self.assertEqual(rc, 1, proc.describe())
        said = proc.stderr()[len(before):]
        self.assertEqual(len(said.splitlines()), 1, "one line on standard error: %r" % said)
        self.assertIn("X server", said)
        # It tries a new connection for five seconds before it concludes the server is gone.
        self.assertTrue(xh.wait_until(lambda: ended(guardians[0]), 5 + 5), "the guardian runs on")


if __name__ == "__main__":
    unittest.main()
