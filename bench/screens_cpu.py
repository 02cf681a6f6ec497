#!/usr/bin/env python3
"""What the centred and the enlarged menu cost beside the switched one: the menu's CPU time
over a stretch of animation and its resident memory at the end of it, on private Xvnc
servers under openbox, in interleaved rounds; then, under callgrind, the instructions a frame
of the running menu costs (over one stretch of each variant after the first frames, by default
as long as the whole walk of 256 frames, since some angles cost four times the others).

Variants: the screen switched to 800 x 600 (the reference), --keep-resolution on 1024 x 768
(the menu centred at 1x), on 2560 x 1440 (the menu at 2x) and on 3840 x 2160 (at 3x). Prints
the medians of each and their ratios to the reference.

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
from process_bench import count_calls  # noqa: E402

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


def cpu_share(binary, screen, args, seconds, log_dir):
    tracker = xh.ProcessTracker(log_dir)
    try:
        server = xh.XServer(tracker, "xvnc", screen[0], screen[1], 24)
        server.start_openbox()
        collection = tempfile.mkdtemp(prefix="quillore-bench-")
        proc = tracker.spawn("quillore", [binary] + args, env=server.env(), cwd=collection)
        server.wait_window("Fenetre", procs=[proc])
        time.sleep(2)  # past the first frames
        # The process's CPU-time clock, to the nanosecond (its tick counts are 10 ms).
        clock = ((~proc.pid) << 3) | 2
        start = time.clock_gettime(clock)
        time.sleep(seconds)
        return (time.clock_gettime(clock) - start) / seconds, resident_mb(proc.pid)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--callgrind-seconds", type=float, default=52)
    parser.add_argument("--no-callgrind", action="store_true")
    opts = parser.parse_args()
    binary = os.path.abspath(os.path.join(opts.build, "bin", "quillore"))
    log_dir = tempfile.mkdtemp(prefix="quillore-bench-logs-")
    runs = {name: [] for name, _, _ in VARIANTS}
    for _ in range(opts.rounds):
        for name, screen, args in VARIANTS:
            runs[name].append(cpu_share(binary, screen, args, opts.seconds, log_dir))
    med = {name: [statistics.median(r[i] for r in rs) for i in range(2)]
           for name, rs in runs.items()}
    instr = {}
    if not opts.no_callgrind:
        for name, screen, args in VARIANTS:
            instr[name] = frame_instructions(binary, screen, args, opts.callgrind_seconds,
                                             log_dir)
    cpu0, rss0 = med[VARIANTS[0][0]]
    ratio = lambda value, reference: "%.2f×" % (value / reference) if reference else "—"
    header = "| menu (medians of %d rounds, %g s) | CPU (%% of a core) | ratio | resident " \
             "memory (MB) | ratio |" % (opts.rounds, opts.seconds)
    if instr:
        header += " instructions per frame (M, frames) | ratio |"
    print(header)
    print("|---" * (header.count("|") - 1) + "|")
    for name, _, _ in VARIANTS:
        cpu, rss = med[name]
        row = "| %s | %.2f | %s | %.1f | %s |" % (name, 100 * cpu, ratio(cpu, cpu0), rss,
                                                  ratio(rss, rss0))
        if instr:
            per, frames = instr[name]
            row += " %.2f (%d) | %s |" % (per / 1e6, frames, ratio(per, instr[VARIANTS[0][0]][0]))
        print(row)


if __name__ == "__main__":
    main()
