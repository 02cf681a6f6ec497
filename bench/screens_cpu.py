#!/usr/bin/env python3
"""What the centred and the enlarged menu cost beside the switched one: the menu's and the X
server's CPU time over a stretch of animation and the menu's resident memory at the end of it,
on private Xvnc servers under openbox, in interleaved rounds; then, under callgrind, the
instructions a frame of the running menu costs (over one stretch of each variant after the
first frames, by default as long as the whole walk of 256 frames, since some angles cost four
times the others).

Variants: the screen switched to 800 x 600 (the reference), --keep-resolution on 1024 x 768
(the menu centred at 1x), on 2560 x 1440 (the menu at 2x) and on 3840 x 2160 (at 3x). Prints
the medians of each with the lowest and highest round, and their ratios to the reference (the
ratio of the medians, then the lowest and highest of each round's ratio to that round's
reference).

A stretch starts once the button turns: it stands still from the start until its walk first
picks a direction (four seconds on average, sometimes twenty), and a stretch that caught much
of that stillness would cost less than one that caught none of it.

    python3 bench/screens_cpu.py --build build [--rounds 3] [--seconds 10]
                                 [--callgrind-seconds 52] [--no-callgrind]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import xharness as xh  # noqa: E402
from process_bench import count_calls, grab, schedstat  # noqa: E402

VARIANTS = [
    ("switched to 800 x 600", (1024, 768), []),
    ("centred, 1x (1024 x 768)", (1024, 768), ["--keep-resolution"]),
    ("enlarged, 2x (2560 x 1440)", (2560, 1440), ["--keep-resolution"]),
    ("enlarged, 3x (3840 x 2160)", (3840, 2160), ["--keep-resolution"]),
]


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def wait_for_turn(server, timeout=30.0):
    """Waits until the button has turned: a row through its centre, across its spokes (the
    title trembles elsewhere), changes on the screen."""
    width, height = server.geometry(server.conn.root).as_tuple()[2:]
    scale = min(width // 800, height // 600)
    left, top = (width - 800 * scale) // 2, (height - 600 * scale) // 2
    row = (left + 300 * scale, top + 348 * scale, 200 * scale, 1)  # the button turns about (400, 348)
    first = grab(server.conn, *row)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and grab(server.conn, *row) == first:
        time.sleep(0.1)


def cpu_share(binary, screen, args, seconds, log_dir):
    """The menu's and the X server's CPU (fractions of a core) over the stretch, and the menu's
    resident memory (MB) at its end."""
    tracker = xh.ProcessTracker(log_dir)
    try:
        server = xh.XServer(tracker, "xvnc", screen[0], screen[1], 24)
        server.start_openbox()
        collection = tempfile.mkdtemp(prefix="quillore-bench-")
        proc = tracker.spawn("quillore", [binary] + args, env=server.env(), cwd=collection)
        server.wait_window("Fenetre", procs=[proc])
        time.sleep(2)  # past the first frames
        wait_for_turn(server)
        # The process's CPU-time clock, to the nanosecond (its tick counts are 10 ms).
        clock = ((~proc.pid) << 3) | 2
        start, x_start = time.clock_gettime(clock), schedstat(server.proc.pid)[0]
        time.sleep(seconds)
        menu = (time.clock_gettime(clock) - start) / seconds
        x = (schedstat(server.proc.pid)[0] - x_start) / 1e9 / seconds
        return menu, x, resident_mb(proc.pid)
    finally:
        tracker.close()


def frame_instructions(binary, screen, args, seconds, log_dir):
    """Instructions per frame of the running menu, and the frames counted."""
    tracker = xh.ProcessTracker(log_dir)
    work = tempfile.mkdtemp(prefix="quillore-callgrind-")
    out = os.path.join(work, "callgrind.out")
    try:
        server = xh.XServer(tracker, "xvnc", screen[0], screen[1], 24)
        server.start_openbox()
        collection = tempfile.mkdtemp(prefix="quillore-bench-")
        proc = tracker.spawn("quillore", ["valgrind", "--tool=callgrind",
                                          "--callgrind-out-file=" + out, binary] + args,
                             env=server.env(), cwd=collection)
        server.wait_window("Fenetre", timeout=300, procs=[proc])
        time.sleep(2)  # past the first frames
        subprocess.run(["callgrind_control", "-z", str(proc.pid)], capture_output=True)
        time.sleep(seconds)
        subprocess.run(["callgrind_control", "-d", str(proc.pid)], capture_output=True)
        dump = next(os.path.join(work, f) for f in os.listdir(work) if f != "callgrind.out")
        with open(dump) as f:
            text = f.read()
        total = int(re.search(r"^(?:summary|totals): (\d+)", text, re.M).group(1))
        frames = count_calls(text, "DrawTitlePage")
        return total / max(1, frames), frames
    finally:
        tracker.close()


def report(label, runs, instr, opts):
    """One build's table: runs[name] holds each round's (menu CPU, X CPU, memory)."""
    med = {name: [statistics.median(r[i] for r in rs) for i in range(3)]
           for name, rs in runs.items()}
    reference = VARIANTS[0][0]
    ratio = lambda value, ref: "%.2f×" % (value / ref) if ref else "—"

    def spread(name, i, scale):
        values = [r[i] * scale for r in runs[name]]
        return "%.2f [%.2f–%.2f]" % (statistics.median(values), min(values), max(values))

    def ratios(name, i):
        """The ratio of the medians, then the lowest and highest of the rounds' own ratios."""
        own = [r[i] / q[i] for r, q in zip(runs[name], runs[reference]) if q[i]]
        if not own:
            return "—"
        return "%s [%.2f–%.2f]" % (ratio(med[name][i], med[reference][i]), min(own), max(own))

    print("%s: medians of %d rounds of %g s [lowest–highest round]" % (label, opts.rounds,
                                                                      opts.seconds))
    header = "| menu | CPU (% of a core) | ratio | X server CPU (%) | menu and X server (%) | " \
             "resident memory (MB) | ratio |"
    if instr:
        header += " instructions per frame (M, frames) | ratio |"
    print(header)
    print("|---" * (header.count("|") - 1) + "|")
    for name, _, _ in VARIANTS:
        both = statistics.median(r[0] + r[1] for r in runs[name])
        row = "| %s | %s | %s | %s | %.2f | %s | %s |" % (
            name, spread(name, 0, 100), ratios(name, 0), spread(name, 1, 100), 100 * both,
            spread(name, 2, 1), ratios(name, 2))
        if instr:
            per, frames = instr[name]
            row += " %.2f (%d) | %s |" % (per / 1e6, frames, ratio(per, instr[reference][0]))
        print(row)
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append",
                        help="a build directory (default: build); given twice or more, the "
                             "builds run in the same interleaved rounds")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--callgrind-seconds", type=float, default=52)
    parser.add_argument("--no-callgrind", action="store_true")
    opts = parser.parse_args()
    builds = opts.build or ["build"]
    binaries = [os.path.abspath(os.path.join(b, "bin", "quillore")) for b in builds]
    log_dir = tempfile.mkdtemp(prefix="quillore-bench-logs-")
    runs = {b: {name: [] for name, _, _ in VARIANTS} for b in builds}
    for _ in range(opts.rounds):
        for name, screen, args in VARIANTS:
            for build, binary in zip(builds, binaries):
                runs[build][name].append(cpu_share(binary, screen, args, opts.seconds, log_dir))
    instr = {b: {} for b in builds}
    if not opts.no_callgrind:
        for name, screen, args in VARIANTS:
            for build, binary in zip(builds, binaries):
                instr[build][name] = frame_instructions(binary, screen, args,
                                                        opts.callgrind_seconds, log_dir)
    for build in builds:
        report(build, runs[build], instr[build], opts)


if __name__ == "__main__":
    main()
