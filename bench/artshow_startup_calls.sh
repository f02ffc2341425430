#!/usr/bin/env bash
# System calls of the viewer's start-up for each listed file: the 594 files of a full pack in a
# folder of 600 and of 6000, counted by strace between the marks BM_StartUpCalls leaves.
# Usage: artshow_startup_calls.sh [ARTSHOW_BENCH]
set -euo pipefail
bench=${1:-build-release/bin/artshow_bench}
command -v strace >/dev/null || { echo "artshow_startup_calls: strace is not installed" >&2; exit 2; }
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
for files in 600 6000; do
  strace -f -qq -o "$trace" "$bench" --benchmark_filter="BM_StartUpCalls/$files/" >/dev/null 2>&1
  python3 - "$trace" "$files" <<'PY'
import collections, re, sys
lines = open(sys.argv[1]).read().splitlines()
begin = next(i for i, l in enumerate(lines) if "start-up begins" in l)
end = next(i for i, l in enumerate(lines) if "start-up ends" in l)
calls = collections.Counter()
for line in lines[begin + 1:end]:
    m = re.match(r"\d+\s+(\w+)\(", line)
    if m:
        calls[m.group(1)] += 1
listed = sum(1 for l in lines[begin + 1:end] if re.search(r'openat\(AT_FDCWD, "\./', l))
total = sum(calls.values())
print(f"folder of {sys.argv[2]}: {total} calls, {listed} files opened, "
      f"{total / max(listed, 1):.2f} a file (yardstick: 5): "
      + ", ".join(f"{n} {c}" for c, n in calls.most_common()))
PY
done
