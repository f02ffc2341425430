"""The VGA's pixels inside a terminal: artshow --graphics=sixel in Debian's xterm as a VT340 on a
private X server, its picture compared with the raster's (the same program in its own window),
keys typed into the xterm driving it; and a terminal that answers no question (tmux) keeps
text, at once and with nothing of the questions left on its screen."""

import os
import shutil
import subprocess
import time
import unittest

from tmux_harness import Session, require
from x_harness import Window, XServer, find_window, missing_tools

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo")
TITLE = "static delirium art viewer version 1.20"
# xterm as a VT340 with sixel graphics, 256 colour registers and room for the whole picture.
XTERM_RESOURCES = ("decTerminalID: vt340", "numColorRegisters: 256",
                   "maxGraphicSize: 2000x2000")
COLS, ROWS = 130, 40  # of xterm's 6x13 cells: 780x520 pixels, the picture at its own size

# Sixel colours are percentages: 0xAA is sent as 67 % and shown as 0xAB. A dot matches the
# raster's when each channel is within this of it.
TOLERANCE = 3


def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout


def mismatches(shot, shot_w, picture, dx, dy, width=720, height=400, stop=None):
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
                   if max(abs(got[i + k] - want[i + k]) for k in range(3)) > TOLERANCE)
        if stop is not None and bad > stop:
            break
    return bad


def find_picture(shot, shot_w, shot_h, picture):
    """Where in the screenshot the picture is, (dx, dy), or None."""
    for dy in range(0, shot_h - 400 + 1):
        for dx in range(0, shot_w - 720 + 1):
            if mismatches(shot, shot_w, picture, dx, dy, height=40, stop=0) == 0:
                return dx, dy
    return None


class Xterm:
    """A command in Debian's xterm as a VT340, on `xserver`."""

    def __init__(self, xserver, command, title):
        self.env = dict(os.environ, DISPLAY=xserver.display)
        argv = ["xterm", "-ti", "vt340", "-geometry", f"{COLS}x{ROWS}", "-T", title]
        for resource in XTERM_RESOURCES:
            argv += ["-xrm", "XTerm*" + resource]
        self.proc = subprocess.Popen(argv + ["-e", *command], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.id = find_window(xserver.display, title, lambda: self.proc.poll() is None)
        if not self.id:
            raise AssertionError("xterm did not open its window")
        subprocess.run(["xdotool", "windowfocus", "--sync", self.id], env=self.env, check=True)

    def keys(self, *names, pause=0.3):
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=self.env,
                           check=True)
            time.sleep(pause)

    def screenshot(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", self.id], env=self.env,
                             capture_output=True, text=True, check=True).stdout
        w, h = (int(v) for v in out.split("Geometry:")[1].split()[0].split("x"))
        raw = subprocess.run(["import", "-window", self.id, "-depth", "8", "rgb:-"],
                             env=self.env, capture_output=True, check=True).stdout
        return w, h, raw

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)


class SixelInXtermTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = missing_tools() + [t for t in ("xterm",) if shutil.which(t) is None]
        if missing:
            if os.environ.get("CI"):
                raise AssertionError(f"missing {missing}: run scripts/install-deps.sh")
            raise unittest.SkipTest(f"{', '.join(missing)} not installed")
        cls.x = XServer(1280, 1024).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__(None, None, None)

    def raster_pictures(self, window, text):
        """The raster's pictures of the screen once it shows `text`: every blink phase seen."""
        window.wait_for(text)
        seen = []
        for _ in range(12):
            picture = rgb(window.snapshot()[1])
            if picture not in seen:
                seen.append(picture)
            time.sleep(0.07)
        return seen

    def shows(self, xterm, pictures, what, timeout=20):
        """Waits until the xterm shows one of `pictures`, pixel for pixel at the picture's
        place, and returns that place."""
        end = time.monotonic() + timeout
        best = None
        while time.monotonic() < end:
            w, h, shot = xterm.screenshot()
            for picture in pictures:
                at = find_picture(shot, w, h, picture)
                if at is not None:
                    bad = mismatches(shot, w, picture, *at)
                    if bad == 0:
                        return at
                    best = bad if best is None else min(best, bad)
            time.sleep(0.2)
        raise AssertionError(f"the xterm never showed the raster's picture of {what} "
                             f"(fewest dots apart: {best})")

    def test_the_xterm_shows_the_rasters_picture_and_keys_drive_the_viewer(self):
        artshow = require(self, "artshow")
        # The raster's pictures of each step, from the same program in its window.
        with Window(self.x, [artshow, "--window"], DEMO, "artshow") as w:
            main = self.raster_pictures(w, TITLE)
            w.keys("Return")
            listing = self.raster_pictures(w, "NEONCITY")
            rows = w.snapshot()[0]
            line = next(r for r in w.rows(rows) if "NEONCITY" in r)
            number = line[line.index("NEONCITY") - 1]
            w.keys("ctrl+c")
        xterm = Xterm(self.x, ["sh", "-c", f"cd {DEMO} && exec {artshow} --graphics=sixel"],
                      "sd-sixel")
        self.addCleanup(xterm.close)
        at = self.shows(xterm, main, "the main screen")
        # Centred in the 780x507 pixels above the last row, inside xterm's border (as wide
        # at the left as at the top).
        self.assertEqual(at[0] - (780 - 720) // 2, at[1] - (507 - 400) // 2)
        xterm.keys("Return")
        self.shows(xterm, listing, "the ANSi list")
        xterm.keys(number)
        # Playback draws over the list: the picture moves away from it.
        end = time.monotonic() + 10
        while time.monotonic() < end:
            width, _, shot = xterm.screenshot()
            if mismatches(shot, width, listing[0], *at, stop=1000) > 1000:
                break
            time.sleep(0.1)
        else:
            raise AssertionError("playback drew nothing in the xterm")
        xterm.keys("ctrl+c")
        xterm.proc.wait(timeout=10)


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
