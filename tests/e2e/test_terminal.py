"""The terminal backend as a person meets it: ansiscreen --show on a known screen."""

import os
import shutil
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


def descendant(pid, program, timeout=10.0):
    """The first process under `pid` that runs `program` (a path or a name)."""
    deadline = time.monotonic() + timeout
    while True:
        todo = [pid]
        while todo:
            p = todo.pop(0)
            try:
                with open(f"/proc/{p}/cmdline", "rb") as f:
                    argv0 = f.read().split(b"\0")[0].decode()
                with open(f"/proc/{p}/task/{p}/children") as f:
                    todo += [int(c) for c in f.read().split()]
            except OSError:
                continue
            if p != pid and (argv0 == program or os.path.basename(argv0) == program):
                return p
        if time.monotonic() > deadline:
            raise AssertionError(f"no {program} under {pid}")
        time.sleep(0.02)


def wait_stopped(pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        with open(f"/proc/{pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "T":
                return
        if time.monotonic() > deadline:
            raise AssertionError(f"process {pid} did not stop")
        time.sleep(0.02)


def wait_pane(s, fmt, value, timeout=10.0):
    deadline = time.monotonic() + timeout
    while s.pane(fmt) != value:
        if time.monotonic() > deadline:
            raise AssertionError(f"{fmt} is {s.pane(fmt)}, not {value}")
        time.sleep(0.05)


def wait_file(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError(f"{path} did not appear")
        time.sleep(0.05)
    time.sleep(0.05)  # written whole


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.ansiscreen = require(self, "ansiscreen")

    def show(self, name="colours.ans", **kw):
        return Session([self.ansiscreen, "--show", fixture(name)], **kw)

    def assertRestored(self, s):
        before, after = s.stty_before_after()
        self.assertEqual(before, after, "terminal settings not restored")
        # Autowrap and the cursor are back on, and the normal screen is shown.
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

    def test_baud_shows_the_bytes_at_a_modems_pace(self):
        folder = tempfile.mkdtemp(prefix="sd-baud-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        piece = os.path.join(folder, "SLOW.ANS")
        with open(piece, "wb") as f:
            f.write(b"A" * 100 + b"END")  # 300 bits a second: END comes after 3.4 seconds
        with Session([self.ansiscreen, "--show", "--baud", "300", piece]) as s:
            rows = s.wait_for("A", row=1)
            self.assertNotIn("END", rows[0] + rows[1])
            s.wait_for("END", row=2)
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)
        for args in (["--baud", "300", piece], ["--show", "--baud", "299", piece],
                     ["--show", "--baud", "x", piece]):
            r = subprocess.run([self.ansiscreen, *args], capture_output=True, timeout=10,
                               stdin=subprocess.DEVNULL)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(b"--baud", r.stderr)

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

    def test_keys_typed_while_the_notice_shows_are_dropped(self):
        with self.show() as s:
            s.wait_for("Hello", row=1)
            s.resize(70, 20)
            rows = s.wait_for("Ctrl-C ends the program")
            self.assertTrue(any("80 columns by 25 rows" in r for r in rows))
            s.keys("q")  # would end the hidden program
            s.resize(80, 25)
            s.wait_for("Hello", row=1)
            self.assertFalse(s.exited(), "a key typed under the notice reached the program")
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)

    def test_ctrl_c_ends_through_the_break_path(self):
        with self.show() as s:
            s.wait_for("Hello", row=1)
            s.keys("C-c")
            self.assertEqual(s.wait_exit(), 255)
            s.wait_for("^C")
            self.assertRestored(s)

    def test_signals_restore_the_terminal(self):
        # Every signal whose default ends a process ends the program with 128 + it, restored.
        ending = ("TERM", "HUP", "INT", "QUIT", "USR1", "USR2", "ALRM", "PIPE", "XCPU", "VTALRM",
                  "PROF", "IO", "PWR", "RTMIN", "RTMAX", "SYS", "TRAP", "BUS", "FPE", "ILL",
                  "ABRT")
        for name in ending:
            sig = getattr(signal, "SIG" + name)
            with self.subTest(signal=name), self.show() as s:
                s.wait_for("Hello", row=1)
                s.signal(sig)
                self.assertEqual(s.wait_exit(), 128 + sig)
                self.assertRestored(s)
        # A file-size limit is met as a failed write instead, so that signal ends nothing.
        with self.subTest(signal="XFSZ"), self.show() as s:
            s.wait_for("Hello", row=1)
            s.signal(signal.SIGXFSZ)
            time.sleep(0.3)
            self.assertFalse(s.exited())
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)
            self.assertRestored(s)

    def test_stopped_and_continued_under_job_control(self):
        # The shell's job control, as a person meets it: the program itself is stopped, or the
        # process it runs under is (as `make run` is), while it runs on in the background.
        bash = shutil.which("bash")
        if bash is None:
            self.skipTest("bash is not installed")
        show = f"{self.ansiscreen} --show {fixture('colours.ans')}"
        program = lambda shell: descendant(shell, self.ansiscreen)  # noqa: E731
        parent = lambda shell: descendant(shell, "sh")  # noqa: E731
        ways = (  # what is stopped, the command, the stop, whether the program is told
            ("the program", show, lambda s, shell: os.kill(program(shell), signal.SIGTSTP),
             True),
            ("its job, as kill -TSTP %1", f"sh -c '{show}; true'",
             lambda s, shell: os.killpg(os.getpgid(parent(shell)), signal.SIGTSTP), True),
            # Nothing tells the program; it takes the terminal back when continued.
            ("its parent alone", f"sh -c '{show}; true'",
             lambda s, shell: os.kill(parent(shell), signal.SIGTSTP), False),
            # Continued in the background, it stops again until it has its terminal.
            ("the program, then bg", show,
             lambda s, shell: os.kill(program(shell), signal.SIGTSTP), True),
            # Ctrl-Z in the raw terminal stops the whole job, as it does for any program.
            ("Ctrl-Z", show, lambda s, shell: s.keys("C-z"), True),
            ("Ctrl-Z, its job", f"sh -c '{show}; true'", lambda s, shell: s.keys("C-z"), True),
        )
        for name, command, stop, told in ways:
            with self.subTest(stopped=name), tempfile.TemporaryDirectory() as tmp, \
                    Session([bash, "--norc", "--noprofile", "-i"], env={"PS1": "$ "}) as s:
                s.wait_for("$")
                s.type(f"stty -g > {tmp}/before; {command}\n")
                s.wait_for("Hello", row=1)
                stop(s, descendant(int(s.pane("#{pane_pid}")), "bash"))
                if told:
                    # The shell's terminal: autowrap and the cursor on, the normal screen.
                    wait_pane(s, "#{wrap_flag} #{cursor_flag} #{alternate_on}", "1 1 0")
                    self.assertFalse(any("Hello" in r for r in s.capture()))
                s.wait_for("$")
                if name.endswith("bg"):
                    s.type("bg\n")
                    s.wait_for("&")  # the shell's word that it runs on in the background
                    wait_stopped(program(descendant(int(s.pane("#{pane_pid}")), "bash")))
                s.type("clear; fg\n")
                rows = s.wait_for("Hello", row=1)  # drawn again, on its own screen
                self.assertEqual(rows[0].rstrip(), HELLO_ROW)
                self.assertEqual(s.pane("#{alternate_on}"), "1")
                s.keys("q")  # a key, raw
                s.wait_for("$", row=3)
                s.type(f"echo $? > {tmp}/rc; stty -g > {tmp}/after\n")
                wait_file(f"{tmp}/after")
                with open(f"{tmp}/rc") as rc:
                    self.assertEqual(rc.read().strip(), "0")
                with open(f"{tmp}/before") as before, open(f"{tmp}/after") as after:
                    self.assertEqual(before.read(), after.read())
                self.assertEqual(s.pane("#{wrap_flag} #{cursor_flag} #{alternate_on}"), "1 1 0")

    def test_stopped_where_no_shell_watches_runs_on(self):
        # The harness's shell has no job control: the stop is ignored, as for every process
        # there, and the program takes its terminal back and goes on.
        with self.show() as s:
            s.wait_for("Hello", row=1)
            s.signal(signal.SIGTSTP)
            s.keys("x")
            rows = s.wait_for("Hello", row=1)
            self.assertEqual(rows[0].rstrip(), HELLO_ROW)
            self.assertEqual(s.wait_exit(), 0)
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

    def test_terminal_that_cannot_place_the_cursor_is_refused(self):
        for term in ("dumb", "", None):
            env = ["env", "-u", "TERM"] if term is None else ["env", f"TERM={term}"]
            with self.subTest(term=term), \
                    Session(env + [self.ansiscreen, "--show", fixture("colours.ans")]) as s:
                self.assertEqual(s.wait_exit(), 2)
                text = "".join(s.wait_for(PROMPT_MARKER))  # the message wraps at 80 columns
                self.assertIn("needs a terminal that can place the cursor", text)
                self.assertIn("window", text)  # how to open one, or that none can be
                rows = s.capture()
                self.assertFalse(any("Hello" in r for r in rows))
                self.assertRestored(s)
        # A type the terminfo database does not know is taken for an ANSI terminal, as before.
        with Session(["env", "TERM=no-such-terminal-type", self.ansiscreen, "--show",
                      fixture("colours.ans")]) as s:
            s.wait_for("Hello", row=1)
            s.keys("q")
            self.assertEqual(s.wait_exit(), 0)

    def test_not_a_terminal(self):
        r = subprocess.run([self.ansiscreen, "--show", fixture("colours.ans")],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, b"")
        self.assertIn(b"terminal", r.stderr)


class ProgramEntryTest(unittest.TestCase):
    """What the start-up (RunProgramMain) does for both programs before any screen."""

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

    def test_the_viewer_takes_one_pack_and_a_name_after_the_options_end(self):
        path = require(self, "artshow")
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo")
        r = subprocess.run([path, demo, demo], capture_output=True, timeout=10,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"one pack at a time", r.stderr)
        # Past "--" the folder is taken; the refusal is then only for the missing terminal.
        r = subprocess.run([path, "--", demo], capture_output=True, timeout=10,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"needs a terminal", r.stderr)
        # Nor is a name past "--" that looks like an option taken as one.
        r = subprocess.run([path, "--", "--version"], capture_output=True, timeout=10,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertNotIn(b"1.20", r.stdout)


if __name__ == "__main__":
    unittest.main()
