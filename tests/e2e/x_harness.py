"""The programs in their window, on a private virtual X server (Xvfb), driven with xdotool.

A program started here writes, on SIGUSR1, the screen as the raster draws it (PREFIX.png) and
the displayed page's cells (PREFIX.cells): `snapshot()` returns both, `screenshot()` what the
window shows, as raw RGB from ImageMagick.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

TOOLS = ("Xvfb", "xdotool", "import", "convert")
# For the sanitizer build: leaks of the system's window and sound libraries are not ours.
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan-suppressions.txt")


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


def require_x_tools():
    """Skips a test class whose tools are missing; under CI, where they are installed, fails."""
    missing = missing_tools()
    if missing:
        if os.environ.get("CI"):
            raise AssertionError(f"missing {missing}: run scripts/install-deps.sh")
        raise unittest.SkipTest(f"{', '.join(missing)} not installed")


class XServer:
    """Xvfb on a display number of its own choosing."""

    def __init__(self, width=1024, height=768):
        self.size = (width, height)
        self.proc = None
        self.display = None

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def find_window(display, title, alive=lambda: True, timeout=20):
    """The id of the visible window named `title`, waiting for it while `alive()`."""
    env = dict(os.environ, DISPLAY=display)
    end = time.monotonic() + timeout
    while time.monotonic() < end and alive():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=env, capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.1)
    return None


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 17)]


def close_window(display, window):
    """What a window manager does when the close button is pressed: WM_DELETE_WINDOW."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f"cannot open display {display}")
    event = _ClientMessage(type=33, send_event=1, display=dpy, window=int(window), format=32)
    event.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


def flood_keys(display, key, count):
    """`count` presses of `key` (an X key name) sent at once through XTEST, faster than a
    person types: a key held down, or a paste."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f"cannot open display {display}")
    code = x.XKeysymToKeycode(dpy, x.XStringToKeysym(key.encode()))
    for _ in range(count):
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


class Window:
    """One program in its window; a context manager that ends it."""

    def __init__(self, xserver, argv, cwd, title, extra_env=None):
        self.xserver = xserver
        self.work = tempfile.mkdtemp(prefix="sd-window-")
        self.prefix = os.path.join(self.work, "snap")
        env = dict(os.environ)
        env.update({"DISPLAY": xserver.display, "SDL_VIDEODRIVER": "x11",
                    "SD_WINDOW_SNAPSHOT": self.prefix, "SDL_AUDIODRIVER": "dummy",
                    "LSAN_OPTIONS": "suppressions=" + SUPPRESSIONS})
        env.update(extra_env or {})
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.id = self._find(title)
        self.xdotool("windowfocus", "--sync", self.id)

    def _find(self, title):
        found = find_window(self.xserver.display, title, lambda: self.proc.poll() is None)
        if found:
            return found
        if self.proc.poll() is not None:
            raise AssertionError(f"the program ended ({self.proc.returncode}): "
                                 + self.proc.stderr.read().decode(errors="replace"))
        raise AssertionError(f"no window named {title}")

    def _env(self):
        return dict(os.environ, DISPLAY=self.xserver.display)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self._env(), check=True, capture_output=True)

    def keys(self, *names, pause=0.15):
        """X key names (F1, Escape, Return, ctrl+c), typed one at a time through XTEST."""
        for name in names:
            self.xdotool("key", "--clearmodifiers", name)
            time.sleep(pause)

    def snapshot(self, timeout=10):
        """(cells, png path) of the screen now, as the machine has it."""
        for ext in (".png", ".cells"):
            if os.path.exists(self.prefix + ext):
                os.remove(self.prefix + ext)
        self.proc.send_signal(signal.SIGUSR1)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(self.prefix + ".png") and os.path.exists(self.prefix + ".cells"):
                with open(self.prefix + ".cells", "rb") as f:
                    return f.read(), self.prefix + ".png"
            time.sleep(0.02)
        raise AssertionError("no snapshot")

    def rows(self, cells, cols=80):
        text = bytes(cells[0::2]).decode("cp437")
        return [text[i:i + cols] for i in range(0, len(text), cols)]

    def wait_for(self, text, row=None, timeout=15):
        end = time.monotonic() + timeout
        rows = []
        while time.monotonic() < end:
            cells, _ = self.snapshot()
            rows = self.rows(cells)
            if any(text in r for i, r in enumerate(rows) if row is None or i == row):
                return rows
            time.sleep(0.1)
        raise AssertionError(f"{text!r} not on the screen:\n" + "\n".join(rows))

    def geometry(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", self.id], env=self._env(),
                             capture_output=True, text=True, check=True).stdout
        w, h = out.split("Geometry:")[1].split()[0].split("x")
        return int(w), int(h)

    def screenshot(self):
        """(width, height, RGB bytes) of what the window shows."""
        w, h = self.geometry()
        raw = subprocess.run(["import", "-window", self.id, "-depth", "8", "rgb:-"],
                             env=self._env(), capture_output=True, check=True).stdout
        return w, h, raw

    def png_rgb(self, path, scale=None):
        """A PNG as raw RGB, scaled by a whole number (repeating dots) when asked."""
        args = ["convert", path]
        if scale:
            args += ["-filter", "point", "-resize", f"{scale * 100}%"]
        return subprocess.run(args + ["-depth", "8", "rgb:-"], capture_output=True,
                              check=True).stdout

    def phase_pair(self, scale=None, shows=None, tries=20):
        """A screenshot and the raster's picture of the blink phase it shows.

        The cursor turns every few frames, faster than a snapshot, a screenshot and another
        snapshot are taken, so no pair is sure to stand still. The pictures of every phase
        the snapshots around the screenshots showed are kept instead (there are at most four),
        and the first screenshot that shows one of them (shows(RGB bytes, picture), by default
        equality) is returned with it. Without a match, the last screenshot and picture are
        returned, for the caller's assertion to report."""
        seen = []

        def keep(path):
            picture = self.png_rgb(path, scale)
            if picture not in seen:
                seen.append(picture)

        for _ in range(tries):
            keep(self.snapshot()[1])
            shot = self.screenshot()
            keep(self.snapshot()[1])
            for picture in seen:
                if shows(shot[2], picture) if shows else shot[2] == picture:
                    return shot, picture
        return shot, seen[-1]

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end") from None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.work, ignore_errors=True)
