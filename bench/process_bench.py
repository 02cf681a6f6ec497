#!/usr/bin/env python3
"""Whole-process benchmark: the menu beside a bare Qt 6 window (one QWidget shown) on one
private Xvnc 1024 x 768 x 24 with no window manager, in interleaved rounds; and beside the same
window showing one label, the least a window with words costs.

Prints one table of medians, each figure with its ratio to each reference:
exec -> map, exec -> first frame (polled with XGetImage until the title is on screen; for
the bare window its first paint) and the CPU time (user and system, every thread) spent by
then, resident memory and threads 1 s after the map, CPU and
wake-ups (scheduler time slices, all threads) over a stretch of animation and over a stretch
with another client focused, the X server's CPU in the same stretches, and callgrind
instructions start -> first frame -> close by the window manager's message, plus the
instructions per frame of the running menu.

    python3 bench/process_bench.py --build build [--build other] [--rounds 5] [--seconds 10]

Given two builds or more, every build's menu runs in the same interleaved rounds beside the
same references, and each gets its own table.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import xharness as xh  # noqa: E402

SCREEN = (1024, 768)
TITLE_AREA = (143, 60, 513, 85)  # the title's columns above the button's reach


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


xh._x11.XGetImage.restype = ctypes.POINTER(XImage)
xh._x11.XGetImage.argtypes = [ctypes.c_void_p, xh.Window, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]


def grab(conn, x, y, w, h):
    """Rows of 32-bit pixels (B, G, R, X) of the root window, as bytes."""
    img = xh._x11.XGetImage(conn.dpy, conn.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not img:
        return b""
    data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
    xh._x11.XFree(img.contents.data)
    xh._x11.XFree(img)
    return data


def title_shown(conn):
    """The scene's white ground and the title's ink are on the screen."""
    if grab(conn, 5, 5, 1, 1)[:3] != b"\xff\xff\xff":
        return False
    data = grab(conn, *TITLE_AREA)
    # Blue below 128: neither the white ground nor the window's light yellow.
    return len(data[0::4].translate(None, bytes(range(128, 256)))) >= 100


def bare_painted(conn):
    return grab(conn, 400, 300, 1, 1)[:3] not in (b"", b"\x00\x00\x00")


def schedstat(pid):
    """CPU nanoseconds and time slices of every thread of pid."""
    ns = slices = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                run, _, count = f.read().split()
        except OSError:
            continue  # a thread that just ended
        ns, slices = ns + int(run), slices + int(count)
    return ns, slices


def cpu_time(pid):
    """CPU seconds of the whole process so far, threads that ended included."""
    try:
        return time.clock_gettime(((~pid) << 3) | 2)  # the process's CPU-time clock
    except OSError:
        return float("nan")


def memory(pid):
    with open("/proc/%d/status" % pid) as f:
        status = f.read()
    rss = int(re.search(r"VmRSS:\s+(\d+) kB", status).group(1))
    threads = int(re.search(r"Threads:\s+(\d+)", status).group(1))
    return rss / 1024.0, threads


class Bench:
    def __init__(self, args, tracker, work):
        self.args, self.tracker, self.work = args, tracker, work
        self.server = xh.XServer(tracker, "xvnc", *SCREEN, 24)
        self.conn = self.server.conn
        xh._x11.XSelectInput(self.conn.dpy, self.conn.root, xh.SUBSTRUCTURE_NOTIFY)
        self.menus = [menu_binary(build) for build in args.build]
        self.bare = os.path.join(work, "bare_window")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"],
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["c++", "-O2", "-fPIC", "-o", self.bare,
                        os.path.join(HERE, "BareWindow.cpp")] + flags, check=True)
        self.demo = os.path.join(HERE, "..", "demo")

    def program(self, kind, title="BareWindow"):
        if kind.startswith("quillore"):
            return [self.menus[menu_index(kind)]], "Fenetre", title_shown
        if kind == "label":
            return [self.bare, "LabelWindow", "Quitter"], "LabelWindow", bare_painted
        return [self.bare, title], title, bare_painted

    def reset(self):
        if self.server.screen_size() != SCREEN:
            self.server.set_screen_size(*SCREEN)
        while xh._x11.XPending(self.conn.dpy):
            xh._x11.XNextEvent(self.conn.dpy, ctypes.byref(xh.XEvent()))

    def mapped(self, name):
        ev = xh.XEvent()
        while xh._x11.XPending(self.conn.dpy):
            xh._x11.XNextEvent(self.conn.dpy, ctypes.byref(ev))
            if ev.type == xh.MAP_NOTIFY and self.conn.name(ev.xany.window) == name:
                return ev.xany.window
        return None

    def start(self, kind, prefix=(), timeout=20.0):
        """(process, window, exec -> map s, exec -> first frame s, CPU s by then)."""
        argv, name, shown = self.program(kind)
        self.reset()
        t0 = time.monotonic()
        proc = subprocess.Popen(list(prefix) + argv, env=self.server.env(), cwd=self.demo,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        win = t_map = t_frame = cpu = None
        while time.monotonic() - t0 < timeout and (win is None or t_frame is None):
            if win is None:
                win = self.mapped(name)
                if win is not None:
                    t_map = time.monotonic() - t0
            if win is not None and shown(self.conn):
                t_frame = time.monotonic() - t0
                cpu = cpu_time(proc.pid)
            time.sleep(0.001)
        if t_frame is None:
            self.stop(proc)
            raise RuntimeError("%s showed no first frame within %.0f s" % (kind, timeout))
        return proc, win, t_map, t_frame, cpu

    def stop(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def stretch(self, pid):
        """CPU % of a core, wake-ups a second, X server CPU % over args.seconds."""
        a, xa, t = schedstat(pid), schedstat(self.server.proc.pid), time.monotonic()
        time.sleep(self.args.seconds)
        b, xb, wall = schedstat(pid), schedstat(self.server.proc.pid), time.monotonic() - t
        return (100 * (b[0] - a[0]) / 1e9 / wall, (b[1] - a[1]) / wall,
                100 * (xb[0] - xa[0]) / 1e9 / wall)

    def round(self, kind):
        proc, win, t_map, t_frame, cpu_first = self.start(kind)
        try:
            time.sleep(max(0.0, 1.0 - (time.monotonic() - t_map)))
            rss, threads = memory(proc.pid)
            cpu, wakes, xcpu = self.stretch(proc.pid)
            other = subprocess.Popen([self.bare, "Other"], env=self.server.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 10
                while (other_win := self.mapped("Other")) is None and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.server.run(["xdotool", "windowfocus", "--sync", str(other_win)])
                time.sleep(0.5)
                cpu_off, wakes_off, xcpu_off = self.stretch(proc.pid)
            finally:
                self.stop(other)
        finally:
            self.stop(proc)
        return {"map": t_map * 1000, "frame": t_frame * 1000, "cpu_first": cpu_first * 1000,
                "rss": rss, "threads": threads,
                "cpu": cpu, "wakes": wakes, "xcpu": xcpu, "cpu_off": cpu_off,
                "wakes_off": wakes_off, "xcpu_off": xcpu_off}

    def callgrind(self, kind, per_frame=False):
        """Instructions start -> first frame -> close; with per_frame, the instructions a frame
        of the running program costs (over args.seconds, after a settling second)."""
        out = os.path.join(self.work, "callgrind.%s" % kind)
        for f in os.listdir(self.work):
            if f.startswith("callgrind.%s" % kind):
                os.remove(os.path.join(self.work, f))
        prefix = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
        proc, win, _, _, _ = self.start(kind, prefix, timeout=300)
        if per_frame:
            time.sleep(1)
            subprocess.run(["callgrind_control", "-z", str(proc.pid)], capture_output=True)
            time.sleep(self.args.seconds)
            subprocess.run(["callgrind_control", "-d", str(proc.pid)], capture_output=True)
        else:
            self.server.wm_delete(win)
        try:
            proc.wait(120)
        except subprocess.TimeoutExpired:
            self.stop(proc)
        dumps = [f for f in os.listdir(self.work) if f.startswith(os.path.basename(out))]
        # The dump asked for during the run is the one beside the final profile.
        name = next(f for f in dumps if f != os.path.basename(out)) if per_frame else \
            os.path.basename(out)
        with open(os.path.join(self.work, name)) as f:
            text = f.read()
        total = int(re.search(r"^(?:summary|totals): (\d+)", text, re.M).group(1))
        return (total, count_calls(text, "DrawTitlePage")) if per_frame else total


def menu_binary(build):
    binary = os.path.join(build, "bin", "quillore")
    if os.access(binary, os.X_OK):
        return binary
    return next(os.path.join(d, "quillore") for d, _, files in os.walk(build)
                if "quillore" in files)


def menu_kind(index):
    """The rounds' name for the menu of the index-th build."""
    return "quillore" if index == 0 else "quillore%d" % index


