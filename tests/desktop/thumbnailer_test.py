"""The thumbnailer as a file manager runs it: its Exec line split as a shell would, %s %i %o
put in as whole arguments, on files whose names have spaces and non-ASCII letters; and the MIME
types it names are those the scene's extensions get once the MIME package is installed.

usage: thumbnailer_test.py BIN_DIR DESKTOP_DIR
"""

import configparser
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = DESKTOP_DIR = ""
NAME = "invalid.staticdelirium.ansiscreen"
EXTENSIONS = ["ans", "asc", "nfo", "diz", "bin", "xb", "adf", "idf", "pcb", "tnd"]


def entry():
    parser = configparser.ConfigParser(interpolation=None)
    parser.read(os.path.join(DESKTOP_DIR, NAME + ".thumbnailer"), encoding="utf-8")
    return parser["Thumbnailer Entry"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


class Thumbnailer(unittest.TestCase):
    def test_the_exec_line_on_awkward_names(self):
        e = entry()
        env = dict(os.environ, PATH=BIN_DIR + os.pathsep + os.environ.get("PATH", ""))
        with tempfile.TemporaryDirectory() as tmp:
            pieces = {
                "my art — ünïcode piece.ans": b"\x1b[1;33;44m" + b"\xdb" * 300 + b"\r\n" * 60,
                "ДЕМО 1 (wide).bin": bytes([0xB1, 0x1E]) * 160 * 30,
                "tundra piece é.tnd": b"\x18TUNDRA24" + b"\x06A\x00\xff\x00\x00\x00\x00\x00\xff",
            }
            for name, data in pieces.items():
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(data)
                out = os.path.join(tmp, "thumb ü " + name + ".png")
                fields = {"%s": "128", "%i": path, "%o": out, "%u": "file://" + path, "%%": "%"}
                argv = [fields.get(a, a) for a in shlex.split(e["Exec"])]
                self.assertEqual(argv[0], e["TryExec"])
                result = subprocess.run(argv, env=env, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, (name, result.stderr))
                size = png_size(out)
                self.assertIsNotNone(size, name)
                self.assertLessEqual(size[0], 128, name)
                self.assertLessEqual(size[1], 128, name)
                self.assertGreater(size[1], 0, name)

    def test_the_mime_types_are_the_extensions_types(self):
        types = [t for t in entry()["MimeType"].split(";") if t]
        with tempfile.TemporaryDirectory() as tmp:
            packages = os.path.join(tmp, "mime", "packages")
            os.makedirs(packages)
            with open(os.path.join(DESKTOP_DIR, NAME + ".xml"), "rb") as f:
                xml = f.read()
            with open(os.path.join(packages, NAME + ".xml"), "wb") as f:
                f.write(xml)
            subprocess.run(["update-mime-database", os.path.join(tmp, "mime")], check=True,
                           capture_output=True)
            globs = {}
            with open(os.path.join(tmp, "mime", "globs2"), encoding="utf-8") as f:
                for line in f:
                    if line.startswith("#"):
                        continue
                    _, mime, pattern = line.strip().split(":", 2)
                    globs[pattern] = mime
        for ext in EXTENSIONS:
            self.assertIn(globs.get("*." + ext), types, ext)


if __name__ == "__main__":
    BIN_DIR, DESKTOP_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
