#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The list of what make install put where, and its removal by make uninstall.
#
#   scripts/installed-files.sh add LIST DESTDIR MANIFEST   add CMake's install manifest to LIST
#   scripts/installed-files.sh remove LIST                 remove every file LIST names
#
# LIST holds the files as they landed (with DESTDIR), one a line, each install's added to the
# earlier ones', so that one uninstall removes every install made from this checkout. Removing
# leaves alone whatever is no longer a file or a link there, and takes away only the folders of
# this package's own that it leaves empty.
set -euo pipefail
what=${1:-}
list=${2:-}
case $what in
  add)
    destdir=${3:-}
    manifest=${4:-}
    [ -r "$manifest" ] || { echo "installed-files: no install manifest $manifest" >&2; exit 1; }
    {
      [ -f "$list" ] && cat "$list"
      while IFS= read -r path || [ -n "$path" ]; do
        [ -z "$path" ] && continue
        # CMake lists the paths with DESTDIR in front or without it, by version.
        if [ -n "$destdir" ] && [[ $path != "$destdir"/* ]]; then
          path=${destdir%/}$path
        fi
        printf '%s\n' "$path"
      done <"$manifest"
    } | sort -u >"$list.new"
    mv "$list.new" "$list"
    echo "installed $(wc -l <"$list") files, listed in $list (make uninstall removes them)"
    ;;
  remove)
    if [ ! -f "$list" ]; then
      echo "uninstall: nothing to remove ($list is missing: make install writes it)" >&2
      exit 1
    fi
    removed=0
    while IFS= read -r path || [ -n "$path" ]; do
      [ -z "$path" ] && continue
      if [ -f "$path" ] || [ -L "$path" ]; then
        rm -f -- "$path"
        removed=$((removed + 1))
      fi
      dir=$(dirname -- "$path")
      while [[ $dir == */share/doc/staticdelirium* ]] && [ -d "$dir" ] && rmdir -- "$dir" 2>/dev/null; do
        dir=$(dirname -- "$dir")
      done
    done <"$list"
    rm -f -- "$list"
    echo "uninstall: removed $removed files"
    ;;
  *)
    echo "usage: installed-files.sh add LIST DESTDIR MANIFEST | remove LIST" >&2
    exit 2
    ;;
esac
