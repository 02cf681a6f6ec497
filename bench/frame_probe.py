#!/usr/bin/env python3
"""Whole frames on the screen: reads a strip of the scene that crosses both the title and the
button back from the X server in one request about every 0.3 ms while the menu animates, and
counts the frames whose changes arrived in more than one step (the title's change seen before
the button's, or the other way round). A frame is every change within 40 ms of the one
before; frames come 200 ms apart.

Each build given runs in turn on its own private Xvnc (1024 x 768 x 24, the screen switched
to 800 x 600 by the menu), or with --stage on a 1600 x 1200 screen with --keep-resolution
(the menu enlarged twice).

    python3 bench/frame_probe.py --build build [--build other-build] [--seconds 40] [--stage]
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import xharness as xh  # noqa: E402
from process_bench import grab  # noqa: E402

# The strip, in the menu's pixels: columns 380-419 from above the title (rows 79-152) to
# below the button (rows 210-486).
STRIP = (380, 60, 40, 440)
TITLE_ROWS = 100  # the strip's first rows hold the title, the rest the button
FRAME_GAP = 0.040


def probe(binary, seconds, stage, log_dir):
    tracker = xh.ProcessTracker(log_dir)
    try:
        screen = (1600, 1200) if stage else (1024, 768)
        server = xh.XServer(tracker, "xvnc", screen[0], screen[1], 24)
        args = ["--keep-resolution"] if stage else []
        proc = tracker.spawn("quillore", [binary] + args, env=server.env(),
                             cwd=os.path.join(HERE, "..", "demo"))
        server.wait_window("Fenetre", procs=[proc])
        scale, left, top = (2, 0, 0) if stage else (1, 0, 0)
        if stage:
            left, top = (screen[0] - 800 * scale) // 2, (screen[1] - 600 * scale) // 2
        x, y, w, h = STRIP
        region = (left + x * scale, top + y * scale, w * scale, h * scale)
        split = scale * TITLE_ROWS * w * scale * 4  # bytes of the title's rows
        time.sleep(2)  # past the first frames
        conn = server.conn
        last = grab(conn, *region)
        events, reads = [], 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            data = grab(conn, *region)
            reads += 1
            if data != last:
                events.append((time.monotonic(), data[:split] != last[:split],
                               data[split:] != last[split:]))
                last = data
            time.sleep(0.0003)
        frames = []
        for event in events:
            if frames and event[0] - frames[-1][-1][0] < FRAME_GAP:
                frames[-1].append(event)
            else:
                frames.append([event])
        both = [f for f in frames if any(e[1] for e in f) and any(e[2] for e in f)]
        return {"frames": len(frames), "both": len(both),
                "split": sum(1 for f in both if len(f) > 1), "reads": reads / seconds}
    finally:
        tracker.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", action="append", help="a build tree with bin/quillore")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--stage", action="store_true")
    opts = parser.parse_args()
    log_dir = tempfile.mkdtemp(prefix="quillore-probe-")
    print("| build | frames seen | of them changing title and button | seen in two steps "
          "| reads a second |")
    print("|---|---|---|---|---|")
    for build in opts.build or ["build"]:
        binary = os.path.abspath(os.path.join(build, "bin", "quillore"))
        r = probe(binary, opts.seconds, opts.stage, log_dir)
        print("| %s | %d | %d | %d | %.0f |" % (build, r["frames"], r["both"], r["split"],
                                                r["reads"]), flush=True)


if __name__ == "__main__":
    main()
