#!/usr/bin/env python3
"""Checks the include graph of pc/ from the sources.

A header and its source are one unit. The units must form no cycle, and every file of a backend
(a folder of pc/ that holds a *_backend.h) may include only the headers a backend is written
against and its own folder's files: never the machine, DOS, the console, the printer or another
backend. The start-up (pc/start/) makes the machine and the chosen backend and joins them.
"""
import pathlib
import re
import sys

# The raster is the video state as pixels, which a window or browser backend draws.
BACKEND_MAY_INCLUDE = {"pc/backend.h", "pc/video.h", "pc/keyboard.h", "pc/cp437.h",
                       "pc/raster/raster.h"}
# What the backends on a real host share (their clock, the PC keyboard); no machine part in it.
BACKEND_MAY_INCLUDE_FOLDER = "pc/host/"
INCLUDE = re.compile(r'^\s*#\s*include\s+"(pc/[^"]+)"', re.M)


def main(root: pathlib.Path) -> int:
    pc = root / "pc"
    files = sorted(p for p in pc.rglob("*") if p.suffix in (".h", ".cpp"))
    graph: dict[str, set[str]] = {}
    faults = []
    backend_dirs = {p.parent for p in files if p.name.endswith("_backend.h")}
    for f in files:
        rel = f.relative_to(root).as_posix()
        unit = rel.rsplit(".", 1)[0]
        includes = INCLUDE.findall(f.read_text(encoding="utf-8"))
        graph.setdefault(unit, set()).update(i.rsplit(".", 1)[0] for i in includes)
        if f.parent in backend_dirs:
            own = f.parent.relative_to(root).as_posix() + "/"
            for inc in includes:
                if inc not in BACKEND_MAY_INCLUDE and not inc.startswith(
                        BACKEND_MAY_INCLUDE_FOLDER) and not (
                        inc.startswith(own) and "/" not in inc[len(own):]):
                    faults.append(f"{rel}: a backend includes {inc}")
    for unit in graph:
        graph[unit].discard(unit)

    # Depth-first search; a grey unit met again closes a cycle.
    state: dict[str, int] = {}
    path: list[str] = []

    def visit(unit: str) -> None:
        state[unit] = 1
        path.append(unit)
        for dep in sorted(graph.get(unit, ())):
            if state.get(dep) == 1:
                cycle = path[path.index(dep):] + [dep]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif dep not in state:
                visit(dep)
        path.pop()
        state[unit] = 2

    for unit in sorted(graph):
        if unit not in state:
            visit(unit)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
