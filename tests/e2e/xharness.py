"""Harness for the end-to-end tests: private X servers, tracked processes,
windows, screenshots and input.

Everything a test starts goes through a ProcessTracker, which kills (by PID)
and reaps it at teardown even when the test fails; children also get
PR_SET_PDEATHSIG so nothing outlives a killed test runner.

Tools used: Xvnc (sizes, RandR, depth 16/24), Xvfb (depth 8), weston's headless
back end with XWayland (a Wayland session's X server), xrdb, xrandr,
xdotool (XTEST input, window search), ImageMagick's import (screenshots),
openbox (window manager).  Window trees, properties and client messages go
through libX11 via ctypes.
"""

import ctypes
import ctypes.util
import json
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Screenshots and process logs land here; ctest runs us inside the build tree.
OUT_ROOT = os.path.abspath(os.environ.get("QUILLORE_E2E_OUT", "e2e-shots"))

# ---------------------------------------------------------------------------
# libX11 through ctypes

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_libc = ctypes.CDLL(None, use_errno=True)

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetAtomName.restype = ctypes.c_void_p
_x11.XGetAtomName.argtypes = [ctypes.c_void_p, Atom]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
_x11.XCreateSimpleWindow.restype = Window
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                     ctypes.c_ulong]
_x11.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_void_p]
_x11.XMapRaised.argtypes = [ctypes.c_void_p, Window]
_x11.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
_x11.XQueryTree.restype = ctypes.c_int
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_void_p)]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x11.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


