#!/usr/bin/env python3
"""The include check on small made-up trees: it must find what it is there to find."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "check_includes.py"

# (what, files as path -> includes, whether the check must pass)
CASES = [
    ("layers without a cycle",
     {"pc/a.h": [], "pc/b.h": ["pc/a.h"], "pc/b.cpp": ["pc/b.h", "pc/a.h"]}, True),
    ("a header and a source in a loop",
     {"pc/a.h": [], "pc/a.cpp": ["pc/b.h"], "pc/b.h": ["pc/a.h"]}, False),
    ("a loop of three",
     {"pc/a.h": ["pc/b.h"], "pc/b.h": ["pc/c.h"], "pc/c.cpp": ["pc/a.h"]}, False),
    ("a backend on its own interface",
     {"pc/x/x_backend.h": ["pc/backend.h", "pc/video.h"],
      "pc/x/x_backend.cpp": ["pc/x/x_backend.h", "pc/x/part.h", "pc/keyboard.h", "pc/cp437.h"],
      "pc/x/part.h": []}, True),
    ("a backend that reaches the machine",
     {"pc/x/x_backend.cpp": ["pc/machine.h"], "pc/x/x_backend.h": []}, False),
    ("a backend that reaches another backend",
     {"pc/x/x_backend.h": ["pc/y/y_backend.h"], "pc/y/y_backend.h": []}, False),
    ("the start-up builds the machine and joins it to a backend",
     {"pc/x/x_backend.h": [], "pc/start/run.cpp": ["pc/machine.h", "pc/x/x_backend.h"]}, True),
    ("a start-up file placed in a backend folder",
     {"pc/x/x_backend.h": [], "pc/x/run.cpp": ["pc/machine.h", "pc/x/x_backend.h"]}, False),
    ("a backend that reaches DOS, the console or the printer",
     {"pc/x/x_backend.h": [], "pc/x/a.cpp": ["pc/dos.h"], "pc/x/b.cpp": ["pc/console.h"],
      "pc/x/c.cpp": ["pc/printer.h"]}, False),
]


def main() -> int:
    failures = 0
    for what, files, ok in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, includes in files.items():
                f = pathlib.Path(root, path)
                f.parent.mkdir(parents=True, exist_ok=True)
                f.write_text("".join(f'#include "{i}"\n' for i in includes) + "#include <vector>\n")
            result = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True,
                                    text=True)
            if (result.returncode == 0) != ok:
                print(f"{what}: expected {'pass' if ok else 'failure'}, got rc "
                      f"{result.returncode}: {result.stderr}", file=sys.stderr)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
