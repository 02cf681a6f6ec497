"""scripts/run-demo.sh: on a machine without a display it brings a private
Xvnc of its own, shows the menu there and takes the server away again; with a
display it runs the menu on it."""

import os
import re
import signal
import subprocess
import unittest

import menu_scene as ms
import xharness as xh

SCRIPT = os.path.join(xh.HERE, "..", "..", "scripts", "run-demo.sh")
LINE = re.compile(r"^Quillore runs on the private display :(\d+); "
                  r"view it with a VNC viewer at localhost:(\d+)$")


def children(pid):
    """PIDs of the direct children of pid."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def command_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return None


def alive(pid):
    """True while pid runs (a zombie counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def listening_addresses(port):
    """Local addresses of TCP sockets listening on port, as /proc/net/tcp* writes them."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                address, hex_port = fields[1].rsplit(":", 1)
                if int(hex_port, 16) == port and fields[3] == "0A":
                    found.append(address)
    return found


LOOPBACK = {"0100007F", "00000000000000000000000001000000"}


def script_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                        "LD_LIBRARY_PATH")}
    env["QUILLORE_BUILD_DIR"] = os.environ["QUILLORE_BUILD_DIR"]
    env.update(extra)
    return env


class PrivateDisplayTest(xh.XTestCase):

    def start_script(self, **env):
        """(script, display number, VNC port, the script's Xvnc PID) once the menu shows.
        The script leads a session of its own, as in a terminal of its own."""
        script = self.tracker.spawn("run-demo", ["setsid", "bash", SCRIPT], env=script_env(**env))
        line = xh.wait_until(lambda: script.stdout().endswith("\n") and script.stdout(), 20, 0.1)
        if not line:
            self.fail("no line from the script: %s" % script.describe())
        match = LINE.match(line.rstrip("\n"))
        self.assertIsNotNone(match, "unexpected line %r" % line)
        number, port = int(match.group(1)), int(match.group(2))
        servers = [p for p in children(script.pid) if command_name(p) == "Xvnc"]
        self.assertEqual(len(servers), 1, "the script should run one Xvnc")
        server_pid = servers[0]
        # Should the script fail to stop it, the test still does.
        self.addCleanup(lambda: alive(server_pid) and os.kill(server_pid, signal.SIGKILL))
        self.display = ":%d" % number
        self.conn = xh.XConn(self.display)
        self.addCleanup(self.conn.close)
        return script, number, port, server_pid

    def x(self, *argv):
        env = script_env(DISPLAY=self.display)
        return subprocess.run(list(argv), env=env, capture_output=True, text=True, timeout=20)

    def wait_menu(self, script):
        def menu_shown():
            return any(self.conn.name(w) == ms.MENU and self.conn.is_viewable(w)
                       for w in self.conn.descendants(self.conn.root, 4))
        if not xh.wait_until(menu_shown, 20, 0.1):
            self.fail("no menu on the private display: %s" % script.describe())

    def screen_size(self):
        m = re.search(r"current (\d+) x (\d+)", self.x("xrandr", "--current").stdout)
        return int(m.group(1)), int(m.group(2))

    def assert_server_gone(self, number, server_pid):
        self.assertTrue(xh.wait_until(lambda: not alive(server_pid), 5), "the script's Xvnc still runs")
        # A server that ended cleanly took its lock file with it (another may own the number now).
        try:
            with open("/tmp/.X%d-lock" % number) as f:
                owner = int(f.read().strip() or 0)
        except (OSError, ValueError):
            owner = None
        self.assertNotEqual(owner, server_pid, "the script's Xvnc left its lock file")

    def test_menu_on_a_private_display_then_the_server_goes(self):
        script, number, port, server_pid = self.start_script()
        self.wait_menu(script)
        self.assertEqual(self.screen_size(), ms.MENU_SIZE)
        shot = xh.Image.from_ppm(subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"], env=script_env(DISPLAY=self.display),
            capture_output=True, timeout=20).stdout)
        shot.save_png(self.shot_path("private-display"))
        self.assertEqual((shot.width, shot.height), ms.MENU_SIZE)
        self.assertIsNotNone(ms.title_offset(shot), "no title on the private display")
        addresses = listening_addresses(port)
        self.assertTrue(addresses, "nothing listens on port %d" % port)
        self.assertTrue(set(addresses) <= LOOPBACK, "VNC listens beyond localhost: %s" % addresses)

        self.conn.close()
        self.x("xdotool", "mousemove", str(ms.QUIT_POINT[0]), str(ms.QUIT_POINT[1]), "click", "1")
        self.assert_exits(script, 15, status=0)
        self.assertEqual(script.stdout().count("\n"), 1, "more than the one line: %r" % script.stdout())
        self.assert_server_gone(number, server_pid)

    def test_interrupted_script_stops_the_menu_and_its_server(self):
        # Ctrl-C signals the terminal's whole process group; a DISPLAY that no server
        # answers counts as none.
        for name, send, status, env in [
                ("Ctrl-C", lambda pid: os.killpg(pid, signal.SIGINT), 130, {}),
                ("SIGTERM", lambda pid: os.kill(pid, signal.SIGTERM), 143, {"DISPLAY": ":65000"})]:
            with self.subTest(name, **env):
                script, number, _, server_pid = self.start_script(**env)
                self.wait_menu(script)
                menus = [p for p in children(script.pid) if command_name(p) == "quillore"]
                self.assertEqual(len(menus), 1)
                self.conn.close()
                send(script.pid)
                self.assert_exits(script, 15, status=status)
                self.assertTrue(xh.wait_until(lambda: not alive(menus[0]), 5), "the menu still runs")
                self.assert_server_gone(number, server_pid)
                self.assertNotIn("connection to the X server", script.stderr(),
                                 "the server went before the menu")

    def test_with_a_display_the_menu_runs_there(self):
        server = xh.XServer(self.tracker, "xvnc", *ms.SCREEN, 24)
        script = self.tracker.spawn("run-demo", ["bash", SCRIPT],
                                    env=script_env(DISPLAY=server.display))
        server.wait_window(ms.MENU, procs=[script])
        # The script became the menu: no server of its own, nothing printed.
        self.assertEqual(command_name(script.pid), "quillore")
        self.assertEqual([p for p in children(script.pid) if command_name(p) == "Xvnc"], [])
        self.assertEqual(server.screen_size(), ms.MENU_SIZE)
        server.click(*ms.QUIT_POINT)
        self.assert_exits(script, 10, status=0)
        self.assertEqual(script.stdout(), "")


if __name__ == "__main__":
    unittest.main()
