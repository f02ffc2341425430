"""The terminal backend as a person meets it: ansiscreen --show on a known screen."""

import os
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from tmux_harness import PROMPT_MARKER, Session, fixture, narrow, require

# colours.ans: bright yellow on blue "Hello " + full block, light shade, smiling face (01h);
# then "red" in red, "blink" blinking green on red; a double frame top on the second row.
HELLO_ROW = "Hello █░☺ redblink"


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.ansiscreen = require(self, "ansiscreen")

    def show(self, name="colours.ans", **kw):
        return Session([self.ansiscreen, "--show", fixture(name)], **kw)

    def assertRestored(self, s):
        before, after = s.stty_before_after()
        self.assertEqual(before, after, "terminal settings not restored")
        # Autowrap and the cursor are back on, and no alternate screen was used.
        self.assertEqual(s.pane("#{wrap_flag} #{cursor_flag} #{alternate_on}"), "1 1 0")

    def test_glyphs_and_true_colours(self):
        with self.show() as s:
            rows = s.wait_for("Hello", row=1)
            self.assertEqual(rows[0].rstrip(), HELLO_ROW)
            self.assertEqual(rows[1].rstrip(), "╔══╗")
            coloured = s.capture(colours=True)[0]
            self.assertIn("\x1b[38;2;255;255;85m", coloured)  # bright yellow
            self.assertIn("\x1b[48;2;0;0;170m", coloured)  # blue
            self.assertIn("\x1b[5m", coloured)  # blink
            # The host cursor stands at the machine's: row 3, column 1.
            self.assertEqual(s.cursor(), (3, 1))
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)
            # The last frame stays; the prompt comes where the machine's cursor was.
            rows = s.wait_for(PROMPT_MARKER)
            self.assertEqual(rows[0].rstrip(), HELLO_ROW)
            self.assertTrue(rows[2].startswith(PROMPT_MARKER), rows[2])
            self.assertRestored(s)

    def test_sixteen_colours_without_truecolor(self):
        with self.show(truecolor=False) as s:
            s.wait_for("Hello", row=1)
            coloured = s.capture(colours=True)[0]
            self.assertNotIn("38;2;", coloured)
            self.assertIn("93", coloured)  # bright yellow, of the 16
            self.assertIn("44", coloured)  # blue background
            s.keys("Enter")
            self.assertEqual(s.wait_exit(), 0)

    def test_forty_columns_keep_their_proportions(self):
        with Session([self.ansiscreen, "--show", "--mode", "40x25", fixture("colours.ans")]) as s:
            rows = s.wait_for("H e l l o", row=1)
            # Lines that leave a cell to the right continue into its second column.
            self.assertEqual(rows[1].rstrip(), "╔═════╗")
            self.assertEqual(narrow(rows[0]).rstrip(), HELLO_ROW)
            self.assertEqual(narrow(" ████ ──"), "▐█▌─")
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)

    def test_speaker_rings_the_bell(self):
        with self.show("bell.ans") as s:
            s.wait_for("dingdong", row=1)
            self.assertEqual(s.pane("#{window_bell_flag}"), "1")
        with self.show() as s:
            s.wait_for("Hello", row=1)
            self.assertEqual(s.pane("#{window_bell_flag}"), "0")

    def test_too_small_then_back(self):
        with self.show() as s:
            s.wait_for("Hello", row=1)
            s.resize(70, 20)
            rows = s.wait_for("80 columns by 25 rows")
            self.assertFalse(any("Hello" in r for r in rows))
            s.resize(80, 25)
            rows = s.wait_for("Hello", row=1)
            self.assertEqual(rows[0].rstrip(), HELLO_ROW)
            self.assertFalse(any("columns by" in r for r in rows))
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)
            self.assertRestored(s)

    def test_ctrl_c_ends_through_the_break_path(self):
        with self.show() as s:
            s.wait_for("Hello", row=1)
            s.keys("C-c")
            self.assertEqual(s.wait_exit(), 255)
            s.wait_for("^C")
            self.assertRestored(s)

    def test_signals_restore_the_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name), self.show() as s:
                s.wait_for("Hello", row=1)
                s.signal(sig)
                self.assertEqual(s.wait_exit(), 128 + sig)
                self.assertRestored(s)

    def test_fifo_nobody_writes_waits_for_its_writer_and_the_first_signal_ends_it(self):
        # Waiting for a writer is a wait like any other: the terminal and the signals stay live.
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "never.ans")
            os.mkfifo(fifo)
            with Session([self.ansiscreen, "--show", fifo]) as s:
                s.program_pid()
                time.sleep(0.3)
                self.assertFalse(s.exited())
                s.signal(signal.SIGTERM)
                self.assertEqual(s.wait_exit(), 128 + signal.SIGTERM)
                self.assertRestored(s)

    def test_endless_device_is_left_by_a_key_ctrl_c_or_the_first_signal(self):
        # /dev/zero is one endless run of NULs: nothing to draw, and never a line end.
        ways = (("key", lambda s: s.keys("q"), 0),
                ("ctrl-c", lambda s: s.keys("C-c"), 255),
                ("sigint", lambda s: s.signal(signal.SIGINT), 128 + signal.SIGINT))
        for name, leave, code in ways:
            with self.subTest(way=name), Session([self.ansiscreen, "--show", "/dev/zero"]) as s:
                s.program_pid()
                time.sleep(0.3)
                self.assertFalse(s.exited())
                leave(s)
                self.assertEqual(s.wait_exit(), code)
                self.assertRestored(s)

    def test_crash_restores_the_terminal(self):
        with self.show() as s:
            s.wait_for("Hello", row=1)
            s.signal(signal.SIGSEGV)
            self.assertEqual(s.wait_exit(), 128 + signal.SIGSEGV)
            self.assertRestored(s)

    def test_run_time_error_is_reported_after_the_restore(self):
        with Session([self.ansiscreen, "--show", "no-such-file.ans"]) as s:
            self.assertEqual(s.wait_exit(), 1)
            s.wait_for("ansiscreen: cannot read no-such-file.ans")
            self.assertRestored(s)

    def test_key_typed_while_busy_is_not_lost(self):
        # The program reads its file from a pipe; a key comes while it is still reading, long
        # before it waits for one.
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "slow.ans")
            os.mkfifo(fifo)
            with Session([self.ansiscreen, "--show", fifo]) as s:
                opened = threading.Event()

                def feed():
                    with open(fifo, "wb") as f:  # opens once the program reads
                        opened.set()
                        f.write(b"first part\r\n")
                        f.flush()
                        time.sleep(0.5)
                        f.write(b"\x1b[1;32mthe end\r\n")

                writer = threading.Thread(target=feed)
                writer.start()
                self.assertTrue(opened.wait(10))
                time.sleep(0.2)
                s.keys("x")
                writer.join()
                self.assertEqual(s.wait_exit(), 0)
                rows = s.wait_for("the end")
                self.assertIn("first part", rows[0])
                self.assertRestored(s)

    def test_not_a_terminal(self):
        r = subprocess.run([self.ansiscreen, "--show", fixture("colours.ans")],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"terminal", r.stderr)


class ProgramEntryTest(unittest.TestCase):
    """What RunOnTerminal does for both programs before any screen."""

    def test_help_version_and_arguments(self):
        for name in ("artshow", "reqgen"):
            with self.subTest(program=name):
                path = require(self, name)
                r = subprocess.run([path, "--version"], capture_output=True, timeout=10,
                                   stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.startswith(name.encode()), r.stdout)
                r = subprocess.run([path, "--help"], capture_output=True, timeout=10,
                                   stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 0)
                self.assertIn(b"Usage", r.stdout)
                r = subprocess.run([path, "--bogus\x1b[2J"], capture_output=True, timeout=10,
                                   stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertNotIn(b"\x1b", r.stderr)
                r = subprocess.run([path], capture_output=True, timeout=10,
                                   stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 2)


if __name__ == "__main__":
    unittest.main()
