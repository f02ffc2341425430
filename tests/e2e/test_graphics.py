"""The VGA's pixels inside a terminal: artshow --graphics=sixel in Debian's xterm as a VT340 and
--graphics=kitty in kitty, on a private X server, their pictures compared with the raster's (the
same program in its own window), keys typed into the terminal driving it; and a terminal that answers no question (tmux) keeps
text, at once and with nothing of the questions left on its screen."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from tmux_harness import Session, binary, require
from x_harness import Window, XServer, find_window, require_x_tools

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo")
TITLE = "static delirium art viewer version 1.20"
# xterm as a VT340 with sixel graphics, 256 colour registers and room for the whole picture.
XTERM_RESOURCES = ("decTerminalID: vt340", "numColorRegisters: 256",
                   "maxGraphicSize: 2000x2000")
COLS, ROWS = 130, 40  # of xterm's 6x13 cells: 780x520 pixels, the picture at its own size

# Sixel colours are percentages: 0xAA is sent as 67 % and shown as 0xAB. A dot matches the
# raster's when each channel is within this of it; kitty's protocol sends RGB as it is.
SIXEL_TOLERANCE = 3


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout


def mismatches(shot, shot_w, picture, dx, dy, width=720, height=400, stop=None, tolerance=0):
    """Dots of `picture` (width x height RGB) that `shot` (shot_w wide) does not show at
    (dx, dy), counted up to `stop`."""
    bad = 0
    row_bytes = width * 3
    for y in range(height):
        at = ((y + dy) * shot_w + dx) * 3
        got, want = shot[at:at + row_bytes], picture[y * row_bytes:(y + 1) * row_bytes]
        if got == want:
            continue
        bad += sum(1 for i in range(0, row_bytes, 3)
                   if max(abs(got[i + k] - want[i + k]) for k in range(3)) > tolerance)
        if stop is not None and bad > stop:
            break
    return bad


def find_picture(shot, shot_w, shot_h, picture, tolerance):
    """Where in the screenshot the picture is, (dx, dy), or None: the first place where a
    few of its dots, then its first lines, are shown."""
    samples = [(x, y) for y in range(0, 400, 37) for x in range(0, 720, 53)]

    def near(at, want):
        return max(abs(shot[at + k] - picture[want + k]) for k in range(3)) <= tolerance

    for dy in range(0, shot_h - 400 + 1):
        for dx in range(0, shot_w - 720 + 1):
            if all(near(((y + dy) * shot_w + x + dx) * 3, (y * 720 + x) * 3)
                   for x, y in samples) and mismatches(
                       shot, shot_w, picture, dx, dy, height=40, stop=0,
                       tolerance=tolerance) == 0:
                return dx, dy
    return None


def raster_pictures(window, text):
    """The raster's pictures of the screen once it shows `text`: every blink phase seen."""
    window.wait_for(text)
    seen = []
    for _ in range(12):
        picture = rgb(window.snapshot()[1])
        if picture not in seen:
            seen.append(picture)
        time.sleep(0.07)
    return seen


class Terminal:
    """A command in a terminal emulator (`argv`, its window titled `title`) on `xserver`."""

    def __init__(self, xserver, argv, title, command):
        self.env = dict(os.environ, DISPLAY=xserver.display)
        # A terminal emulator that ends at once on a busy server is started a second time; what
        # it said goes with the failure.
        for _ in range(2):
            self.said = tempfile.TemporaryFile()
            self.proc = subprocess.Popen(argv + [*command], env=self.env,
                                         stdout=subprocess.DEVNULL, stderr=self.said)
            self.id = find_window(xserver.display, title, lambda: self.proc.poll() is None,
                                  timeout=40)
            if self.id:
                break
            self.close()
        if not self.id:
            self.said.seek(0)
            raise AssertionError(f"{argv[0]} did not open its window: "
                                 f"{self.said.read().decode(errors='replace')[-500:]}")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.id], env=self.env, check=True)

    def keys(self, *names, pause=0.3):
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=self.env,
                           check=True)
            time.sleep(pause)

    def screenshot(self):
        """(width, height, RGB) of the window, taken from the screen: a terminal that draws
        with OpenGL (kitty) shows nothing to a capture of its window alone."""
        out = subprocess.run(["xdotool", "getwindowgeometry", self.id], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        x, y = (int(v) for v in out.split("Position:")[1].split()[0].split(","))
        w, h = (int(v) for v in out.split("Geometry:")[1].split()[0].split("x"))
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "-depth", "8", "rgb:-"], env=self.env, capture_output=True,
                             check=True).stdout
        return w, h, raw

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)


def xterm_argv(title):
    argv = ["xterm", "-ti", "vt340", "-geometry", f"{COLS}x{ROWS}", "-T", title]
    for resource in XTERM_RESOURCES:
        argv += ["-xrm", "XTerm*" + resource]
    return argv + ["-e"]


