#!/usr/bin/env python3
"""A run pays only for the backend it uses: the programs load none of the window's libraries
(SDL and the display, sound and bus libraries it brings); only the window module does. Nor do
they load at start what only some runs need: the terminal's sixel encoder and terminfo, and
ansiscreen's GIF writer, are opened when first used."""
import pathlib
import re
import subprocess
import sys

WINDOW_ONLY = re.compile(r"lib(SDL2|X11|xcb|wayland|pulse|dbus|asound|decor)[-.]")
WHEN_USED = re.compile(r"lib(sixel|tinfo|gif)[-.]")


def loaded(path: pathlib.Path) -> list[str]:
    out = subprocess.run(["ldd", str(path)], capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def main(bin_dir: pathlib.Path, module: pathlib.Path) -> int:
    faults = []
    for program in ("artshow", "reqgen", "ansiscreen"):
        window = [lib for lib in loaded(bin_dir / program) if WINDOW_ONLY.search(lib)]
        if window:
            faults.append(f"{program} loads {', '.join(window)} at start")
        later = [lib for lib in loaded(bin_dir / program) if WHEN_USED.search(lib)]
        if later:
            faults.append(f"{program} loads {', '.join(later)} at start, not when first used")
    if not any(WINDOW_ONLY.search(lib) for lib in loaded(module)):
        faults.append(f"{module} loads no window library: the check sees nothing")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))
