#!/usr/bin/env bash
# CPU time the viewer takes while it waits for a key: on the menu bar, in the file list and in
# the text reader, each over N seconds (default 10), on the demo art pack.
#
# usage: artshow_idle_cpu.sh [--seconds N] [ARTSHOW_BINARY]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
seconds=10
if [[ ${1:-} == --seconds ]]; then
  seconds=$2
  shift 2
fi
binary=${1:-$here/../build/bin/artshow}
if [[ ! -x $binary ]]; then
  echo "artshow_idle_cpu: $binary is not built" >&2
  exit 2
fi
pack=$here/../demo

echo "menu bar:"
bash "$here/idle_cpu.sh" --dir "$pack" --seconds "$seconds" "$binary"
echo "file list (ANSi):"
bash "$here/idle_cpu.sh" --dir "$pack" --seconds "$seconds" --keys "Enter" "$binary"
echo "text reader (LIT, first file):"
bash "$here/idle_cpu.sh" --dir "$pack" --seconds "$seconds" --keys "Right Right Right Right Enter 1" "$binary"