def kitty_argv(title):
    # Its own defaults, not a user's configuration; room for the picture at its own size.
    return ["kitty", "--config", "NONE", "-o", "linux_display_server=x11", "-o",
            "remember_window_size=no", "-o", "initial_window_width=1000", "-o",
            "initial_window_height=600", "-T", title]


class ImagesInATerminalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_x_tools()
        cls.x = XServer(1280, 1024).__enter__()
        # The raster's pictures of each step, from the same program in its window.
        artshow = binary("artshow")
        if artshow is None:
            raise unittest.SkipTest("artshow is not built")
        with Window(cls.x, [artshow, "--window"], DEMO, "artshow") as w:
            cls.main = raster_pictures(w, TITLE)
            w.keys("F1")
            cls.help = raster_pictures(w, "Change Resolution")
            w.keys("Escape")
            w.wait_for(TITLE)
            w.keys("Return")
            cls.listing = raster_pictures(w, "NEONCITY")
            line = next(r for r in w.rows(w.snapshot()[0]) if "NEONCITY" in r)
            cls.number = line[line.index("NEONCITY") - 1]
            w.keys("ctrl+c")

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__(None, None, None)

    def shows(self, term, pictures, what, tolerance, timeout=20):
        """Waits until the terminal shows one of `pictures`, pixel for pixel (each channel
        within `tolerance`) at the picture's place, and returns that place."""
        end = time.monotonic() + timeout
        best = None
        while time.monotonic() < end:
            w, h, shot = term.screenshot()
            for picture in pictures:
                at = find_picture(shot, w, h, picture, tolerance)
                if at is not None:
                    bad = mismatches(shot, w, picture, *at, tolerance=tolerance)
                    if bad == 0:
                        return at
                    best = bad if best is None else min(best, bad)
            time.sleep(0.2)
        raise AssertionError(f"the terminal never showed the raster's picture of {what} "
                             f"(fewest dots apart: {best})")

    def drive(self, argv, graphics, tolerance):
        artshow = require(self, "artshow")
        term = Terminal(self.x, argv, "sd-images",
                        ["sh", "-c", f"cd {DEMO} && exec {artshow} --graphics={graphics}"])
        self.addCleanup(term.close)
        at = self.shows(term, self.main, "the main screen", tolerance)
        term.keys("F1")
        self.shows(term, self.help, "the help", tolerance)
        term.keys("Escape")
        self.shows(term, self.main, "the main screen after Esc", tolerance)
        term.keys("Return")
        self.shows(term, self.listing, "the ANSi list", tolerance)
        term.keys(self.number)
        # Playback draws over the list: the picture moves away from it.
        end = time.monotonic() + 10
        while time.monotonic() < end:
            width, _, shot = term.screenshot()
            if mismatches(shot, width, self.listing[0], *at, tolerance=tolerance,
                          stop=1000) > 1000:
                break
            time.sleep(0.1)
        else:
            raise AssertionError("playback drew nothing in the terminal")
        term.keys("ctrl+c")
        term.proc.wait(timeout=10)
        return at

    def test_xterm_as_a_vt340_shows_the_rasters_picture_in_sixel(self):
        if shutil.which("xterm") is None:
            self.skipTest("xterm is not installed")
        at = self.drive(xterm_argv("sd-images"), "sixel", SIXEL_TOLERANCE)
        # Centred in the 780x507 pixels above the last row, inside xterm's border (as wide
        # at the left as at the top).
        self.assertEqual(at[0] - (780 - 720) // 2, at[1] - (507 - 400) // 2)

    def test_kitty_shows_the_rasters_picture_exactly(self):
        if shutil.which("kitty") is None:
            self.skipTest("kitty is not installed")
        self.drive(kitty_argv("sd-images"), "kitty", 0)


class SilentTerminalTest(unittest.TestCase):
    def test_a_terminal_that_answers_nothing_keeps_text_at_once_with_nothing_left(self):
        artshow = require(self, "artshow")
        # tmux: inside it nothing is asked; TERM=xterm in a plain pty under it, with TMUX
        # unset, asks and hears nothing (tmux answers only what it knows).
        for env in ({}, {"TMUX": "", "TERM": "xterm"}):
            with Session(["env", *(f"{k}={v}" for k, v in env.items()), artshow,
                          "--graphics=auto"], cols=80, rows=50, cwd=DEMO) as s:
                # Drawn as text: the screen holds the title as characters.
                s.wait_for(TITLE)
                s.keys("C-c")
                s.wait_exit()
                text = "\n".join(s.capture())
                self.assertIn(TITLE, text)
                for stray in ("Gi=31", "AAAA", "[c", "14t", "?u"):
                    self.assertNotIn(stray, text, env)


if __name__ == "__main__":
    unittest.main()
