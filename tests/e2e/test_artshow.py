"""The viewer as a person meets it: the real artshow in an 80x50 terminal on a small pack."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from tmux_harness import PROMPT_MARKER, Session, require

ESC = "\x1b"


def header(artist, description):
    return ESC + "[0;30mSHOW" + artist.ljust(18) + description


PACK = {
    "FIRST.ANS": header("Tester", "A red hello") + "\r\n" + ESC + "[1;31mHELLO FROM THE ART\r\n" + ESC + "[0mbye\r\n",
    "MARK.LGO": header("Logo Man", "A logo") + "\r\n" + ESC + "[1;36mLOGO LINE\r\n",
    "STORY.SDL": header("Writer", "A story") + "\r\n" + "".join(f"story line {i}\r\n" for i in range(1, 101)),
    "ABOUT.NFO": "about this pack\r\n",
    # A host name holding an escape sequence and a bell: it must reach the terminal only as
    # glyphs of its DOS short form.
    ESC + "]0;owned" + "\x07" + ESC + "[2J.ans": "odd name\r\n",
}


CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus")


def corpus_file(testcase, relative):
    """A file of the shared corpus; under CI a missing corpus fails, elsewhere it skips."""
    path = os.path.join(CORPUS, relative)
    if not os.path.isfile(path):
        if os.environ.get("CI"):
            testcase.fail("the shared corpus is not beside this checkout")
        testcase.skipTest("the shared corpus is not beside this checkout")
    with open(path, "rb") as f:
        return f.read()


class ArtshowTest(unittest.TestCase):
    def setUp(self):
        self.artshow = require(self, "artshow")
        self.pack = tempfile.mkdtemp(prefix="sd-artshow-")
        # Also when setUp itself fails after this line, which skips tearDown.
        self.addCleanup(shutil.rmtree, self.pack, ignore_errors=True)
        for name, text in PACK.items():
            with open(os.path.join(self.pack, name), "wb") as f:
                f.write(text.encode("cp437"))

    def session(self):
        return Session([self.artshow], cols=80, rows=50, cwd=self.pack)

    def assertRestored(self, s):
        before, after = s.stty_before_after()
        self.assertEqual(before, after, "terminal settings not restored")
        self.assertEqual(s.pane("#{alternate_on}"), "0")

    def test_main_screen_list_and_playback(self):
        with self.session() as s:
            rows = s.wait_for("EXiT", row=2)
            self.assertIn("ANSi", rows[1])
            self.assertIn("static delirium art viewer version 1.20", rows[4])
            self.assertIn("File Name", rows[21])
            self.assertIn("Artist/Composer", rows[21])
            self.assertIn("F2 Speed  10", rows[45])
            self.assertIn("80x25", rows[45])
            s.keys("Enter")
            rows = s.wait_for("ANSis", row=18)
            self.assertIn("FIRST.ANS", "".join(rows[23:25]))
            self.assertIn("Tester", "".join(rows[23:25]))
            self.assertNotIn("owned", "\n".join(rows))
            # The file of the odd name shows under its short form, never as a sequence.
            self.assertEqual(s.pane("#{pane_title}").find("owned"), -1)
            first_row = 24 if "FIRST.ANS" in rows[23] else 25
            s.keys(str(first_row - 23))
            s.wait_for("HELLO FROM THE ART")
            s.wait_for("bye")
            s.keys("x")  # the closing key
            rows = s.wait_for("ANSis", row=18)
            self.assertIn("FIRST.ANS", "".join(rows[23:25]))
            s.keys("Escape", "Right")
            s.keys("Enter")
            rows = s.wait_for("Logos", row=18)
            self.assertIn("MARK.LGO", rows[23])
            self.assertIn("A logo", rows[23])

    def test_runs_of_nuls_stall_neither_start_up_nor_ctrl_c(self):
        # 20 GB of NULs before the art: a hole, so it costs no disk, but reads as NULs.
        with open(os.path.join(self.pack, "HOLE.ANS"), "wb") as f:
            f.seek(20 << 30)
            f.write(b"end\r\n")
        with self.session() as s:
            s.wait_for("EXiT", row=2, timeout=5)
            s.keys("Enter")
            rows = s.wait_for("HOLE.ANS")
            row = next(i for i in range(23, 33) if "HOLE.ANS" in rows[i])
            s.keys(str(row - 22))
            time.sleep(0.5)
            self.assertFalse(s.exited())
            s.keys("C-c")
            self.assertEqual(s.wait_exit(timeout=3), 255)
            self.assertRestored(s)

    def test_a_key_stops_a_run_of_nuls_inside_it(self):
        # 20 GB of NULs inside a line: Esc one second in stops it, long before the run's end.
        with open(os.path.join(self.pack, "HOLE.ANS"), "wb") as f:
            f.write(b"art")
            f.seek(20 << 30)
            f.write(b" end\r\n")
        with self.session() as s:
            s.wait_for("EXiT", row=2, timeout=5)
            s.keys("Enter")
            rows = s.wait_for("HOLE.ANS")
            row = next(i for i in range(23, 33) if "HOLE.ANS" in rows[i])
            s.keys(str(row - 22))
            s.wait_for("art", row=1)
            time.sleep(1)
            s.keys("Escape")
            time.sleep(0.5)
            s.keys("x")  # the closing key
            s.wait_for("ANSis", row=18, timeout=5)
            self.assertFalse(s.exited())

    def test_a_folder_or_a_zipped_pack_given_as_the_operand(self):
        elsewhere = tempfile.mkdtemp(prefix="sd-artshow-zip-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        archive = os.path.join(elsewhere, "PACK.ZIP")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for name in os.listdir(self.pack):
                z.write(os.path.join(self.pack, name), name)
        for operand in (self.pack, archive):
            with Session([self.artshow, operand], cols=80, rows=50, cwd=elsewhere) as s:
                s.wait_for("EXiT", row=2)
                s.keys("Right", "Enter")
                rows = s.wait_for("Logos", row=18)
                self.assertIn("MARK.LGO", rows[23])
                self.assertIn("A logo", rows[23])
        damaged = os.path.join(elsewhere, "BAD.ZIP")
        with open(damaged, "wb") as f:
            f.write(b"PK\x03\x04 not really")
        done = subprocess.run([self.artshow, damaged], capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertIn("not a readable ZIP archive", done.stderr)
        self.assertEqual(done.stdout, "")

    def test_a_pack_rezipped_by_a_bbs_shows_its_folder_and_its_ad(self):
        elsewhere = tempfile.mkdtemp(prefix="sd-artshow-bbs-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        archive = os.path.join(elsewhere, "PACK.ZIP")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("FILE_ID.DIZ", "a pack\r\n")
            for name in ("FIRST.ANS", "MARK.LGO"):
                z.write(os.path.join(self.pack, name), "SD-PACK/" + name)
            z.writestr("BBSAD.ANS", header("Sysop", "Call us") + "\r\nBBS\r\n")
        with Session([self.artshow, archive], cols=80, rows=50, cwd=elsewhere) as s:
            s.wait_for("EXiT", row=2)
            s.keys("Enter")
            rows = s.wait_for("ANSis", row=18)
            self.assertIn("FIRST.ANS", rows[23])
            self.assertIn("Tester", rows[23])
            self.assertIn("BBSAD.ANS", rows[24])
            self.assertIn("Call us", rows[24])
            s.keys("Escape", "Right", "Enter")
            rows = s.wait_for("Logos", row=18)
            self.assertIn("MARK.LGO", rows[23])

    def test_one_art_file_or_text_given_as_the_operand(self):
        elsewhere = tempfile.mkdtemp(prefix="sd-artshow-one-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        piece = os.path.join(self.pack, "FIRST.ANS")
        with Session([self.artshow, piece], cols=80, rows=50, cwd=elsewhere) as s:
            s.wait_for("HELLO FROM THE ART")
            self.assertFalse(s.exited())  # the closing key is still to come
            s.keys("x")
            self.assertEqual(s.wait_exit(timeout=5), 0)
            self.assertRestored(s)
        with Session([self.artshow, os.path.join(self.pack, "STORY.SDL")], cols=80, rows=50,
                     cwd=elsewhere) as s:
            rows = s.wait_for("story line 1")
            self.assertIn("Line 1/56", rows[46])
            s.keys("Escape")
            self.assertEqual(s.wait_exit(timeout=5), 0)
            self.assertRestored(s)
        other = os.path.join(elsewhere, "PICTURE.GIF")
        with open(other, "wb") as f:
            f.write(b"GIF89a")
        done = subprocess.run([self.artshow, other], capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertIn("not art or a text the viewer shows", done.stderr)
        self.assertEqual(done.stdout, "")

    def test_baud_takes_bits_a_second_from_300_to_115200(self):
        for args in (["--baud"], ["--baud", "299"], ["--baud=115201"], ["--baud", "-300"],
                     ["--baud", "14400x"]):
            done = subprocess.run([self.artshow, *args], capture_output=True, timeout=20,
                                  stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn(b"--baud needs bits a second", done.stderr)
        # A good value goes on to the terminal check, as any run does.
        for args in (["--baud", "300"], ["--baud=115200", "--all-files"]):
            done = subprocess.run([self.artshow, *args], capture_output=True, timeout=20,
                                  stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn(b"needs a terminal", done.stderr)

    def test_ice_colours_show_bright_backgrounds_and_others_blink(self):
        # The corpus's blink test alone, and with the iCE record of a corpus piece behind it.
        blink = corpus_file(self, "ansi/BLINK.ANS")
        record = corpus_file(self, "ansi/ONELINER.ANS")[-129:]
        for name in os.listdir(self.pack):
            os.remove(os.path.join(self.pack, name))
        with open(os.path.join(self.pack, "BLINK.ANS"), "wb") as f:
            f.write(blink)
        with open(os.path.join(self.pack, "ICE.ANS"), "wb") as f:
            f.write(blink + record)
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Enter")
            rows = s.wait_for("ANSis", row=18)
            for name, blinking in (("BLINK.ANS", True), ("ICE.ANS", False)):
                s.keys(str(24 - 23 if name in rows[23] else 25 - 23))
                s.wait_for("Blink")
                coloured = "\n".join(s.capture(colours=True)[:25])
                # Black on light grey with the blink bit: blinking, or on bright white.
                self.assertEqual("\x1b[5m" in coloured, blinking, name)
                self.assertEqual("48;2;255;255;255m" in coloured, not blinking, name)
                s.keys("x")
                rows = s.wait_for("ANSis", row=18)

    def test_a_piece_without_a_reset_plays_in_its_own_colours(self):
        # The main screen leaves the driver in dark grey; a piece that never sets a colour is
        # still light grey, and a group file, which starts with its header's reset, is as drawn.
        for name in os.listdir(self.pack):
            os.remove(os.path.join(self.pack, name))
        pieces = {
            "GROUP.ANS": (header("Tester", "Red") + "\r\n" + ESC + "[1;31mGROUP RED TEXT\r\n",
                          "GROUP RED TEXT", "38;2;255;85;85m"),
            "PLAIN.ANS": ("PLAIN GREY TEXT\r\n", "PLAIN GREY TEXT", "38;2;170;170;170m"),
        }
        for name, (text, _, _) in pieces.items():
            with open(os.path.join(self.pack, name), "wb") as f:
                f.write(text.encode("cp437"))
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Enter")
            rows = s.wait_for("ANSis", row=18)
            for name, (_, shown, colour) in pieces.items():
                s.keys("1" if name in rows[23] else "2")
                s.wait_for(shown)
                coloured = next(line for line in s.capture(colours=True) if shown in line)
                before = coloured[:coloured.index(shown)]
                self.assertEqual(re.findall(r"38;2;\d+;\d+;\d+m", before)[-1], colour, name)
                s.keys("x")
                rows = s.wait_for("ANSis", row=18)

    def test_a_records_texts_reach_the_terminal_only_as_glyphs(self):
        # The author of a SAUCE record holding a title-setting sequence and a bell.
        author = (ESC + "]0;owned" + "\x07").ljust(20).encode("cp437")
        record = (b"SAUCE00" + b"Record title".ljust(35) + author + b"Group".ljust(20) +
                  b"20240101" + bytes(4) + b"\x01\x01" + bytes(8) + b"\x00\x00" +
                  b"IBM VGA".ljust(22, b"\x00"))
        with open(os.path.join(self.pack, "SAUCED.NFO"), "wb") as f:
            f.write(b"text\r\n\x1a" + record)
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Right", "Right", "Right", "Right", "Right", "Enter")
            rows = s.wait_for("Info Files", row=18)
            row = next(r for r in rows[23:33] if "SAUCED.NFO" in r)
            self.assertIn("\u2190]0;owned\u2022", row)
            self.assertIn("Record title", row)
            self.assertEqual(s.pane("#{pane_title}").find("owned"), -1)

    def test_reader_status_line(self):
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Right", "Right", "Right", "Right", "Enter")
            s.wait_for("Literatures", row=18)
            s.keys("1")
            rows = s.wait_for("Line 1/56", row=47)
            self.assertIn("1%", rows[46])
            self.assertTrue(rows[0].startswith("story line 1"), rows[0])
            s.keys("NPage")
            s.wait_for("Line 46/56", row=47)
            s.keys("Escape")
            s.wait_for("Literatures", row=18)

    def test_exit_leaves_the_credit_and_code_zero(self):
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Right", "Right", "Right", "Right", "Right", "Right", "Enter")
            self.assertEqual(s.wait_exit(timeout=20), 0)
            rows = s.wait_for(PROMPT_MARKER)
            self.assertTrue(rows[0].startswith("Coded by: "), rows[0])
            self.assertTrue(rows[1].startswith(" " * 10), rows[1])
            self.assertTrue(rows[3].startswith(PROMPT_MARKER), rows[3])
            self.assertRestored(s)

    def test_played_art_stays_out_of_the_scrollback(self):
        # Scrolled lines and screen changes happen on the alternate screen; the exit credit is
        # left on the normal one, with the prompt below it.
        with open(os.path.join(self.pack, "LONG.ANS"), "wb") as f:
            f.write(b"".join(b"\x1b[1;3%dmlong line %d\r\n" % (i % 8, i) for i in range(1, 301)))
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Enter")
            rows = s.wait_for("LONG.ANS")
            row = next(i for i in range(23, 33) if "LONG.ANS" in rows[i])
            s.keys(str(row - 22))
            s.wait_for("long line 300")
            self.assertEqual(s.pane("#{alternate_on} #{history_size}"), "1 0")
            s.keys("x")
            s.wait_for("ANSis", row=18)
            s.keys("Escape", "Right", "Right", "Right", "Right", "Right", "Right", "Enter")
            self.assertEqual(s.wait_exit(timeout=20), 0)
            rows = s.wait_for(PROMPT_MARKER)
            self.assertTrue(rows[0].startswith("Coded by: "), rows[0])
            self.assertTrue(rows[3].startswith(PROMPT_MARKER), rows[3])
            self.assertEqual(s.pane("#{history_size}"), "0")
            self.assertRestored(s)

    def test_ctrl_c_ends_at_once_and_restores_the_terminal(self):
        with self.session() as s:
            s.wait_for("EXiT", row=2)
            s.keys("Enter")
            s.wait_for("ANSis", row=18)
            s.keys("C-c")
            self.assertEqual(s.wait_exit(), 255)
            self.assertRestored(s)


if __name__ == "__main__":
    unittest.main()
