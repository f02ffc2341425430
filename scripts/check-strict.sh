#!/usr/bin/env bash
# The layers linked as strict shared libraries, and a check that the strictness bites: in a
# copy of the sources with one library a layer uses left out of its link, that layer must not
# build, for want of the symbols it no longer names.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset strict >/dev/null
cmake --build --preset strict

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$scratch"
# Each row: the layer, what it uses, its link line in pc/CMakeLists.txt, that line without
# it, and a symbol the layer then lacks.
rows=(
  "pc_terminal_run|pc_terminal|target_link_libraries(pc_terminal_run PUBLIC pc_dos PRIVATE pc_terminal pc_window_run)|target_link_libraries(pc_terminal_run PUBLIC pc_dos PRIVATE pc_window_run)|pc::terminal::"
  "pc_terminal|libtinfo|target_link_libraries(pc_terminal PRIVATE PkgConfig::TINFO)||setupterm"
  "pc_dos|libzip|target_link_libraries(pc_dos PRIVATE PkgConfig::LIBZIP)||zip_"
)
cmakelists=$scratch/pc/CMakeLists.txt
original=$(<"$cmakelists")
for row in "${rows[@]}"; do
  IFS='|' read -r layer uses line without symbol <<<"$row"
  if [[ $original != *"$line"* ]]; then
    echo "check-strict: pc/CMakeLists.txt no longer has '$line'" >&2
    exit 1
  fi
  printf '%s\n' "${original/"$line"/"$without"}" >"$cmakelists"
  (cd "$scratch" && cmake --preset strict >/dev/null)
  if out=$(cmake --build "$scratch/build-strict" --target "$layer" 2>&1); then
    echo "check-strict: $layer linked without $uses" >&2
    exit 1
  fi
  if ! grep -qF "undefined reference to \`$symbol" <<<"$out"; then
    echo "check-strict: $layer failed without $uses, but not for want of $symbol:" >&2
    echo "$out" | tail -n 20 >&2
    exit 1
  fi
  echo "check-strict: $layer without $uses does not link, as it should not"
done
