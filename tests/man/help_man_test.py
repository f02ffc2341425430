"""Each program's --help and its man page name the same options, -h is --help, --version
names the version the page is stamped with, and the page renders without warnings.

usage: help_man_test.py BIN_DIR MAN_SOURCE_DIR MAN_BUILD_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

PROGRAMS = ["artshow", "reqgen", "ansiscreen"]
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z0-9][\w-]*)")
LEFT_MARKUP = re.compile(r"(?<![\w\\])_[A-Za-z][\w-]*_(?!\w)")


def help_options(text):
    """Options of a --help text: the leading column of each indented line that starts with '-'."""
    found = set()
    for line in text.splitlines():
        if re.match(r"\s+-", line):
            names = re.split(r"\s{2,}", line.strip())[0]
            found.update(OPTION.findall(names))
    return found


def man_options(source):
    """Options of a scdoc page: the terms (lines starting '*-') of its OPTIONS section."""
    section = re.search(r"^# OPTIONS\n(.*?)(?=^# )", source, re.M | re.S)
    if section is None:
        return set()
    found = set()
    for line in section.group(1).splitlines():
        if line.startswith("*-"):
            found.update(OPTION.findall(line.replace("*", " ")))
    return found


class HelpMatchesManPage(unittest.TestCase):
    bin_dir = man_src = man_build = ""

    def run_program(self, name, *args):
        path = os.path.join(self.bin_dir, name)
        if not os.access(path, os.X_OK):
            self.skipTest(f"{name} is not built")
        done = subprocess.run([path, *args], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, f"{name} {' '.join(args)}: {done.stderr}")
        return done.stdout

    def test_option_lists_agree(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                help_text = self.run_program(name, "--help")
                self.assertEqual(self.run_program(name, "-h"), help_text)
                with open(os.path.join(self.man_src, f"{name}.1.scd"), encoding="utf-8") as f:
                    page = man_options(f.read())
                shown = help_options(help_text)
                self.assertIn("--version", shown)
                self.assertEqual(shown - page, set(), f"in {name} --help but not in its man page")
                self.assertEqual(page - shown, set(), f"in {name}'s man page but not in --help")

    def test_version_is_the_pages(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                version = self.run_program(name, "--version").strip()
                self.assertRegex(version, rf"^{name} \d+\.\d+(\.\d+)?$")
                with open(os.path.join(self.man_build, f"{name}.1"), encoding="utf-8") as f:
                    header = next(line for line in f if line.startswith(".TH"))
                self.assertIn(f'"{version}"', header)

    def test_pages_render_without_warnings(self):
        if shutil.which("man") is None:
            if os.environ.get("CI"):
                self.fail("man is not installed")
            self.skipTest("man is not installed")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        for name in PROGRAMS:
            with self.subTest(program=name):
                page = os.path.join(self.man_build, f"{name}.1")
                done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                                      capture_output=True, text=True, env=env, timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, "", f"{name}(1) renders with warnings")
                self.assertIn("EXIT STATUS", done.stdout)
                # Emphasis that scdoc did not take stays as literal underscores on the page.
                with open(page, encoding="utf-8") as f:
                    text = [line for line in f if not line.startswith(".")]
                self.assertEqual([line for line in text if LEFT_MARKUP.search(line)], [],
                                 f"{name}(1) shows scdoc markup")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    HelpMatchesManPage.bin_dir, HelpMatchesManPage.man_src, HelpMatchesManPage.man_build = (
        sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
