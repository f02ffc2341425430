"""The reader's F1 with a print queue that never answers: a fake lpr that sleeps."""

import os
import shutil
import signal
import tempfile
import time
import unittest

from tmux_harness import Session, require

NOT_READY = "Printer not ready"


class PrintingTest(unittest.TestCase):
    def setUp(self):
        self.artshow = require(self, "artshow")
        self.pack = tempfile.mkdtemp(prefix="sd-print-")
        self.addCleanup(shutil.rmtree, self.pack, ignore_errors=True)
        with open(os.path.join(self.pack, "STORY.SDL"), "wb") as f:
            f.write(b"".join(b"story line %d\r\n" % i for i in range(1, 61)))
        self.bin = tempfile.mkdtemp(prefix="sd-lpr-")
        self.addCleanup(shutil.rmtree, self.bin, ignore_errors=True)
        self.pid_file = os.path.join(self.bin, "lpr.pid")
        lpr = os.path.join(self.bin, "lpr")
        with open(lpr, "w") as f:
            f.write(f"#!/bin/sh\necho $$ > {self.pid_file}.tmp\nmv {self.pid_file}.tmp "
                    f"{self.pid_file}\nexec sleep 600\n")
        os.chmod(lpr, 0o755)

    def session(self):
        # Through env(1): tmux's own start-up may set PATH again.
        path = "PATH=" + self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        return Session(["env", path, self.artshow], cols=80, rows=50, cwd=self.pack)

    def open_reader_and_print(self, s):
        s.wait_for("EXiT", row=2)
        s.keys("Right", "Right", "Right", "Right", "Enter")
        s.wait_for("Literatures", row=18)
        s.keys("1")
        s.wait_for("Line 1/16", row=47)
        s.keys("F1")
        deadline = time.monotonic() + 10
        while not os.path.exists(self.pid_file):
            self.assertLess(time.monotonic(), deadline, "lpr was not started")
            time.sleep(0.02)
        with open(self.pid_file) as f:
            return int(f.read())

    def assertGone(self, pid):
        # Not running and not a zombie: killed and reaped.
        with self.assertRaises(ProcessLookupError):
            os.kill(pid, 0)

    def test_a_queue_that_never_answers_is_not_ready_and_the_reader_goes_on(self):
        with self.session() as s:
            lpr = self.open_reader_and_print(s)
            s.wait_for(NOT_READY, row=49, timeout=20)
            self.assertGone(lpr)
            s.keys("Down")
            s.wait_for("Line 2/16", row=47)
            s.keys("Escape")
            s.wait_for("Literatures", row=18)

    def test_ctrl_c_and_signals_end_the_program_during_the_wait(self):
        for how, code in (("C-c", 255), (signal.SIGTERM, 128 + signal.SIGTERM)):
            with self.subTest(how=str(how)):
                if os.path.exists(self.pid_file):
                    os.remove(self.pid_file)
                with self.session() as s:
                    lpr = self.open_reader_and_print(s)
                    if how == "C-c":
                        s.keys("C-c")
                    else:
                        s.signal(how)
                    self.assertEqual(s.wait_exit(), code)
                    # Ended while the queue still had the job, not after it gave up.
                    self.assertFalse(any(NOT_READY in r for r in s.capture()))
                    self.assertGone(lpr)
                    before, after = s.stty_before_after()
                    self.assertEqual(before, after, "terminal settings not restored")


if __name__ == "__main__":
    unittest.main()
