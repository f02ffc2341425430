"""Drives a built program in a detached tmux session, as a person at a terminal would.

Each Session has its own tmux server (a private socket in its own temporary folder, removed
with it), so tests run side by side, never touch the tmux of whoever runs them and leave
nothing behind. The program runs under a small wrapper that records the
terminal's settings (stty -g) before and after and the exit code, then prints a marker where
the shell's prompt would appear.

    with Session([bin("artshow")], cols=80, rows=25, cwd=pack) as s:
        s.wait_for("Press a key", row=25)
        s.keys("Down", "Enter")
        s.type("Zo\u00eb")
        text = s.capture()          # rows as text
        coloured = s.capture(colours=True)
        code = s.wait_exit()
"""

import itertools
import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PROMPT_MARKER = "<<PROMPT>>"
_counter = itertools.count()


def bin_dir():
    return os.environ.get("SD_BIN_DIR", "")


def binary(name):
    """The path of a built program, or None when this build has none."""
    path = os.path.join(bin_dir(), name)
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


def require(testcase, name):
    """The path of a built program; skips the test when it is missing."""
    path = binary(name)
    if path is None:
        testcase.skipTest(f"{name} is not built in {bin_dir() or '(SD_BIN_DIR unset)'}")
    return path


def fixture(name):
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", name)


class TimeoutError(AssertionError):
    pass


_HALVES = {("█", " "): "▌", (" ", "█"): "▐"}


def narrow(text):
    """A row of a 40-column mode as the machine has it: the terminal shows each cell in two
    columns (the glyph, then a blank or the glyph's continuation), so "H e l l o" is "Hello"."""
    text = text.ljust(len(text) + len(text) % 2)
    return "".join(_HALVES.get((text[i], text[i + 1]), text[i]) for i in range(0, len(text), 2))