CW_OVERRIDE_REDIRECT = 1 << 9


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XAnyWindowEvent(ctypes.Structure):
    """The head shared by the structure-notify events: event window, then subject window."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", Window), ("window", Window),
                ("rest", ctypes.c_long * 8)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xany", XAnyWindowEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
# Windows come and go under our feet; a BadWindow must not end the test process.
_x11.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))

class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", Atom), ("name", ctypes.c_char_p)]


_xfixes_lib = None


def _xfixes():
    global _xfixes_lib
    if _xfixes_lib is None:
        lib = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        lib.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
        lib.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        _xfixes_lib = lib
    return _xfixes_lib


IS_UNMAPPED, IS_UNVIEWABLE, IS_VIEWABLE = 0, 1, 2
SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20
CLIENT_MESSAGE = 33
CREATE_NOTIFY, DESTROY_NOTIFY, UNMAP_NOTIFY, MAP_NOTIFY, REPARENT_NOTIFY = 16, 17, 18, 19, 21


class Geometry:
    """Absolute position and size of a window (border excluded)."""

    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def as_tuple(self):
        return (self.x, self.y, self.width, self.height)

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    def contains(self, px, py):
        return self.x <= px < self.right and self.y <= py < self.bottom

    def __eq__(self, other):
        return isinstance(other, Geometry) and self.as_tuple() == other.as_tuple()

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.width, self.height, self.x, self.y)


class XConn:
    """One Xlib connection to a display, for trees, properties and messages."""

    def __init__(self, display):
        self.dpy = _x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)
        self.root = _x11.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            _x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        return _x11.XInternAtom(self.dpy, name.encode(), 0)

    def atom_name(self, atom):
        p = _x11.XGetAtomName(self.dpy, atom)
        if not p:
            return None
        name = ctypes.string_at(p).decode()
        _x11.XFree(p)
        return name

    def sync(self):
        _x11.XSync(self.dpy, 0)

    def query_tree(self, win):
        """(parent, children bottom to top), or (None, []) when the window is gone."""
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        n = ctypes.c_uint()
        if not _x11.XQueryTree(self.dpy, win, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(n)):
            return None, []
        kids = [children[i] for i in range(n.value)]
        if children:
            _x11.XFree(children)
        return parent.value, kids

    def attributes(self, win):
        attrs = XWindowAttributes()
        if not _x11.XGetWindowAttributes(self.dpy, win, ctypes.byref(attrs)):
            return None
        return attrs

    def geometry(self, win):
        attrs = self.attributes(win)
        if attrs is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _x11.XTranslateCoordinates(self.dpy, win, self.root, 0, 0, ctypes.byref(x),
                                   ctypes.byref(y), ctypes.byref(child))
        return Geometry(x.value, y.value, attrs.width, attrs.height)

    def is_viewable(self, win):
        attrs = self.attributes(win)
        return attrs is not None and attrs.map_state == IS_VIEWABLE

    def property(self, win, name, req_type=0):
        """(type name, format, items) of a property, or None when it is not set."""
        actual_type, actual_format = Atom(), ctypes.c_int()
        nitems, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _x11.XGetWindowProperty(self.dpy, win, self.atom(name), 0, 1 << 20, 0, req_type,
                                         ctypes.byref(actual_type), ctypes.byref(actual_format),
                                         ctypes.byref(nitems), ctypes.byref(after),
                                         ctypes.byref(data))
        if status != 0 or actual_type.value == 0:
            if data:
                _x11.XFree(data)
            return None
        n, fmt = nitems.value, actual_format.value
        if fmt == 8:
            items = ctypes.string_at(data, n)
        elif fmt == 16:
            items = list((ctypes.c_short * n).from_address(data.value))
        else:  # format 32 arrives as C longs
            items = list((ctypes.c_ulong * n).from_address(data.value))
        _x11.XFree(data)
        return self.atom_name(actual_type.value), fmt, items

    def cover(self, x, y, width, height, rgb=0xFF0000):
        """Maps a plain window of one colour over (x, y, width, height), past any window
        manager (override-redirect): it neither takes the focus nor is restacked."""
        win = _x11.XCreateSimpleWindow(self.dpy, self.root, x, y, width, height, 0, 0, rgb)
        attrs = XSetWindowAttributes(override_redirect=1)
        _x11.XChangeWindowAttributes(self.dpy, win, CW_OVERRIDE_REDIRECT, ctypes.byref(attrs))
        _x11.XMapRaised(self.dpy, win)
        self.sync()
        return win

    def destroy(self, win):
        _x11.XDestroyWindow(self.dpy, win)
        self.sync()

    def cardinals(self, win, name):
        prop = self.property(win, name)
        return None if prop is None or prop[1] != 32 else prop[2]

    def name(self, win):
        prop = self.property(win, "_NET_WM_NAME")
        if prop is not None and prop[1] == 8:
            return prop[2].decode("utf-8", "replace")
        p = ctypes.c_void_p()
        if _x11.XFetchName(self.dpy, win, ctypes.byref(p)) and p:
            text = ctypes.string_at(p).decode("latin-1")
            _x11.XFree(p)
            return text
        return None

    def toplevel(self, win):
        """The root child that holds win: its window-manager frame, or win itself."""
        while True:
            parent, _ = self.query_tree(win)
            if parent is None or parent == 0:
                return None
            if parent == self.root:
                return win
            win = parent

    def descendants(self, win, depth=8):
        out = []
        _, kids = self.query_tree(win)
        for kid in kids:
            out.append(kid)
            if depth > 1:
                out.extend(self.descendants(kid, depth - 1))
        return out

    def cursor(self):
        """The pointer's current cursor from XFixes: (name or None, width, height,
        xhot, yhot, ARGB pixels)."""
        img = _xfixes().XFixesGetCursorImage(self.dpy)
        if not img:
            return None
        c = img.contents
        pixels = [c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height)]
        name = c.name.decode() if c.name else None
        result = (name, c.width, c.height, c.xhot, c.yhot, pixels)
        _x11.XFree(img)
        return result

    def send_client_message(self, dest, win, message_type, data, mask):
        ev = XEvent()
        ev.xclient.type = CLIENT_MESSAGE
        ev.xclient.send_event = 1
        ev.xclient.window = win
        ev.xclient.message_type = self.atom(message_type)
        ev.xclient.format = 32
        for i, value in enumerate(data):
            ev.xclient.data[i] = value
        _x11.XSendEvent(self.dpy, dest, 0, mask, ctypes.byref(ev))
        self.sync()


# ---------------------------------------------------------------------------
# Processes


def _die_with_parent():
    # PR_SET_PDEATHSIG: the child is killed when the test process goes away.
    _libc.prctl(1, signal.SIGKILL, 0, 0, 0)


class Proc:
    """A started process with its output captured to files."""

    def __init__(self, name, popen, out_path, err_path):
        self.name, self.popen = name, popen
        self.out_path, self.err_path = out_path, err_path

    @property
    def pid(self):
        return self.popen.pid

    @property
    def returncode(self):
        return self.popen.poll()

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """The exit status, or None when the process still runs after timeout seconds."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def cpu_seconds(self):
        """User plus system CPU time used so far, from /proc."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stdout(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def describe(self):
        rc = self.returncode
        state = "running" if rc is None else "exited with %s" % rc
        err = self.stderr().strip()
        return "%s (pid %d) %s%s" % (self.name, self.pid, state,
                                     "; stderr:\n" + err[-2000:] if err else "")


class ProcessTracker:
    """Starts processes and ends every one of them, by PID, in close()."""

    def __init__(self, log_dir):
        self.log_dir = log_dir
        os.makedirs(log_dir, exist_ok=True)
        self.procs = []

    def spawn(self, name, argv, env=None, cwd=None, stdin=subprocess.DEVNULL, pass_fds=(),
              stderr=None, preexec=None):
        """stderr: a descriptor to give the process instead of the log file; preexec: run in
        the child before the exec."""
        base = os.path.join(self.log_dir, "%s-%d" % (name, len(self.procs)))
        out, err = open(base + ".out", "wb"), open(base + ".err", "wb")

        def before_exec():
            _die_with_parent()
            if preexec:
                preexec()
        try:
            popen = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=out,
                                     stderr=err if stderr is None else stderr,
                                     pass_fds=pass_fds, preexec_fn=before_exec)
        finally:
            out.close()
            err.close()
        proc = Proc(name, popen, base + ".out", base + ".err")
        self.procs.append(proc)
        return proc

    def add_finalizer(self, fn):
        """Run fn in close(), in stack order with the processes."""
        self.procs.append(fn)

    def stop(self, proc, grace=3.0):
        if proc.popen.poll() is None:
            try:
                proc.popen.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.popen.wait(grace)
            except subprocess.TimeoutExpired:
                proc.popen.kill()
                proc.popen.wait(5)

    def close(self):
        # Newest first: clients before the window manager before the server.
        while self.procs:
            item = self.procs.pop()
            if isinstance(item, Proc):
                self.stop(item)
            else:
                item()


# ---------------------------------------------------------------------------
# Images


class Image:
    """An RGB picture with pixel access; loads PPM, saves PNG."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def from_ppm(cls, blob):
        # P6 header: magic, width, height, maxval, each separated by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos)
                continue
            start = pos
            while not blob[pos:pos + 1].isspace():
                pos += 1
            fields.append(blob[start:pos])
        pos += 1
        if fields[0] != b"P6":
            raise ValueError("not a binary PPM")
        width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
        pixels = blob[pos:]
        if maxval > 255:
            pixels = bytes(pixels[i] for i in range(0, len(pixels), 2))
        if len(pixels) < width * height * 3:
            raise ValueError("short PPM")
        return cls(width, height, bytes(pixels[:width * height * 3]))

    @classmethod
    def from_bmp(cls, path):
        """An uncompressed 24-bit BMP file, rows top first."""
        with open(path, "rb") as f:
            blob = f.read()
        offset, = struct.unpack_from("<I", blob, 10)
        width, height = struct.unpack_from("<ii", blob, 18)
        bits, compression = struct.unpack_from("<HI", blob, 28)
        if blob[:2] != b"BM" or bits != 24 or compression != 0:
            raise ValueError("%s: not an uncompressed 24-bit BMP" % path)
        stride = (width * 3 + 3) & ~3
        rows = []
        for r in range(abs(height)):
            src = abs(height) - 1 - r if height > 0 else r  # positive height: stored bottom up
            bgr = blob[offset + src * stride:offset + src * stride + width * 3]
            rgb = bytearray(len(bgr))
            rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
            rows.append(bytes(rgb))
        return cls(width, abs(height), b"".join(rows))

    def __eq__(self, other):
        return (isinstance(other, Image) and (self.width, self.height, self.data)
                == (other.width, other.height, other.data))

    def __hash__(self):
        return hash((self.width, self.height, self.data))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def crop(self, x, y, width, height):
        rows = [self.data[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def save_png(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        stride = self.width * 3
        raw = b"".join(b"\x00" + self.data[r * stride:(r + 1) * stride] for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))

    def count(self, predicate, rect=None):
        x0, y0, w, h = rect or (0, 0, self.width, self.height)
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                   if predicate(self.pixel(x, y)))

    def find(self, predicate, rect=None, limit=5):
        """Up to limit (x, y, rgb) pixels inside rect that satisfy predicate."""
        x0, y0, w, h = rect or (0, 0, self.width, self.height)
        hits = []
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                p = self.pixel(x, y)
                if predicate(p):
                    hits.append((x, y, p))
                    if len(hits) >= limit:
                        return hits
        return hits


def write_program(path, text):
    """An executable file at path holding text (a script, with its #! line when it has one)."""
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def wait_until(fn, timeout, interval=0.05):
    """fn()'s first true result within timeout seconds, or its last result."""
    deadline = time.monotonic() + timeout
    while True:
        result = fn()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(interval)


def wait_steady(take, timeout=10.0, interval=0.1, ready=lambda value: True, repeats=1):
    """take()'s value once it is ready and the same over repeats + 1 takes interval seconds
    apart (the paint that was under way has landed); its last value when that does not
    happen within timeout, for the caller's assertion to show."""
    deadline = time.monotonic() + timeout
    last, same = take(), 0
    while time.monotonic() <= deadline:
        time.sleep(interval)
        value = take()
        same = same + 1 if value == last and ready(value) else 0
        if same >= repeats:
            return value
        last = value
    return last


def holds(fn, seconds, interval=0.05):
    """Whether fn() stays true for the given bound; False at its first lapse. For negative
    checks: what must not happen has had that long to happen."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not fn():
            return False
        time.sleep(interval)
    return bool(fn())


def is_black(p, tol=8):
    return max(p) <= tol


def is_white(p, tol=24):
    return min(p) >= 255 - tol


def is_grey(p, tol=24):
    return max(p) - min(p) <= tol


# ---------------------------------------------------------------------------
# X servers


def unclaimed_display_number(low=400, high=1000):
    """A display number no server holds, far above those -displayfd hands out, so that a test
    which frees its number and starts a server on it again does not meet another test's."""
    for n in random.sample(range(low, high), high - low):
        if not (os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n)):
            return n
    raise RuntimeError("no free display number in %d-%d" % (low, high))


