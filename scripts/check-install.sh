#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the release build into a scratch prefix and the .deb into a scratch root, and checks
# that what landed there works: each program answers --version, each man page renders cleanly,
# the viewer plays the installed demo pack, the desktop entries, metainfo, icons and completion
# are valid and in place; that neither make install nor make run builds a
# test or a benchmark; that make uninstall removes what make install put there even after a
# make deb; that lintian finds no error or warning in the .deb; and that the test summary of a
# checkout without the shared corpus beside it says why the corpus tests skip.
set -euo pipefail
cd "$(dirname "$0")/.."
programs=(artshow reqgen ansiscreen)
scratch=$(mktemp -d)
tmux() { command tmux -S "$scratch/tmux.sock" "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}
# No test or benchmark program, nor their objects, in build folder $1.
only_programs() {
  local built
  built=$(find "$1" \( -name '*_test' -o -name '*_bench' -o -name '*_test.cpp.o' \
    -o -name '*_bench.cpp.o' \) -print | head -n 3)
  [ -z "$built" ] || fail "$2 built tests or benchmarks: $built"
}
# The screen of the program started in tmux shows $1 within 30 seconds.
await_screen() {
  for _ in $(seq 1 120); do
    tmux capture-pane -p -t sd 2>/dev/null | grep -q -- "$1" && return 0
    sleep 0.25
  done
  tmux capture-pane -p -t sd >&2 || true
  fail "the screen never showed '$1'"
}

# The window's module is found from the installed programs: a window opened off screen runs
# until a signal ends it (128 + SIGTERM), where a module not found would refuse at once (2).
window_opens() {
  local rc=0
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout --preserve-status -s TERM 2 \
    "$1/ansiscreen" --show --window artshow/screens/mainscreen.ans </dev/null >/dev/null || rc=$?
  [ "$rc" -eq 143 ] || fail "$1/ansiscreen --show --window ended with $rc, not by the signal"
  echo "check-install: $1/ansiscreen opens a window"
}

echo "== make install into a scratch prefix"
make install DESTDIR="$scratch/destdir" PREFIX=/opt/sd >/dev/null
prefix=$scratch/destdir/opt/sd
only_programs build-install "make install"
listed=build-install/installed-files.txt
grep -qx "$prefix/bin/artshow" "$listed" || fail "make install did not list $prefix/bin/artshow"
cp "$listed" "$scratch/listed-before"
for p in "${programs[@]}"; do
  "$prefix/bin/$p" --version
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$p.1.gz" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "check-install: $p(1) renders with warnings:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  MANWIDTH=80 man -l "$prefix/share/man/man1/$p.1.gz" | head -n 4
done
window_opens "$prefix/bin"


echo "== the desktop files"
share=$prefix/share
desktop-file-validate "$share"/applications/invalid.staticdelirium.{artshow,reqgen}.desktop
appstreamcli validate --no-net "$share"/metainfo/invalid.staticdelirium.{artshow,reqgen}.metainfo.xml
for size in 16 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/staticdelirium.png
  [ "$(identify -format %wx%h "$icon")" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done
[ -f "$share/thumbnailers/invalid.staticdelirium.ansiscreen.thumbnailer" ] ||
  fail "no thumbnailer in $share/thumbnailers"
xmllint --noout "$share/mime/packages/invalid.staticdelirium.ansiscreen.xml" ||
  fail "the MIME package is not well-formed"
for p in "${programs[@]}"; do
  # shellcheck disable=SC1090
  (source "$share/bash-completion/completions/$p" && complete -p "$p") >/dev/null ||
    fail "no bash completion for $p"
done
doc=$share/doc/staticdelirium
for link in $(grep -oE '\]\([^):]+\.png\)' "$doc/README.md" | sed -E 's/^\]\((.*)\)$/\1/'); do
  [ -f "$doc/$link" ] || fail "the installed README's picture $link is not beside it"
done

echo "== the viewer on the installed demo pack"
demo=$prefix/share/doc/staticdelirium/examples/demo
[ -f "$demo/SD-TITLE.SDA" ] || fail "the demo pack is not installed in $demo"
tmux new-session -d -s sd -x 80 -y 50 "cd / && TERM=xterm-256color '$prefix/bin/artshow' '$demo'"
await_screen "art viewer version"
tmux send-keys -t sd Enter
await_screen "NEONCITY"
tmux kill-server
MANWIDTH=80 man -l "$prefix/share/man/man1/artshow.1.gz" | grep -q "/opt/sd/share/doc/staticdelirium/examples/demo" ||
  fail "artshow(1) does not name the installed demo pack"

echo "== make deb"
make deb >/dev/null
deb=$(ls build-deb/*.deb)
only_programs build-deb "make deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
cmp -s "$listed" "$scratch/listed-before" || fail "make deb changed make install's list"
echo "== lintian"
lintian --allow-root --fail-on error,warning "$deb"

echo "== make uninstall"
make uninstall >/dev/null
left=$(find "$scratch/destdir" -type f)
[ -z "$left" ] || fail "make uninstall left $left"
[ -f "$deb" ] || fail "make uninstall removed the .deb"

echo "== make run in a fresh copy of the sources builds no test"
mkdir "$scratch/src"
git ls-files -z | xargs -0 cp --parents -t "$scratch/src"
# Standard input is no terminal, so the viewer refuses to start once it is built.
make -C "$scratch/src" run </dev/null >/dev/null 2>&1 || true
[ -x "$scratch/src/build/bin/artshow" ] || fail "make run did not build artshow"
only_programs "$scratch/src/build" "make run"

echo "== without the corpus beside the copy, the test summary says why its tests skip"
summary=$(env -u CI ctest --test-dir "$scratch/src/build" -R '^corpus' 2>&1) || true
grep -q "corpus: no ../shared/corpus beside the checkout, so the tests that read it skip (Skipped)" \
  <<<"$summary" || fail "the test summary does not say why the corpus tests skip: $summary"
if CI=1 ctest --test-dir "$scratch/src/build" -R '^corpus' >/dev/null 2>&1; then
  fail "without the corpus, the tests pass under CI"
fi

echo "== the .deb installed into a scratch root"
# A copy of this system's package database, so that dpkg checks the package's dependencies
# against what is really installed, while the files land in the scratch root.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
force=()
[ "$(id -u)" -ne 0 ] && force=(--force-not-root)
# (dpkg warns for each copied package that its file list is missing: that is expected here.)
dpkg --root="$root" "${force[@]}" --install "$deb" 2> >(grep -v "files list file for package" >&2)
for p in "${programs[@]}"; do
  "$root/usr/bin/$p" --version
done
window_opens "$root/usr/bin"
echo "check-install: ok"
