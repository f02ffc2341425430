#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a bounded time; fails on any
# finding (crash, sanitizer report, leak, timeout) and keeps the input that caused it.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 60)
#
# FUZZ_BUILD_DIR overrides the preset's build folder; FUZZ_MAX_LEN the largest input (8192).
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2
  exit 2
fi
max_len="${FUZZ_MAX_LEN:-8192}"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" >/dev/null

shopt -s nullglob
targets=("$build_dir"/bin/*_fuzz)
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

# Real art and text as the first inputs, when the shared corpus is beside the checkout.
seeds=()
for dir in "$root/../shared/corpus/ansi" "$root/../shared/corpus/text" "$root/../shared/corpus/other"; do
  [ -d "$dir" ] && seeds+=("$dir")
done

# A few small archives for the ZIP drive's targets: stored, deflated, empty and a folder entry.
zip_seeds="$work/zip-seeds"
mkdir -p "$zip_seeds"
python3 - "$zip_seeds" <<'PY'
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/two.zip", "w") as z:
    z.writestr("A.ANS", b"\x1b[1;31mred\r\n" * 20, zipfile.ZIP_STORED)
    z.writestr("B.NFO", b"info line\r\n" * 50, zipfile.ZIP_DEFLATED)
with zipfile.ZipFile(d + "/folder.zip", "w") as z:
    z.writestr("SUB/", b"")
    z.writestr("EMPTY.TXT", b"", zipfile.ZIP_DEFLATED)
PY

passed=0
failed=0
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  mkdir -p "$work/$name"
  target_seeds=(${seeds[@]+"${seeds[@]}"})
  [[ "$name" == zip_drive* ]] && target_seeds+=("$zip_seeds")
  echo "fuzz: $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work/$name" ${target_seeds[@]+"${target_seeds[@]}"} \
      >"$work/$name.log" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$work/$name.log" || true
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED; the input is in $artifacts:" >&2
    tail -n 40 "$work/$name.log" >&2
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