class XServer:
    """A private X server started with -displayfd on a free display number, or on `number`
    when a test needs to know it before the server runs."""

    def __init__(self, tracker, kind="xvnc", width=1024, height=768, depth=24, dpi=96,
                 start_timeout=10.0, number=None):
        self.tracker, self.kind = tracker, kind
        self.width, self.height, self.depth, self.dpi = width, height, depth, dpi
        read_fd, write_fd = os.pipe()
        if kind == "xvnc":
            argv = ["Xvnc", "-displayfd", str(write_fd), "-geometry", "%dx%d" % (width, height),
                    "-depth", str(depth), "-dpi", str(dpi), "-SecurityTypes", "None",
                    "-rfbport", "-1", "-ac", "-nolisten", "tcp"]
        elif kind == "xvfb":
            argv = ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                    "%dx%dx%d" % (width, height, depth), "-dpi", str(dpi), "-ac",
                    "-nolisten", "tcp"]
        else:
            raise ValueError(kind)
        if number is not None:
            argv.insert(1, ":%d" % number)
        try:
            self.proc = tracker.spawn(kind, argv, pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        number = _read_line(read_fd, start_timeout)
        os.close(read_fd)
        if not number.strip().isdigit():
            raise RuntimeError("%s did not report a display: %s" % (kind, self.proc.describe()))
        self.display = ":" + number.strip()
        self.conn = XConn(self.display)
        # Xlib ends the whole process when its server vanishes: close first.
        tracker.add_finalizer(self.conn.close)

    # -- environment and plain commands

    def env(self, **extra):
        env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "LD_LIBRARY_PATH",
                    "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                    "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"):
            env.pop(key, None)
        env["DISPLAY"] = self.display
        # The menu's words follow the locale: the menu as designed unless a test asks.
        for key in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(key, None)
        env["LANG"] = "C.UTF-8"
        env.update({k: v for k, v in extra.items() if v is not None})
        return env

    def run(self, argv, input=None, timeout=10, check=True):
        result = subprocess.run(argv, env=self.env(), input=input, capture_output=True,
                                timeout=timeout, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                        result.stderr.strip()))
        return result

    def set_xft_dpi(self, dpi):
        self.run(["xrdb", "-nocpp", "-merge"], input="Xft.dpi: %d\n" % dpi)
        prop = self.conn.property(self.conn.root, "RESOURCE_MANAGER")
        if prop is None or ("Xft.dpi:\t%d" % dpi).encode() not in prop[2]:
            raise RuntimeError("Xft.dpi did not reach the resource database: %r" % (prop,))

    def screen_size(self):
        """The current size of screen 0 as RandR reports it now."""
        out = self.run(["xrandr", "--current"]).stdout
        m = re.search(r"current (\d+) x (\d+)", out)
        if not m:
            raise RuntimeError("no current size in xrandr output:\n" + out)
        return int(m.group(1)), int(m.group(2))

    def randr_state(self):
        """Everything RandR tells of the screen (CRTCs, outputs, modes, transforms), without
        the timestamps that every change moves on."""
        out = self.run(["xrandr", "--verbose", "--current"]).stdout
        return "\n".join(line for line in out.splitlines() if "Timestamp:" not in line)

    def set_screen_size(self, width, height):
        self.run(["xrandr", "-s", "%dx%d" % (width, height)])

    # -- window manager

    def start_openbox(self, timeout=10.0):
        """Start openbox with the harness's own configuration and wait until it manages."""
        cfg_dir = os.path.join(self.tracker.log_dir, "openbox-home")
        os.makedirs(cfg_dir, exist_ok=True)
        cfg = os.path.join(cfg_dir, "rc.xml")
        with open(os.path.join(HERE, "openbox-rc.xml")) as src, open(cfg, "w") as dst:
            dst.write(src.read())
        proc = self.tracker.spawn("openbox", ["openbox", "--sm-disable", "--config-file", cfg],
                                  env=self.env(HOME=cfg_dir))
        return self._wait_for_window_manager(proc, timeout)

    def start_i3(self, timeout=10.0):
        """Start i3 with the harness's own configuration and wait until it manages."""
        home = os.path.join(self.tracker.log_dir, "i3-home")
        os.makedirs(home, exist_ok=True)
        proc = self.tracker.spawn("i3", ["i3", "-c", os.path.join(HERE, "i3-config")],
                                  env=self.env(HOME=home))
        return self._wait_for_window_manager(proc, timeout)

    def _wait_for_window_manager(self, proc, timeout):
        """proc once its window manager's check window is up (EWMH)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            check = self.conn.cardinals(self.conn.root, "_NET_SUPPORTING_WM_CHECK")
            if check and self.conn.cardinals(check[0], "_NET_SUPPORTING_WM_CHECK") == check:
                return proc
            if not proc.running():
                break
            time.sleep(0.05)
        raise RuntimeError("%s did not start: %s" % (proc.name, proc.describe()))

    # -- windows

    def find_windows(self, name, viewable_only=True):
        """Windows whose title is exactly name, in stacking order of discovery."""
        found = []
        for win in self._all_windows():
            if self.conn.name(win) == name and (not viewable_only or self.conn.is_viewable(win)):
                found.append(win)
        return found

    def _all_windows(self):
        return self.conn.descendants(self.conn.root, depth=4)

    def wait_window(self, name, timeout=15.0, procs=()):
        """The one viewable window titled name; fails if none appears in time
        or if one of procs exits meanwhile."""
        deadline = time.monotonic() + timeout
        while True:
            wins = self.find_windows(name)
            if len(wins) == 1:
                return wins[0]
            if len(wins) > 1:
                raise AssertionError("%d viewable windows named %r" % (len(wins), name))
            for p in procs:
                if not p.running():
                    raise AssertionError("no window %r: %s" % (name, p.describe()))
            if time.monotonic() > deadline:
                raise AssertionError("no viewable window %r after %.0f s; windows: %s%s" % (
                    name, timeout, self.describe_windows(),
                    "".join("\n" + p.describe() for p in procs)))
            time.sleep(0.05)

    def describe_windows(self):
        parts = []
        for win in self._all_windows():
            name = self.conn.name(win)
            if name:
                parts.append("%#x %r %s%s" % (win, name, self.conn.geometry(win),
                                              "" if self.conn.is_viewable(win) else " (hidden)"))
        return "; ".join(parts) or "none with a name"

    def geometry(self, win):
        geo = self.conn.geometry(win)
        if geo is None:
            raise AssertionError("window %#x is gone" % win)
        return geo

    def frame_extents(self, win):
        """(left, right, top, bottom) from _NET_FRAME_EXTENTS, or None."""
        ext = self.conn.cardinals(win, "_NET_FRAME_EXTENTS")
        return tuple(ext) if ext and len(ext) == 4 else None

    def frame_geometry(self, win):
        """Geometry of the root child holding win (the frame under a window manager)."""
        top = self.conn.toplevel(win)
        if top is None:
            raise AssertionError("window %#x is gone" % win)
        return self.geometry(top)

    def stacking(self):
        """Root children from bottom to top."""
        return self.conn.query_tree(self.conn.root)[1]

    def is_above(self, upper, lower):
        """True when the frame of upper lies above the frame of lower in the stacking order."""
        order = self.stacking()
        a, b = self.conn.toplevel(upper), self.conn.toplevel(lower)
        return order.index(a) > order.index(b)

    def active_window(self):
        value = self.conn.cardinals(self.conn.root, "_NET_ACTIVE_WINDOW")
        return value[0] if value else None

    def focus_window(self):
        out = self.run(["xdotool", "getwindowfocus"], check=False).stdout.strip()
        return int(out) if out.isdigit() else None

    # -- closing the way window managers and their users do

    def wm_delete(self, win):
        """Send WM_DELETE_WINDOW to the client itself, as a close button does."""
        self.conn.send_client_message(win, win, "WM_PROTOCOLS",
                                      [self.conn.atom("WM_DELETE_WINDOW"), 0], 0)

    def net_close_window(self, win):
        """Ask the window manager to close win (EWMH _NET_CLOSE_WINDOW); it then
        sends WM_DELETE_WINDOW to the client."""
        self.conn.send_client_message(self.conn.root, win, "_NET_CLOSE_WINDOW", [0, 2],
                                      SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT)

    # -- input through XTEST

    def key(self, *keys, delay_ms=40):
        self.run(["xdotool", "key", "--delay", str(delay_ms)] + list(keys))

    def click(self, x, y, button=1):
        # The server handles the move before the press: both come over one connection.
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def move_pointer(self, x, y, timeout=5.0):
        # xdotool's --sync waits forever when the pointer is already there; poll instead.
        self.run(["xdotool", "mousemove", str(x), str(y)])
        deadline = time.monotonic() + timeout
        while self.pointer() != (x, y):
            if time.monotonic() > deadline:
                raise AssertionError("pointer did not reach %d,%d" % (x, y))
            time.sleep(0.01)

    def cursor_at(self, x, y, expected=None, timeout=2.0):
        """The cursor after a move to (x, y): once it is `expected`, or else once it differs
        from the one before the move (after timeout, whatever it is)."""
        before = self.conn.cursor()
        self.move_pointer(x, y)
        if expected is not None:
            wait_until(lambda: self.conn.cursor() == expected, timeout)
        else:
            wait_until(lambda: self.conn.cursor() != before, timeout)
        return self.conn.cursor()

    def pointer(self):
        out = self.run(["xdotool", "getmouselocation", "--shell"]).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def focus(self, win):
        """Give win the input focus directly, as another client taking it would."""
        self.run(["xdotool", "windowfocus", "--sync", str(win)])

    # -- screen reading

    def window_shot(self, win, save_as=None):
        """The pixels of one window, from import -window ID."""
        return self._import("%#x" % win, save_as)

    def screenshot(self, save_as=None):
        return self._import("root", save_as)

    def _import(self, target, save_as):
        result = subprocess.run(["import", "-window", target, "-depth", "8", "ppm:-"],
                                env=self.env(), capture_output=True, timeout=20)
        if result.returncode != 0:
            raise RuntimeError("import failed: " + result.stderr.decode(errors="replace"))
        img = Image.from_ppm(result.stdout)
        if save_as:
            img.save_png(save_as)
        return img


class WestonServer(XServer):
    """The X server of a Wayland session: weston's headless back end with
    XWayland, its output width x height. XWayland keeps no image of its root
    window, so screenshots are taken of one window at a time."""

    def __init__(self, tracker, width=1024, height=768, start_timeout=20.0):
        self.tracker, self.kind = tracker, "weston"
        self.width, self.height, self.depth, self.dpi = width, height, 24, 96
        runtime = tempfile.mkdtemp(prefix="quillore-weston-")
        os.chmod(runtime, 0o700)
        tracker.add_finalizer(lambda: shutil.rmtree(runtime, ignore_errors=True))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = runtime
        self.proc = tracker.spawn("weston", [
            "weston", "--backend=headless-backend.so", "--xwayland", "--no-config",
            "--idle-time=0", "--width=%d" % width, "--height=%d" % height,
            "--socket=quillore-wl"], env=env)
        deadline = time.monotonic() + start_timeout
        self.display, self.conn = None, None
        while time.monotonic() < deadline and self.conn is None:
            if self.display is None:
                m = re.search(r"xserver listening on display (:\d+)", self.proc.stderr())
                self.display = m.group(1) if m else None
            else:
                # The first client starts XWayland, which takes a moment.
                try:
                    self.conn = XConn(self.display)
                except RuntimeError:
                    pass
            if not self.proc.running():
                break
            time.sleep(0.1)
        if self.conn is None:
            raise RuntimeError("weston gave no X display: " + self.proc.describe())
        tracker.add_finalizer(self.conn.close)

    def screenshot(self, save_as=None):
        raise RuntimeError("XWayland has no root image: take window_shot of a window")


def _read_line(fd, timeout):
    buf, deadline = b"", time.monotonic() + timeout
    while not buf.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            break
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        buf += chunk
    return buf.decode(errors="replace")


# ---------------------------------------------------------------------------
# Map watcher: logs every top-level window mapped, with the titles inside it,
# the moment it is mapped, so a window that shows only briefly is still seen.


class MapWatcher:
    def __init__(self, server, timeout=10.0):
        self.server = server
        self.proc = server.tracker.spawn("mapwatch", [sys.executable, os.path.abspath(__file__),
                                                      "watch"], env=server.env())
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(ev.get("ev") == "ready" for ev in self.events()):
                return
            if not self.proc.running():
                break
            time.sleep(0.02)
        raise RuntimeError("map watcher did not start: " + self.proc.describe())

    def events(self):
        out = []
        for line in self.proc.stdout().splitlines():
            try:
                out.append(json.loads(line))
            except ValueError:
                pass  # a line still being written
        return out

    def mapped_names(self):
        """Every title seen inside a top-level window at the moment it was mapped."""
        return [name for ev in self.events() if ev.get("ev") == "map" for name in ev["names"]]


def _watch_main():
    conn = XConn(os.environ["DISPLAY"])
    _x11.XSelectInput(conn.dpy, conn.root, SUBSTRUCTURE_NOTIFY)
    conn.sync()

    def emit(**fields):
        fields["t"] = round(time.monotonic(), 3)
        sys.stdout.write(json.dumps(fields) + "\n")
        sys.stdout.flush()

    emit(ev="ready")
    fd = _x11.XConnectionNumber(conn.dpy)
    ev = XEvent()
    while True:
        while _x11.XPending(conn.dpy):
            _x11.XNextEvent(conn.dpy, ctypes.byref(ev))
            if ev.type != MAP_NOTIFY or ev.xany.event != conn.root:
                continue
            win = ev.xany.window
            names = [n for n in (conn.name(w) for w in [win] + conn.descendants(win, 3)) if n]
            emit(ev="map", win=win, names=names, geometry=repr(conn.geometry(win)))
        select.select([fd], [], [], 1.0)


# ---------------------------------------------------------------------------
# unittest support


class XTestCase(unittest.TestCase):
    """Base class: a ProcessTracker per test class and one per test, both closed
    in cleanups that run whether the test passed or not."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Screenshots of an earlier run must not pass for this run's.
        shutil.rmtree(os.path.join(OUT_ROOT, cls.__name__), ignore_errors=True)
        cls.class_tracker = ProcessTracker(os.path.join(OUT_ROOT, cls.__name__, "logs"))
        cls.addClassCleanup(cls.class_tracker.close)

    def setUp(self):
        super().setUp()
        self.out_dir = os.path.join(OUT_ROOT, type(self).__name__, self._testMethodName)
        self.tracker = ProcessTracker(os.path.join(self.out_dir, "logs"))
        self.addCleanup(self.tracker.close)

    def shot_path(self, name):
        return os.path.join(self.out_dir, name + ".png")

    def assert_exits(self, proc, timeout=5.0, status=0):
        rc = proc.wait(timeout)
        if rc is None:
            self.fail("%s did not end within %.0f s" % (proc.name, timeout))
        self.assertEqual(rc, status, proc.describe())

    def assert_keeps_running(self, proc, seconds):
        rc = proc.wait(seconds)
        self.assertIsNone(rc, "%s ended unexpectedly: %s" % (proc.name, proc.describe()))


