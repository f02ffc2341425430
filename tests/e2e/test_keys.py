"""Keys as a terminal sends them: Ctrl-J, pasted line ends, Alt with a key, and an arrow that a
slow link splits after its Esc."""

import os
import shutil
import tempfile
import time
import unittest

from tmux_harness import Session, require

PULSE = "StATiC DeLiRiUM Request Generator Version 1.08"
SPLIT_DELAY = 0.06  # seconds between an arrow's Esc and the rest, as on a slow ssh link


class ReqgenKeysTest(unittest.TestCase):
    def setUp(self):
        self.reqgen = require(self, "reqgen")
        self.folder = tempfile.mkdtemp(prefix="sd-keys-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def to_menu(self, s):
        s.wait_for(PULSE, row=22, timeout=20)
        s.keys("Space")
        s.wait_for("Request an ANSI", row=18)

    def split_arrow(self, s, final):
        s.keys("Escape")
        time.sleep(SPLIT_DELAY)
        s.type("[" + final)

    def test_ctrl_j_and_alt_x_leave_the_menu_alone(self):
        with Session([self.reqgen], cols=80, rows=25, cwd=self.folder) as s:
            self.to_menu(s)
            # Neither opens a request nor ends the program: Down twice then reaches item 3.
            s.keys("C-j", "M-x", "Down", "Down", "Enter")
            s.wait_for("Version 1.08", row=8)
            s.keys("x")
            s.wait_for("What's new in Version 1.08", row=5)
            s.keys("x")
            s.wait_for("Program Information", row=20)
            s.keys("Escape")
            self.assertEqual(s.wait_exit(), 0)

    def test_pasted_lines_alt_keys_and_split_arrows_in_the_fields(self):
        with Session([self.reqgen], cols=80, rows=25, cwd=self.folder) as s:
            self.to_menu(s)
            s.keys("Enter")
            s.wait_for("a c r o n y m")
            s.type("ab")
            s.keys("C-j")  # not Enter: the third letter is refused, Enter ends the initials
            s.type("c")
            s.keys("Enter")
            s.wait_for("Your Handle", row=23)
            s.send_bytes(b"one\r\ntwo\r")  # a paste of two lines fills two fields
            s.type("x")
            s.keys("M-m")
            s.type("y")
            s.keys("Enter")
            s.type("p")
            self.split_arrow(s, "D")  # Left, so q goes before p
            s.type("q")
            self.split_arrow(s, "A")  # Up: nothing
            s.keys("Enter")
            for _ in range(20):
                s.keys("Enter")
            s.wait_for("Additional Notes:", row=2)
            for _ in range(10):
                s.keys("Enter")
            s.wait_for("Please upload your request form(s) to the", row=4)
            with open(os.path.join(self.folder, "AB-ANSI.REQ"), "rb") as f:
                lines = f.read().decode("cp437").split("\r\n")
            answers = {line.split(":")[0].strip(): line.split(":", 1)[1].strip()
                       for line in lines if " : " in line}
            self.assertEqual(answers["Handle"], "one")
            self.assertEqual(answers["Real Name"], "two")
            self.assertEqual(answers["Voice Number"], "xy")
            self.assertEqual(answers["BBS Name"], "qp")
            s.keys("Enter")
            s.wait_for("Request an ANSI", row=18)
            s.keys("Escape")
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
