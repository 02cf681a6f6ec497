#!/usr/bin/env python3
"""Runs a command on a private Xvnc server of its own and stops the server afterwards.

    with_xvnc.py [--without EXTENSION] DEPTH COMMAND [ARG...]

The server is 1024x768 at DEPTH bits (without EXTENSION, when given), on a free display number that it reports
through -displayfd; DISPLAY is set for the command.  The server is killed by its
PID whatever happens, and the command's exit status is passed on.
"""

import os
import select
import signal
import subprocess
import sys
import time

START_TIMEOUT = 10.0


def start_server(depth, without=None):
    read_fd, write_fd = os.pipe()
    argv = ["Xvnc", "-displayfd", str(write_fd), "-geometry", "1024x768", "-depth", str(depth),
            "-SecurityTypes", "None", "-rfbport", "-1", "-nolisten", "tcp"]
    if without:
        argv += ["-extension", without]
    log = open(os.devnull, "wb")
    # The server dies with us even if we are killed before the finally below runs.
    server = subprocess.Popen(argv, pass_fds=(write_fd,), stdout=log, stderr=log,
                              preexec_fn=_die_with_parent)
    os.close(write_fd)
    text = b""
    deadline = time.monotonic() + START_TIMEOUT
    try:
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                raise RuntimeError("Xvnc gave no display number in %.0f s" % START_TIMEOUT)
            chunk = os.read(read_fd, 64)
            if not chunk:
                raise RuntimeError("Xvnc exited with status %s before it was ready" % server.wait())
            text += chunk
    except BaseException:
        stop_server(server)
        raise
    finally:
        os.close(read_fd)
    return server, ":" + text.decode().strip()


def _die_with_parent():
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def stop_server(server):
    if server.poll() is None:
        os.kill(server.pid, signal.SIGTERM)
        try:
            server.wait(timeout=3)
        except subprocess.TimeoutExpired:
            os.kill(server.pid, signal.SIGKILL)
            server.wait()


def main():
    args = sys.argv[1:]
    without = None
    if args[:1] == ["--without"] and len(args) > 1:
        without, args = args[1], args[2:]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    depth, command = args[0], args[1:]
    server, display = start_server(depth, without)
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XAUTHORITY", None)
        return subprocess.call(command, env=env, preexec_fn=_die_with_parent)
    finally:
        stop_server(server)


if __name__ == "__main__":
    sys.exit(main())
