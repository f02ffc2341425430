#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the desktop icon, desktop/icons/NxN/staticdelirium.png, from the globe of the demo
# pack's title piece as the VGA draws it, at the sizes a desktop looks for. Needs a built
# ansiscreen and ImageMagick:
#
#   bash scripts/make-icons.sh [ANSISCREEN]      (default build/bin/ansiscreen)
set -euo pipefail
cd "$(dirname "$0")/.."
ansiscreen=${1:-build/bin/ansiscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$ansiscreen" --png "$work/title.png" demo/SD-TITLE.SDA >/dev/null
# The globe, 250x160 dots of the 720x400 picture, centred on a black square.
convert "$work/title.png" -crop 250x160+236+188 +repage -background black -gravity center \
  -extent 250x250 "$work/globe.png"
for size in 16 32 48 64 128 256; do
  mkdir -p "desktop/icons/${size}x${size}"
  convert "$work/globe.png" -filter Box -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "desktop/icons/${size}x${size}/staticdelirium.png"
done
