#!/usr/bin/env bash
# Installs the release build into a scratch prefix and the .deb into a scratch root, and checks
# that what landed there works: each program answers --version, each man page renders cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."
programs=(artshow reqgen ansiscreen)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The window's module is found from the installed programs: a window opened off screen runs
# until a signal ends it (128 + SIGTERM), where a module not found would refuse at once (2).
window_opens() {
  local rc=0
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout --preserve-status -s TERM 2 \
    "$1/ansiscreen" --show --window artshow/screens/mainscreen.ans </dev/null >/dev/null || rc=$?
  if [ "$rc" -ne 143 ]; then
    echo "check-install: $1/ansiscreen --show --window ended with $rc, not by the signal" >&2
    exit 1
  fi
  echo "check-install: $1/ansiscreen opens a window"
}

echo "== make install into a scratch prefix"
make install DESTDIR="$scratch/destdir" PREFIX=/opt/sd >/dev/null
prefix=$scratch/destdir/opt/sd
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

echo "== make deb"
make deb >/dev/null
deb=$(ls build-release/*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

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
