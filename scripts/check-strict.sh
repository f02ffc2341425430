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
# Each row: the file that links the layer, the layer, what it uses, its link line, that line
# without it, and a symbol the layer then lacks.
rows=(
  'pc/start/CMakeLists.txt|pc_start|pc_terminal|target_link_libraries(pc_start PUBLIC pc_dos PRIVATE pc_terminal ${CMAKE_DL_LIBS})|target_link_libraries(pc_start PUBLIC pc_dos PRIVATE ${CMAKE_DL_LIBS})|pc::terminal::'
  'pc/start/CMakeLists.txt|sd_window|pc_window|target_link_libraries(sd_window PRIVATE pc_window pc_png)|target_link_libraries(sd_window PRIVATE pc_png)|pc::window::'
  'pc/CMakeLists.txt|pc_terminal|pc_loader|target_link_libraries(pc_terminal PRIVATE pc_loader ZLIB::ZLIB)|target_link_libraries(pc_terminal PRIVATE ZLIB::ZLIB)|pc::host::SharedLibrary'
  'pc/CMakeLists.txt|pc_dos|libzip|target_link_libraries(pc_dos PRIVATE PkgConfig::LIBZIP)||zip_'
)
for row in "${rows[@]}"; do
  IFS='|' read -r file layer uses line without symbol <<<"$row"
  cmakelists=$scratch/$file
  original=$(<"$cmakelists")
  if [[ $original != *"$line"* ]]; then
    echo "check-strict: $file no longer has '$line'" >&2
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
  printf '%s\n' "$original" >"$cmakelists"
  echo "check-strict: $layer without $uses does not link, as it should not"
done