class Session:
    def __init__(self, argv, cols=80, rows=25, cwd=None, env=None, truecolor=True):
        if shutil.which("tmux") is None:
            raise unittest.SkipTest("tmux is not installed")
        self.argv = list(argv)
        self.cols, self.rows = cols, rows
        self.cwd = cwd or os.getcwd()
        self.env = dict(env or {})
        if truecolor:
            self.env.setdefault("COLORTERM", "truecolor")
        self.work = tempfile.mkdtemp(prefix=f"sd-e2e-{os.getpid()}-{next(_counter)}-")
        # tmux leaves its socket behind when the server is killed: keep it where close() cleans.
        self.socket = os.path.join(self.work, "tmux.sock")
        self._started = False

    # --- life cycle -------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=check,
                              capture_output=True, text=True)

    def _file(self, name):
        return os.path.join(self.work, name)

    def start(self):
        w = self._file
        wrapper = (
            f"stty -g > {shlex.quote(w('stty.before'))}; "
            f"{' '.join(shlex.quote(a) for a in self.argv)}; "
            f"echo $? > {shlex.quote(w('rc.tmp'))}; "
            f"stty -g > {shlex.quote(w('stty.after'))}; "
            f"mv {shlex.quote(w('rc.tmp'))} {shlex.quote(w('rc'))}; "
            f"printf '%s' {shlex.quote(PROMPT_MARKER)}; "
            "exec sleep 600"
        )
        args = ["-f", "/dev/null", "new-session", "-d", "-x", str(self.cols), "-y",
                str(self.rows), "-s", "main", "-c", self.cwd]
        for k, v in self.env.items():
            args += ["-e", f"{k}={v}"]
        args += ["sh", "-c", wrapper]
        self._started = True  # close() kills whatever server the next line starts
        self._tmux(*args)
        # A lone Esc goes through at once, as a terminal sends it.
        self._tmux("set-option", "-g", "escape-time", "0")
        self._tmux("set-option", "-g", "window-size", "manual")

    def close(self):
        if self._started:
            self._tmux("kill-server", check=False)
            self._started = False
        shutil.rmtree(self.work, ignore_errors=True)

    # --- input ------------------------------------------------------------------------------

    def keys(self, *names):
        """Keys by tmux name: Up, Down, Left, Right, Home, End, PPage, NPage, IC, DC, F1..F10,
        Enter, Escape, Tab, BSpace, C-c, or plain characters."""
        self._tmux("send-keys", "-t", "main", *names)

    def type(self, text):
        """Text as typed, UTF-8 and all."""
        self._tmux("send-keys", "-t", "main", "-l", text)

    def send_bytes(self, data):
        """Bytes exactly as given, as a paste or a terminal's own sequence sends them."""
        self._tmux("send-keys", "-t", "main", "-H", *(f"{b:02x}" for b in data))

    def resize(self, cols, rows):
        self._tmux("resize-window", "-t", "main", "-x", str(cols), "-y", str(rows))
        self.cols, self.rows = cols, rows

    # --- output -----------------------------------------------------------------------------

    def capture(self, colours=False, narrow=False):
        """The pane's rows as text (with escape sequences for the colours when asked; in the
        machine's 40 columns with narrow=True)."""
        args = ["capture-pane", "-p", "-t", "main"]
        if colours:
            args.append("-e")
        lines = self._tmux(*args).stdout.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        lines += [""] * (self.rows - len(lines))
        return [_narrow(line) for line in lines] if narrow else lines

    def row(self, n):
        """Row n (1-based) as text."""
        return self.capture()[n - 1]

    def pane(self, fmt):
        """A tmux format of the pane, e.g. '#{cursor_x}', '#{cursor_flag}'."""
        return self._tmux("display-message", "-p", "-t", "main", fmt).stdout.strip()

    def cursor(self):
        """The terminal's cursor as (row, col), 1-based."""
        x, y = self.pane("#{cursor_x} #{cursor_y}").split()
        return int(y) + 1, int(x) + 1

    def wait_for(self, text, row=None, timeout=10.0, narrow=False):
        """Waits until `text` shows (on `row`, 1-based, when given); returns the rows. With
        narrow=True the screen is read as a 40-column mode (see narrow())."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.capture(narrow=narrow)
            where = [rows[row - 1]] if row else rows
            if any(text in r for r in where):
                return rows
            if time.monotonic() > deadline:
                raise TimeoutError(f"{text!r} did not show" + (f" on row {row}" if row else "")
                                   + ":\n" + "\n".join(rows))
            time.sleep(0.05)

    def wait_gone(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.capture()
            if not any(text in r for r in rows):
                return rows
            if time.monotonic() > deadline:
                raise TimeoutError(f"{text!r} did not go:\n" + "\n".join(rows))
            time.sleep(0.05)

    # --- the process ------------------------------------------------------------------------

    def program_pid(self, timeout=10.0):
        """The program's pid (the wrapper shell's child)."""
        deadline = time.monotonic() + timeout
        shell = int(self.pane("#{pane_pid}"))
        while True:
            try:
                with open(f"/proc/{shell}/task/{shell}/children") as f:
                    children = [int(p) for p in f.read().split()]
            except OSError:
                children = []
            if children:
                return children[0]
            if time.monotonic() > deadline:
                raise TimeoutError("the program did not start")
            time.sleep(0.02)

    def signal(self, sig=signal.SIGTERM):
        os.kill(self.program_pid(), sig)

    def exited(self):
        return os.path.exists(self._file("rc"))

    def wait_exit(self, timeout=10.0):
        """The program's exit code, once it has ended."""
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() > deadline:
                raise TimeoutError("the program did not end:\n" + "\n".join(self.capture()))
            time.sleep(0.05)
        with open(self._file("rc")) as f:
            return int(f.read().strip())

    def stty_before(self):
        """The terminal's settings before the program started."""
        with open(self._file("stty.before")) as f:
            return f.read().strip()

    def stty_now(self):
        """The terminal's settings now, read from outside, as while the program is stopped."""
        tty = self.pane("#{pane_tty}")
        return subprocess.run(["stty", "-g", "-F", tty], check=True, capture_output=True,
                              text=True).stdout.strip()

    def write_tty(self, data):
        """Bytes straight to the terminal, as another program on it would write them."""
        with open(self.pane("#{pane_tty}"), "wb") as f:
            f.write(data)

    def stty_before_after(self):
        """The terminal's settings before the program started and after it ended."""
        with open(self._file("stty.before")) as f:
            before = f.read().strip()
        with open(self._file("stty.after")) as f:
            after = f.read().strip()
        return before, after


_narrow = narrow
