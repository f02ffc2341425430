#!/usr/bin/env python3
"""ansiscreen's pictures beside Debian's ansilove, the renderer art archives run, on the corpus.

usage: ansiscreen_vs_ansilove.py BIN_DIR [CORPUS_DIR]

Per file of the corpus's ANSI folder, in the same run: the median time of ansilove (its 80x25
font, 9-dot cells, the whole piece) and of `ansiscreen --whole --png`, each a fresh process as
an archive runs them, and the sizes of both pictures; then libpng alone writing ansiscreen's
pixels (png_floor); the peak memory of a 1,000-row and a 100,000-row piece; and a batch of the
corpus with -j against one core. Prints the ratios and the targets beside them.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 7


def run_timed(cmd):
    """Wall time in seconds and the peak resident memory in KiB of one run of `cmd`."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("failed: " + " ".join(cmd))
    return elapsed, usage.ru_maxrss


def png_size(path):
    """Width and height from a PNG's header."""
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def median_time(cmds):
    """The median time of each command, the commands taking turns so that load hits all alike."""
    times = [[] for _ in cmds]
    for _ in range(RUNS):
        for i, cmd in enumerate(cmds):
            times[i].append(run_timed(cmd)[0])
    return [statistics.median(t) for t in times]


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "shared", "corpus")
    ansiscreen = os.path.join(bin_dir, "ansiscreen")
    floor = os.path.join(bin_dir, "png_floor")
    if not os.path.exists(floor):
        floor = os.path.join(os.path.dirname(bin_dir), "bench", "png_floor")
    if shutil.which("ansilove") is None:
        print("ansilove is not installed (scripts/install-deps.sh bench)", file=sys.stderr)
        return 1
    folder = os.path.join(corpus, "ansi")
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    tmp = tempfile.mkdtemp(prefix="ansiscreen-bench-")
    try:
        ours, theirs = os.path.join(tmp, "ours.png"), os.path.join(tmp, "theirs.png")
        idx, again = os.path.join(tmp, "pixels.idx"), os.path.join(tmp, "floor.png")
        ratios, floor_ratios, larger = [], [], []
        total_al = total_us = 0
        print("%-14s %10s %10s %6s %10s %10s %8s" %
              ("file", "ansilove", "ansiscreen", "x", "its bytes", "our bytes", "floor x"))
        for path in files:
            name = os.path.basename(path)
            al = ["ansilove", "-q", "-f", "80x25", "-b", "9", "-o", theirs, path]
            us = [ansiscreen, "--whole", "--png", ours, path]
            if subprocess.run(al, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
                print("%-14s ansilove makes no picture of it" % name)
                continue
            t_al, t_us = median_time([al, us])
            subprocess.run([floor, "prepare", ours, idx], check=True)
            (t_floor,) = median_time([[floor, "write", idx, again]])
            size_al, size_us = os.path.getsize(theirs), os.path.getsize(ours)
            shape_al, shape_us = png_size(theirs), png_size(ours)
            ratios.append(t_al / t_us)
            floor_ratios.append(t_us / t_floor)
            total_al += size_al
            total_us += size_us
            # A picture with more pixels than ansilove's (a capture that clears its screen,
            # which ansilove draws over) may have as many more bytes; one with fewer (8-dot
            # letters, no blank rows below the last drawn) has no more bytes than its.
            pixels_us, pixels_al = shape_us[0] * shape_us[1], shape_al[0] * shape_al[1]
            if size_us > size_al * max(1.0, pixels_us / pixels_al):
                larger.append(name)
            note = "" if shape_al == shape_us else "  (%dx%d beside its %dx%d)" % (shape_us + shape_al)
            print("%-14s %8.2fms %8.2fms %6.2f %10d %10d %8.2f%s" %
                  (name, t_al * 1e3, t_us * 1e3, t_al / t_us, size_al, size_us, t_us / t_floor, note))
        print()
        print("per file, ansilove's time over ansiscreen's, corpus median: %.2fx (target >= 3)"
              % statistics.median(ratios))
        print("ansiscreen's time over libpng alone writing its pixels, median: %.2fx (target <= 1.3)"
              % statistics.median(floor_ratios))
        print("pictures larger than ansilove's (bytes, or bytes a pixel when ours has more pixels): %d of %d %s (target 0)"
              % (len(larger), len(ratios), " ".join(larger)))
        print("all pictures: %d bytes beside ansilove's %d (%.2fx)"
              % (total_us, total_al, total_us / total_al))
        t_start_us, t_start_al = median_time([[ansiscreen, "--version"], ["ansilove", "-v"]])
        print("start-up alone: ansiscreen --version %.2f ms, ansilove -v %.2f ms"
              % (t_start_us * 1e3, t_start_al * 1e3))

        # Peak memory against the piece's length.
        peaks = {}
        for rows in (1000, 100000):
            piece = os.path.join(tmp, "rows%d.ans" % rows)
            with open(piece, "wb") as f:
                for i in range(rows):
                    f.write(b"\x1b[0;%d;%dm%05d \xdb\xb2\xb1\xb0 \x1b[1mrow of a long piece\r\n"
                            % (30 + i % 8, 40 + (i // 8) % 8, i))
            _, peaks[rows] = run_timed([ansiscreen, "--whole", "--png", ours, piece])
            os.unlink(piece)
        print("peak memory: %d KiB at 1,000 rows, %d KiB at 100,000 rows: %.2fx (target flat, ~1)"
              % (peaks[1000], peaks[100000], peaks[100000] / peaks[1000]))

        # A batch of the corpus on every core against one.
        cores = os.cpu_count() or 1
        out_dir = os.path.join(tmp, "batch")
        os.mkdir(out_dir)
        batch = [ansiscreen, "--png-dir", out_dir, "--whole"] + files
        # One core: the whole run held to the first CPU.
        one_core = (["taskset", "-c", "0"] if shutil.which("taskset") else []) + batch[:1] + ["-j", "1"] + batch[1:]
        every_core = batch[:1] + ["-j", str(cores)] + batch[1:]
        if subprocess.run(every_core, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode in (0, 1):
            t_one, t_all = median_time([one_core, every_core])
            print("batch of %d files: -j 1 %.0f ms, -j %d %.0f ms: %.2fx faster (target >= %.1f)"
                  % (len(files), t_one * 1e3, cores, t_all * 1e3, t_one / t_all, 0.7 * cores))
        else:
            print("batch: ansiscreen has no --png-dir")
    finally:
        shutil.rmtree(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
