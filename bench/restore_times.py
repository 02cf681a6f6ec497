#!/usr/bin/env python3
"""How soon the screen is back after the menu ends, by the way it ends, on a
private Xvnc at 1024 x 768 (the menu switches it to 800 x 600).

    bench/restore_times.py [--rounds 20] [--bin build/bin/quillore]
                           [--collection build/demo]

For each way out, each round starts the menu, waits for the switch and the
first frame, ends the menu, and times from the moment it was told to end to
the moment the server reports the screen back at 1024 x 768 (polled with a
round trip per millisecond). SIGTERM is the reference: its handler asks the
guardian to restore at once and the menu's own sequence restores too, whichever
comes first. After SIGKILL and SIGSEGV the guardian does it; the target is
under 0.5 s. Prints min, median and max in milliseconds and the ratio of each
median to the reference's. Then, on a server of its own each round, how soon
the menu has ended once its X server is killed (it must within a second).
"""

import argparse
import os
import signal
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import xharness as xh  # noqa: E402

SCREEN = (1024, 768)
WAYS = [("SIGTERM", signal.SIGTERM), ("SIGKILL", signal.SIGKILL), ("SIGSEGV", signal.SIGSEGV)]


def root_size(server):
    geo = server.conn.geometry(server.conn.root)
    return geo.width, geo.height


def one_round(tracker, server, collection, signo):
    proc = xh.start_quillore(tracker, server, cwd=collection)
    server.wait_window("Fenetre", procs=[proc])
    if not xh.wait_until(lambda: root_size(server) == (800, 600), 10):
        raise RuntimeError("the screen was not switched: " + proc.describe())
    time.sleep(0.5)  # past the first frames
    start = time.monotonic()
    os.kill(proc.pid, signo)
    deadline = start + 5.0
    while root_size(server) != SCREEN:
        if time.monotonic() > deadline:
            raise RuntimeError("the screen was not back within 5 s: " + proc.describe())
        time.sleep(0.001)
    elapsed = time.monotonic() - start
    proc.wait(5)
    tracker.stop(proc)
    return elapsed * 1000.0


def server_killed_round(root):
    """Milliseconds from killing the menu's server to the menu's end, and its status."""
    tracker = xh.ProcessTracker(os.path.join(root, "server-killed"))
    try:
        server = xh.XServer(tracker, "xvnc", *SCREEN, 24)
        proc = xh.start_quillore(tracker, server, cwd=tempfile.gettempdir())
        server.wait_window("Fenetre", procs=[proc])
        time.sleep(0.5)
        server.conn.close()
        start = time.monotonic()
        server.proc.popen.kill()
        rc = proc.wait(10)
        return (time.monotonic() - start) * 1000.0, rc
    finally:
        tracker.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin", "quillore"))
    parser.add_argument("--collection", default=os.path.join(ROOT, "build", "demo"))
    args = parser.parse_args()
    os.environ["QUILLORE_BIN"] = os.path.abspath(args.bin)
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))

    logs = os.path.join(ROOT, "build", "restore-times-logs")
    tracker = xh.ProcessTracker(logs)
    times = {name: [] for name, _ in WAYS}
    try:
        server = xh.XServer(tracker, "xvnc", *SCREEN, 24)
        for _ in range(args.rounds):
            for name, signo in WAYS:  # interleaved, so that machine load spreads over all
                times[name].append(one_round(tracker, server, args.collection, signo))
    finally:
        tracker.close()

    reference = statistics.median(times["SIGTERM"])
    print("| way out | who restores | min (ms) | median (ms) | max (ms) | median / SIGTERM's |")
    print("|---|---|---|---|---|---|")
    for name, _ in WAYS:
        t = times[name]
        who = "the guardian or the menu" if name == "SIGTERM" else "the guardian"
        print("| %s | %s | %.1f | %.1f | %.1f | %.2f |" % (
            name, who, min(t), statistics.median(t), max(t), statistics.median(t) / reference))
    print("%d rounds; target after SIGKILL: under 500 ms (worst seen %.1f ms)"
          % (args.rounds, max(times["SIGKILL"])))

    ends = [server_killed_round(logs) for _ in range(max(1, args.rounds // 4))]
    t = [ms for ms, _ in ends]
    print()
    print("| X server killed | min (ms) | median (ms) | max (ms) | statuses |")
    print("|---|---|---|---|---|")
    print("| until the menu has ended | %.1f | %.1f | %.1f | %s |" % (
        min(t), statistics.median(t), max(t), sorted({rc for _, rc in ends})))


if __name__ == "__main__":
    main()
