#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the README's picture, docs/artshow-main-screen.png: the viewer's main screen on the
# demo pack as it runs (its status line filled in), taken from its window on a private X
# server. Needs a built artshow and Xvfb:
#
#   bash scripts/make-readme-picture.sh [ARTSHOW]      (default build/bin/artshow)
set -euo pipefail
cd "$(dirname "$0")/.."
artshow=$(realpath "${1:-build/bin/artshow}")
out=$PWD/docs/artshow-main-screen.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export artshow work out
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  cd demo
  SD_WINDOW_SNAPSHOT="$work/snap" SDL_AUDIODRIVER=dummy "$artshow" --window </dev/null >/dev/null &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  for _ in $(seq 1 100); do
    sleep 0.3
    rm -f "$work/snap.cells" "$work/snap.png"
    kill -USR1 $pid
    sleep 0.3
    [ -f "$work/snap.cells" ] && [ -f "$work/snap.png" ] || continue
    if python3 -c "import sys; t = open(sys.argv[1], \"rb\").read()[::2]; sys.exit(b\"Speed\" not in t or b\"art viewer version\" not in t)" "$work/snap.cells"; then
      cp "$work/snap.png" "$out"
      echo "wrote $out"
      exit 0
    fi
  done
  echo "make-readme-picture: the main screen never showed" >&2
  exit 1
'
