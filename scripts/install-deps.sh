#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any is missing.
#
#   scripts/install-deps.sh [NEED...]
#
#   build    g++, CMake, Ninja, scdoc, the PC ROM fonts the VGA raster is converted from (and
#            FreeType to read them), the Hershey fonts of RIPscrip text, stb_image (GIF),
#            libpng, zlib, libzip, terminfo, SDL2 (the window) and libsixel (images on a
#            terminal): enough to build the programs
#            and install them (make install)
#   base     build, and GoogleTest, Google Benchmark, tmux, Python, and for the end-to-end
#            tests of the window and of images on a terminal a virtual X server, xdotool,
#            ImageMagick, xterm and kitty: enough to build, run and test (make, make run,
#            make test); the default
#   clang    clang with its sanitizer and fuzzer runtime (make clang, make fuzz)
#   format   clang-format (make format)
#   package  what building and checking the .deb, the desktop files, the metainfo and the
#            completion takes (make deb, scripts/check-install.sh)
#   bench    libvterm, the console benchmark's yardstick, ansilove, the pictures' yardstick,
#            and strace, which counts the start-up's system calls (make release, make bench)
#   web      emscripten, Node.js (npm with it) and Chromium: the browser build and its tests
#            (make web, make test-web)
#   ci       all of the above but bench
set -euo pipefail

declare -A need=(
  [build]="cmake ninja-build g++ scdoc fonts-pc fonts-pc-extra libfreetype-dev hershey-fonts-data
           libstb-dev libpng-dev zlib1g-dev libbz2-dev pkg-config libzip-dev libgif-dev
           libncurses-dev libsdl2-dev libsixel-dev"
  [base]="libgtest-dev libgmock-dev libbenchmark-dev tmux python3 xvfb xdotool imagemagick xterm
          kitty shared-mime-info"
  [clang]="clang libclang-rt-dev"
  [format]="clang-format clang-tidy"
  [package]="dpkg-dev file man-db lintian desktop-file-utils appstream bash-completion imagemagick
             libxml2-utils
             tmux"
  [bench]="pkg-config libvterm-dev strace ansilove"
  [web]="emscripten nodejs chromium"
)
need[base]="${need[build]} ${need[base]}"
need[ci]="${need[base]} ${need[clang]} ${need[format]} ${need[package]} ${need[web]}"

[ $# -eq 0 ] && set -- base
packages=()
for what in "$@"; do
  if [ -z "${need[$what]+x}" ]; then
    echo "install-deps: unknown need '$what' (build, base, clang, format, package, bench, web, ci)" >&2
    exit 2
  fi
  # shellcheck disable=SC2206  # the lists are words
  packages+=(${need[$what]})
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian packs npm apart from nodejs; a Node.js that brings its own needs no package.
if [[ " ${packages[*]} " == *" nodejs "* ]] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