def menu_index(kind):
    return int(kind[len("quillore"):] or 0)


def count_calls(text, function):
    """Calls to function recorded in a callgrind profile (names are given once, by id)."""
    names, calls, callee = {}, 0, None
    for line in text.splitlines():
        m = re.match(r"^c?fn=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(2):
                names[m.group(1)] = m.group(2)
            callee = names.get(m.group(1), "") if line.startswith("cfn=") else None
        elif line.startswith("calls=") and callee is not None:
            if callee.startswith(function + "("):
                calls += int(line.split("=")[1].split()[0])
            callee = None
    return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", action="append",
                        help="a build tree with bin/quillore (default: build); given twice or "
                             "more, the builds' menus run in the same interleaved rounds")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0, help="length of a CPU stretch")
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()
    args.build = [os.path.abspath(b) for b in args.build or ["build"]]
    work = tempfile.mkdtemp(prefix="quillore-bench-")
    tracker = xh.ProcessTracker(os.path.join(work, "logs"))
    try:
        bench = Bench(args, tracker, work)
        menus = tuple(menu_kind(i) for i in range(len(args.build)))
        kinds = ("bare", "label") + menus
        runs = {kind: [] for kind in kinds}
        for r in range(args.rounds):
            for kind in kinds[r % len(kinds):] + kinds[:r % len(kinds)]:
                runs[kind].append(bench.round(kind))
                print("round %d %-8s %s" % (r + 1, kind, {k: round(v, 2) for k, v in
                                                           runs[kind][-1].items()}),
                      file=sys.stderr, flush=True)
        med = {kind: {k: statistics.median(run[k] for run in rs) for k in rs[0]}
               for kind, rs in runs.items()}
        spread = {kind: {k: (min(run[k] for run in rs), max(run[k] for run in rs))
                         for k in rs[0]} for kind, rs in runs.items()}
        if not args.no_callgrind:
            for kind in kinds:
                med[kind]["instr"] = bench.callgrind(kind) / 1e6
            for kind in menus:
                total, frames = bench.callgrind(kind, per_frame=True)
                med[kind]["frame_instr"] = total / max(1, frames) / 1e6
                med[kind]["frames"] = frames
        for build, kind in zip(args.build, menus):
            if len(menus) > 1:
                print("\n%s\n" % build)
            report(med[kind], med["bare"], med["label"], spread[kind], spread["label"], args)
    finally:
        tracker.close()
        shutil.rmtree(work, ignore_errors=True)


