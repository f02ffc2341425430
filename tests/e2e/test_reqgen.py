"""The request generator as a BBS operator meets it: the real reqgen in an 80x25 terminal."""

import os
import shutil
import tempfile
import unittest

from tmux_harness import PROMPT_MARKER, Session, require

HERE = os.path.dirname(os.path.abspath(__file__))
PULSE = "StATiC DeLiRiUM Request Generator Version 1.08"
ITEMS = ["Request an ANSI", "Request a VGA", "Program Information", "Exit to DOS"]

# The answers of tests/fixtures/reqgen/AB-ANSI.REQ, in the order of the form.
ANSWERS = ["Nightcrawler", "John Q. Sysop", "555-0147 after 6pm", "The Cathode Garden", "3",
           "(555) 010-2001 node 1", "(555) 010-2002 nodes 2-3", "USR HST 14.4, 2400 x2",
           "Nightcrawler - SysOp", "Vex - CoSysOp", "", "Static Delirium - member board",
           "ACiD - dist site", "", "", "", "FidoNet 1:555/42", "", "", "840", "14", "212/35",
           "Renegade 04-05", "None"]
NOTES = ["Please use blues and greys, my board's colours.", "Ends with blanks   ",
         "Caf\u00e9 \u2591\u2592\u2593", "", "", "", "", "", "", "The last line."]


class ReqgenTest(unittest.TestCase):
    def setUp(self):
        self.reqgen = require(self, "reqgen")
        self.folder = tempfile.mkdtemp(prefix="sd-reqgen-")
        # Also when setUp itself fails after this line, which skips tearDown.
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def to_menu(self, s):
        # The fade and the title take about seven seconds.
        s.wait_for(PULSE, row=22, timeout=20)
        s.keys("Space")
        return s.wait_for(ITEMS[0], row=18)

    def assertRestored(self, s):
        before, after = s.stty_before_after()
        self.assertEqual(before, after, "terminal settings not restored")
        self.assertEqual(s.pane("#{alternate_on}"), "0")

    def test_menu_shows_four_items_and_moves(self):
        with Session([self.reqgen], cols=80, rows=25, cwd=self.folder) as s:
            rows = self.to_menu(s)
            for i, item in enumerate(ITEMS):
                self.assertIn(item, rows[17 + i])
            self.assertIn("S t a t i c    D e l i r i u m", rows[12])
            s.keys("Down", "Down", "Enter")
            s.wait_for("Version 1.08", row=8)
            s.keys("x")
            s.wait_for("What's new in Version 1.08", row=5)
            s.keys("x")
            s.wait_for(ITEMS[2], row=20)
            s.keys("Escape")
            self.assertEqual(s.wait_exit(), 0)

    def test_whole_request_typed_matches_the_fixture(self):
        with Session([self.reqgen], cols=80, rows=25, cwd=self.folder) as s:
            self.to_menu(s)
            s.keys("Enter")
            s.wait_for("a c r o n y m")  # 40 columns, two terminal cells each
            s.type("ab")
            s.keys("Enter")
            s.wait_for("Your Handle", row=23)
            for answer in ANSWERS:
                if answer:
                    s.type(answer)
                s.keys("Enter")
            s.wait_for("Additional Notes:", row=2)
            for note in NOTES:
                if note:
                    s.type(note)
                s.keys("Enter")
            s.wait_for("Please upload your request form(s) to the", row=4)
            with open(os.path.join(self.folder, "AB-ANSI.REQ"), "rb") as f:
                written = f.read()
            with open(os.path.join(HERE, "..", "fixtures", "reqgen", "AB-ANSI.REQ"), "rb") as f:
                expected = f.read()
            self.assertEqual(written, expected)
            s.keys("Enter")
            s.wait_for(ITEMS[0], row=18)
            s.keys("Escape")
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(sorted(os.listdir(self.folder)), ["AB-ANSI.REQ"])
            # Where the request went, said on the normal screen below the exit text, once the
            # terminal is given back: the prompt comes after it.
            rows = s.wait_for(PROMPT_MARKER)
            self.assertTrue(rows[0].startswith("Static Delirium Request Generator"), rows[0])
            self.assertEqual(rows[4].rstrip(), "reqgen: wrote ./AB-ANSI.REQ")
            self.assertTrue(rows[5].startswith(PROMPT_MARKER), rows[5])
            self.assertRestored(s)

    def test_escape_ends_on_the_exit_screen(self):
        with Session([self.reqgen], cols=80, rows=25, cwd=self.folder) as s:
            self.to_menu(s)
            s.keys("Escape")
            self.assertEqual(s.wait_exit(), 0)
            rows = s.wait_for(PROMPT_MARKER)
            self.assertTrue(rows[0].startswith("Static Delirium Request Generator"))
            self.assertTrue(rows[1].startswith("Code & Art: Halcyon"))
            self.assertEqual(rows[2].strip(), "")
            self.assertEqual(rows[3].strip(), "")
            self.assertTrue(rows[4].startswith(PROMPT_MARKER), rows[4])
            self.assertRestored(s)

    def test_ctrl_c_in_a_field_ends_with_255(self):
        with Session([self.reqgen], cols=80, rows=25, cwd=self.folder) as s:
            self.to_menu(s)
            s.keys("Enter")
            s.wait_for("a c r o n y m")  # 40 columns, two terminal cells each
            s.type("xy")
            s.keys("Enter")
            s.wait_for("Your Handle", row=23)
            s.keys("C-c")
            self.assertEqual(s.wait_exit(), 255)
            self.assertRestored(s)
            self.assertEqual(os.listdir(self.folder), [])
            # Nothing written, nothing said.
            self.assertFalse(any("reqgen: wrote" in r for r in s.wait_for(PROMPT_MARKER)))


    def test_file_size_limit_fails_the_write_and_keeps_the_earlier_request(self):
        earlier = os.path.join(HERE, "..", "fixtures", "reqgen", "AB-ANSI.REQ")
        shutil.copy(earlier, self.folder)
        limited = ["sh", "-c", 'ulimit -f 0; exec "$0"', self.reqgen]
        with Session(limited, cols=80, rows=25, cwd=self.folder) as s:
            self.to_menu(s)
            s.keys("Enter")
            s.wait_for("a c r o n y m")
            s.type("ab")
            s.keys("Enter")
            s.wait_for("Your Handle", row=23)
            for _ in range(len(ANSWERS)):
                s.keys("Enter")
            s.wait_for("Additional Notes:", row=2)
            for _ in range(len(NOTES)):
                s.keys("Enter")
            self.assertEqual(s.wait_exit(), 101)
            s.wait_for("Runtime error 101 at WriteAnsiRequest.")
            self.assertRestored(s)
            self.assertFalse(any("reqgen: wrote" in r for r in s.wait_for(PROMPT_MARKER)))
        self.assertEqual(os.listdir(self.folder), ["AB-ANSI.REQ"])
        with open(os.path.join(self.folder, "AB-ANSI.REQ"), "rb") as a, open(earlier, "rb") as b:
            self.assertEqual(a.read(), b.read())

if __name__ == "__main__":
    unittest.main()
