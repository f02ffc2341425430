"""The programs in a window of their own, on a private virtual X server: what the window shows
is the raster's picture of the machine's screen, keys typed into it drive the programs, and the
speaker is heard as its tones."""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from tmux_harness import Session, require
from x_harness import (SUPPRESSIONS, Window, XServer, close_window, find_window, flood_keys,
                       require_x_tools)

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo")
RATE = 44100  # the window's audio: signed 16-bit mono


def tones(samples):
    """The runs of sound in a recording: (start s, length s, frequency Hz)."""
    found = []
    i, n = 0, len(samples)
    while i < n:
        if samples[i] == 0:
            i += 1
            continue
        start = i
        while i < n and samples[i] != 0:
            i += 1
        run = samples[start:i]
        rising = sum(1 for a, b in zip(run, run[1:]) if a < 0 < b)
        length = len(run) / RATE
        found.append((start / RATE, length, rising / length))
    return found


def heard_in(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    return tones(struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2]))


def wait_until(condition, what, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError(f"no {what} within {timeout} s")


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_x_tools()
        cls.x = XServer(2048, 1536).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__(None, None, None)

    def artshow(self, *args, env=None):
        return Window(self.x, [require(self, "artshow"), "--window", *args], DEMO, "artshow",
                      env)

    def test_the_window_shows_the_rasters_picture(self):
        with self.artshow() as w:
            rows = w.wait_for("static delirium art viewer version 1.20")
            self.assertIn("EXiT", rows[1])
            # The start size: the largest whole multiple of 720x400 that fits the screen.
            (width, height, shot), doubled = w.phase_pair(scale=2)
            self.assertEqual((width, height), (1440, 800))
            self.assertTrue(shot == doubled, "the window differs from the raster's picture")
            # A window that fits no larger multiple shows the picture once, centred, black
            # around it.
            w.xdotool("windowsize", "--sync", w.id, "1000", "700")

            def inner(shot):
                return b"".join(shot[(y * 1000 + 140) * 3:(y * 1000 + 860) * 3]
                                for y in range(150, 550))

            (width, height, shot), picture = w.phase_pair(
                shows=lambda shot, picture: len(shot) == 1000 * 700 * 3 and inner(shot) == picture)
            self.assertEqual((width, height), (1000, 700))
            self.assertTrue(inner(shot) == picture, "the picture differs")
            rest = bytearray(shot)
            for y in range(150, 550):
                rest[(y * 1000 + 140) * 3:(y * 1000 + 860) * 3] = bytes(720 * 3)
            self.assertEqual(rest.strip(b"\0"), b"", "not black around the picture")

    def test_the_last_screen_stays_on_the_terminal_it_was_started_from(self):
        env = {"DISPLAY": self.x.display, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy",
               "LSAN_OPTIONS": "suppressions=" + SUPPRESSIONS}
        with Session([require(self, "artshow"), "--window"], cols=80, rows=50, cwd=DEMO,
                     env=env) as s:
            window = find_window(self.x.display, "artshow")
            self.assertIsNotNone(window)
            xdotool = ["xdotool", "windowfocus", "--sync", window, "key", "ctrl+c"]
            time.sleep(1)  # the main screen drawn
            subprocess.run(xdotool, env=dict(os.environ, DISPLAY=self.x.display), check=True)
            self.assertEqual(s.wait_exit(), 255)
            s.wait_for("static delirium art viewer version 1.20")

    def test_a_lost_display_ends_as_any_error_with_the_last_screen(self):
        with XServer() as x:
            env = {"DISPLAY": x.display, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy",
                   "LSAN_OPTIONS": "suppressions=" + SUPPRESSIONS}
            with Session([require(self, "artshow"), "--window"], cols=80, rows=50, cwd=DEMO,
                         env=env) as s:
                self.assertIsNotNone(find_window(x.display, "artshow"))
                time.sleep(1)  # the main screen drawn
                x.proc.kill()
                x.proc.wait()
                self.assertEqual(s.wait_exit(), 1)
                s.wait_for("static delirium art viewer version 1.20")
                screen = s.wait_for("artshow: lost the connection to the display")
                self.assertNotIn("XIO", "\n".join(screen))

    def test_the_picture_follows_the_window_after_full_screen_and_back(self):
        # No window manager here: the window keeps its size, whatever SDL takes it for.
        with self.artshow() as w:
            w.wait_for("static delirium art viewer version 1.20")
            for toggle in ("to full screen", "and back"):
                w.keys("alt+Return", pause=0.5)
                (width, height, shot), doubled = w.phase_pair(scale=2)
                self.assertEqual((width, height), (1440, 800), toggle)
                self.assertTrue(shot == doubled, f"{toggle}: the picture is not the window's")

    def test_the_4_3_picture_fills_its_window(self):
        with self.artshow("--aspect=4:3") as w:
            w.wait_for("static delirium art viewer version 1.20")
            row = 1440 * 3

            def ends(shot, doubled):
                return shot[:row] == doubled[:row] and shot[-row:] == doubled[-row:]

            (width, height, shot), doubled = w.phase_pair(scale=2, shows=ends)
            # 720x400 at 4:3 is 720x540; twice that fits the screen.
            self.assertEqual((width, height), (1440, 1080))
            # Whole rows of the picture, twice as wide; the first and last as they are.
            self.assertTrue(shot[:row] == doubled[:row])
            self.assertTrue(shot[-row:] == doubled[-row:])

    def test_keys_drive_the_menu_the_list_and_playback_and_the_speaker_is_heard(self):
        work = tempfile.mkdtemp(prefix="sd-audio-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        audio = os.path.join(work, "speaker.raw")
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio}
        with self.artshow(env=env) as w:
            w.wait_for("static delirium art viewer version 1.20")
            w.keys("F1")
            w.wait_for("Change Resolution")
            w.keys("Escape")
            w.wait_for("static delirium art viewer version 1.20")
            w.keys("Return")  # the ANSi list
            rows = w.wait_for("NEONCITY")
            w.keys("Up")  # already at the top: the viewer's beep
            line = next(r for r in rows if "NEONCITY" in r)
            number = line[line.index("NEONCITY") - 1]
            w.keys(number)  # plays it, then the closing tone
            wait_until(lambda: len(heard_in(audio)) >= 2, "the closing tone")
            w.keys("space")
            w.wait_for("static delirium art viewer version 1.20")
            w.keys("ctrl+c")
            self.assertEqual(w.wait_exit(), 255)
        heard = heard_in(audio)
        tick = 0.054925
        self.assertEqual(len(heard), 2, heard)
        for (start, length, hz), want_hz in zip(heard, (1500, 3000)):
            self.assertAlmostEqual(hz, want_hz, delta=want_hz * 0.02, msg=heard)
            self.assertAlmostEqual(length, tick, delta=0.002, msg=heard)

    def test_reqgens_title_shows_its_intermediate_greys(self):
        with Window(self.x, [require(self, "reqgen"), "--window"], tempfile.gettempdir(),
                    "reqgen") as w:
            # The title's letters come in through dark grey and light grey to white; each
            # step lasts a few frames, which the window shows.
            steps = {b"\x55\x55\x55", b"\xaa\xaa\xaa", b"\xff\xff\xff"}
            seen = set()
            end = time.monotonic() + 20
            while time.monotonic() < end and seen != steps:
                _, _, shot = w.screenshot()
                seen |= steps & {shot[i:i + 3] for i in range(0, len(shot), 3)}
            self.assertEqual(seen, steps)
            w.keys("ctrl+c")
            self.assertEqual(w.wait_exit(), 255)

    def test_closing_the_window_is_ctrl_break(self):
        with self.artshow() as w:
            w.wait_for("static delirium art viewer version 1.20")
            close_window(self.x.display, w.id)
            self.assertEqual(w.wait_exit(), 255)

    def test_a_close_or_ctrl_c_behind_ten_thousand_typed_ahead_keys_acts_at_once(self):
        # Keys beyond the keyboard buffer's room are dropped; what ends the program never waits
        # behind them (it did for over a minute).
        for end in ("close", "ctrl+c"):
            with self.subTest(end=end), self.artshow() as w:
                w.wait_for("static delirium art viewer version 1.20")
                flood_keys(self.x.display, "x", 10_000)
                if end == "close":
                    close_window(self.x.display, w.id)
                else:
                    w.keys("ctrl+c")
                self.assertEqual(w.wait_exit(timeout=20), 255)

    def test_no_sound_card_is_silence_without_a_word(self):
        # ALSA made to look for a card that is not there, as on a machine without one.
        env = {"SDL_AUDIODRIVER": "alsa", "ALSA_CARD": "sd-no-such-card",
               "LSAN_OPTIONS": f"suppressions={SUPPRESSIONS}:print_suppressions=0"}
        bell = os.path.join(HERE, "fixtures", "bell.ans")
        with Window(self.x, [require(self, "ansiscreen"), "--show", "--window", bell], HERE,
                    "ansiscreen", env) as w:
            w.wait_for("dingdong")  # the bell, before it, has opened the sound
            w.keys("q")
            self.assertEqual(w.wait_exit(), 0)
            self.assertEqual(w.proc.stderr.read().decode(errors="replace"), "")

    def test_typed_letters_reach_a_form_as_code_page_437(self):
        work = tempfile.mkdtemp(prefix="sd-reqgen-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        with Window(self.x, [require(self, "reqgen"), "--window"], work, "reqgen") as w:
            w.wait_for("StATiC", timeout=20)
            # The title drops keys; a blank leaves the intro and does nothing in the menu.
            def at_menu():
                w.keys("space")
                return "Request an ANSI" in "".join(w.rows(w.snapshot()[0]))
            wait_until(at_menu, "the menu")
            w.keys("Return", "a", "b", "Return", pause=0.5)
            w.wait_for("Handle")
            w.xdotool("type", "--delay", "150", "Zoë çà")
            rows = w.wait_for("Zoë çà")
            self.assertIn("Handle", rows[3])
            self.assertIn("Zoë çà", rows[3])  # 89h, 87h and 85h in the cells

    def test_a_signal_ends_the_program_as_on_the_terminal(self):
        with self.artshow() as w:
            w.wait_for("static delirium art viewer version 1.20")
            w.proc.terminate()
            self.assertEqual(w.wait_exit(), 143)

    def test_a_file_size_limit_is_no_death_by_signal(self):
        with self.artshow() as w:
            w.wait_for("static delirium art viewer version 1.20")
            w.proc.send_signal(signal.SIGXFSZ)
            time.sleep(0.3)
            self.assertIsNone(w.proc.poll(), "SIGXFSZ ended the program")
            w.keys("ctrl+c")
            self.assertEqual(w.wait_exit(), 255)

    def assert_picture_shown(self, w, size, what):
        """The window shows the machine's graphics frame of `size` twice over, centred in its
        1440x800, black around it, as the raster draws it."""
        pw, ph = size
        x0, y0 = (1440 - 2 * pw) // 2, (800 - 2 * ph) // 2

        def inner(shot):
            return b"".join(shot[((y0 + y) * 1440 + x0) * 3:((y0 + y) * 1440 + x0 + 2 * pw) * 3]
                            for y in range(2 * ph))

        def shown(shot, picture):
            return len(shot) == 1440 * 800 * 3 and inner(shot) == picture

        wait_until(lambda: len(w.png_rgb(w.snapshot()[1])) == pw * ph * 3,
                   f"{what} in its graphics mode")
        (width, height, shot), picture = w.phase_pair(scale=2, shows=shown)
        self.assertEqual((width, height), (1440, 800))
        self.assertTrue(inner(shot) == picture, f"{what}: the window is not the raster's")
        rest = bytearray(shot)
        for y in range(2 * ph):
            at = ((y0 + y) * 1440 + x0) * 3
            rest[at:at + 2 * pw * 3] = bytes(2 * pw * 3)
        self.assertEqual(rest.strip(b"\0"), b"", f"{what}: not black around it")

    def test_pictures_show_the_vga_and_rip_files_as_the_raster_draws_them(self):
        # Square pixels: the picture at a whole-number scale, compared dot for dot.
        with self.artshow("--pictures", "--aspect=square") as w:
            w.wait_for("static delirium art viewer version 1.20")
            for steps, name, size in ((2, "SD-SUNST", (640, 400)), (1, "SD-NIGHT", (640, 350))):
                w.keys(*["Right"] * steps, "Return")
                list_rows = w.wait_for(name)
                line = next(r for r in list_rows if name in r)
                w.keys(line[line.index(name) - 1])
                self.assert_picture_shown(w, size, name)
                w.keys("x")  # back to the list, as it was
                self.assertEqual(w.wait_for(name)[20:40], list_rows[20:40])
                w.keys("Escape")
            w.keys("ctrl+c")
            self.assertEqual(w.wait_exit(), 255)

    def test_ansiscreen_shows_a_scene_in_its_window(self):
        argv = [require(self, "ansiscreen"), "--show", "--window", "--aspect=square",
                os.path.join(DEMO, "SD-NIGHT.RIP")]
        with Window(self.x, argv, DEMO, "ansiscreen") as w:
            self.assert_picture_shown(w, (640, 350), "SD-NIGHT.RIP")
            w.keys("x")
            self.assertEqual(w.wait_exit(), 0)


class NoDisplayTest(unittest.TestCase):
    def test_without_terminal_or_display_a_clear_message_and_2(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        artshow = require(self, "artshow")
        cases = [
            (["--window"], env, "cannot open a window"),
            ([], env, "no display to open a window on"),
            ([], dict(env, DISPLAY=":9999"), "start it with --window"),
            (["--aspect=4:3"], env, "--aspect goes with --window"),
        ]
        for args, case_env, message in cases:
            with self.subTest(args=args, display=case_env.get("DISPLAY")):
                done = subprocess.run([artshow, *args], env=case_env, cwd=DEMO,
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                      timeout=30)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)


    def test_pictures_need_pixels(self):
        done = subprocess.run([require(self, "artshow"), "--pictures", DEMO], capture_output=True,
                              text=True, timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--window", done.stderr)

if __name__ == "__main__":
    unittest.main()