def report(q, b, t, q_spread, t_spread, args):
    """One build's table: its menu's medians q beside the bare window's b and the window with
    one label's t; the start's rows give the spread of the rounds (lowest to highest) too."""
    rows = [("exec -> menu window mapped (ms)", "map", "%.0f"),
            ("exec -> first frame drawn (ms)", "frame", "%.0f"),
            ("CPU time (user + system) exec -> first frame (ms)", "cpu_first", "%.0f"),
            ("resident memory 1 s after the map (MB)", "rss", "%.1f"),
            ("threads 1 s after the map", "threads", "%d"),
            ("CPU while animating (%% of a core, %g s)" % args.seconds, "cpu", "%.2f"),
            ("wake-ups a second while animating", "wakes", "%.1f"),
            ("X server CPU while animating (%)", "xcpu", "%.2f"),
            ("CPU while another client has the focus (%)", "cpu_off", "%.2f"),
            ("wake-ups a second while another client has the focus", "wakes_off", "%.1f"),
            ("X server CPU while another client has the focus (%)", "xcpu_off", "%.2f"),
            ("instructions start -> first frame -> close (M)", "instr", "%.1f")]
    print("| figure (medians of %d rounds) | quillore | bare Qt window | ratio "
          "| window with one label | ratio |" % args.rounds)
    print("|---|---|---|---|---|---|")
    spread_rows = ("map", "frame", "cpu_first")
    for label, key, fmt in rows:
        if key not in q:
            continue
        ratios = ["%.2f×" % (q[key] / ref[key]) if ref[key] else "—" for ref in (b, t)]
        shown = [fmt % q[key], fmt % b[key], fmt % t[key]]
        if key in spread_rows:
            shown[0] += " (%s–%s)" % tuple(fmt % v for v in q_spread[key])
            shown[2] += " (%s–%s)" % tuple(fmt % v for v in t_spread[key])
        print("| %s | %s | %s | %s | %s | %s |" % (label, shown[0], shown[1], ratios[0],
                                                   shown[2], ratios[1]))
    if "frame_instr" in q:
        print("| instructions per frame, running menu (M, %d frames) | %.2f | | | | |"
              % (q["frames"], q["frame_instr"]))
        print("| CPU per frame while animating (ms) | %.2f | | | | |" % (q["cpu"] * 2))


if __name__ == "__main__":
    main()