def quillore_bin():
    path = os.environ.get("QUILLORE_BIN")
    if not path or not os.access(path, os.X_OK):
        raise AssertionError("QUILLORE_BIN does not name an executable: %r" % path)
    return path


def dsetup_dir(version):
    """Directory of the test build of the setup library reporting version "M.m"."""
    key = "QUILLORE_DSETUP_" + version.replace(".", "_")
    path = os.environ.get(key)
    if not path or not os.path.isfile(os.path.join(path, "libdsetup.so")):
        raise AssertionError("%s does not name a directory with libdsetup.so: %r" % (key, path))
    return path


def mount_slow_file(test, name, content, seconds=60):
    """A directory (a FUSE mount made for the test) holding one file `name` with `content`,
    whose every read waits `seconds`, as on a failing stick or a network mount."""
    source = tempfile.mkdtemp(prefix="quillore-medium-")
    test.addCleanup(shutil.rmtree, source, ignore_errors=True)
    with open(os.path.join(source, name), "wb") as f:
        f.write(content)
    mount = tempfile.mkdtemp(prefix="quillore-slow-")
    test.tracker.add_finalizer(lambda: os.rmdir(mount))  # once unmounted, below
    slowfs = os.environ.get("QUILLORE_SLOWFS")
    test.assertTrue(slowfs and os.access(slowfs, os.X_OK), "QUILLORE_SLOWFS: %r" % slowfs)
    fs = test.tracker.spawn("slowfs", [slowfs, mount, os.path.join(source, name), str(seconds)])
    # Unmounted before the file system's process is stopped (the tracker goes newest first).
    test.tracker.add_finalizer(
        lambda: subprocess.run(["fusermount3", "-u", "-z", mount], capture_output=True))
    if not wait_until(lambda: os.path.exists(os.path.join(mount, name)), 5):
        test.fail("the slow medium did not mount: %s" % fs.describe())
    return mount


def start_quillore(tracker, server, dsetup=None, cwd=None, argv0=None, args=(), **extra_env):
    """Start the program on server, with args; dsetup "M.m" puts that test build of
    the setup library in front of the one beside the binary."""
    env = server.env(LD_LIBRARY_PATH=dsetup_dir(dsetup) if dsetup else None, **extra_env)
    binary = argv0 or quillore_bin()
    return tracker.spawn("quillore", [binary] + list(args), env=env, cwd=cwd or os.getcwd())


if __name__ == "__main__" and sys.argv[1:] == ["watch"]:
    _watch_main()
