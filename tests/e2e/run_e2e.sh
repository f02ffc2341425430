#!/usr/bin/env bash
# Runs every end-to-end test (tests/e2e/test_*.py) against the programs in BIN_DIR.
# A test whose program is not built skips itself; a missing tmux or python3 skips all.
# Usage: run_e2e.sh BIN_DIR [unittest arguments, e.g. -k ctrl_c]
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BIN_DIR [unittest arguments]" >&2
  exit 2
fi
bin_dir=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in tmux python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: skipped, $tool is not installed"
    exit 0
  fi
done

export SD_BIN_DIR="$bin_dir"
export PYTHONDONTWRITEBYTECODE=1
# A UTF-8 locale, so that tmux passes the glyphs through.
if locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
  export LC_ALL=C.UTF-8
fi
cd "$here"
if [[ $# -gt 0 ]]; then
  exec python3 -m unittest -v "$@"
fi
exec python3 -m unittest discover -s "$here" -p 'test_*.py' -v
