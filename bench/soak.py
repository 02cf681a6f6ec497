#!/usr/bin/env python3
"""Soak run: the menu animating on a private Xvnc for a long time, with its
resident memory, open descriptors, threads and CPU share sampled at a fixed
interval and printed as a table. Pointing moves along the letters between
samples, so the status line is laid out again and again as a user would.

    bench/soak.py [--minutes 60] [--interval 30] [--bin build/bin/quillore]
                  [--collection build/demo]

Prints one row a sample, then the growth of resident memory from the first
sample to the last and whether the descriptor count stayed the same.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import xharness as xh  # noqa: E402


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise KeyError(name)


def sample(proc):
    pid = proc.pid
    return {
        "rss_kib": status_field(pid, "VmRSS"),
        "threads": status_field(pid, "Threads"),
        "fds": len(os.listdir("/proc/%d/fd" % pid)),
        "cpu_s": proc.cpu_seconds(),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--interval", type=float, default=30.0, help="seconds between samples")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin", "quillore"))
    parser.add_argument("--collection", default=os.path.join(ROOT, "build", "demo"))
    args = parser.parse_args()

    tracker = xh.ProcessTracker(os.path.join(ROOT, "build", "soak-logs"))
    try:
        server = xh.XServer(tracker, "xvnc", 1024, 768, 24)
        os.environ["QUILLORE_BIN"] = os.path.abspath(args.bin)
        proc = xh.start_quillore(tracker, server, cwd=args.collection)
        server.wait_window("Fenetre", procs=[proc])
        time.sleep(1.0)  # past the start-up work, into the steady animation

        print("| minute | resident (KiB) | descriptors | threads | CPU over the interval |")
        print("|---:|---:|---:|---:|---:|")
        start = time.monotonic()
        first = last = prev = sample(proc)
        prev_t = start
        letter = 0
        deadline = start + args.minutes * 60
        while True:
            now = time.monotonic()
            s = sample(proc)
            cpu = (s["cpu_s"] - prev["cpu_s"]) / (now - prev_t) if now > prev_t else 0.0
            print("| %.1f | %d | %d | %d | %.2f %% |" % ((now - start) / 60, s["rss_kib"],
                                                        s["fds"], s["threads"], 100 * cpu),
                  flush=True)
            last, prev, prev_t = s, s, now
            if now >= deadline or not proc.running():
                break
            # Point at the letters in turn, then rest on the scene until the next sample.
            next_sample = min(deadline, now + args.interval)
            while time.monotonic() < next_sample - 1:
                x = 111 + 23 * letter + 11
                server.move_pointer(x, 590)
                letter = (letter + 1) % 26
                time.sleep(min(1.0, max(0.0, next_sample - 1 - time.monotonic())))
            server.move_pointer(400, 100)
            time.sleep(max(0.0, next_sample - time.monotonic()))

        alive = proc.running()
        print()
        print("running at the end: %s" % ("yes" if alive else "NO: " + proc.describe()))
        print("resident growth, first to last sample: %+d KiB" % (last["rss_kib"] - first["rss_kib"]))
        print("descriptors: %d at the first sample, %d at the last (%s)"
              % (first["fds"], last["fds"], "constant" if first["fds"] == last["fds"] else "CHANGED"))
        return 0 if alive else 1
    finally:
        tracker.close()


if __name__ == "__main__":
    sys.exit(main())
