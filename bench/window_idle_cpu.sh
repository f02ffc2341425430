#!/usr/bin/env bash
# CPU time the programs take while they wait in their window, on a private virtual X server
# (Xvfb, no GPU): artshow at its main screen (the cursor blinking), reqgen in a form field
# (the group name shimmering, the cursor blinking), each over N seconds (default 10).
# Target: below 0.5% of one core.
#
# usage: window_idle_cpu.sh [--seconds N] BIN_DIR
set -euo pipefail

seconds=10
while [[ $# -gt 0 ]]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --help|-h) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [[ $# -ne 1 ]]; then
  echo "usage: window_idle_cpu.sh [--seconds N] BIN_DIR" >&2
  exit 2
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_idle_cpu: $tool is not installed" >&2; exit 2; }
done
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

ticks() {
  local stat
  stat=$(cat "/proc/$1/stat") || { echo "window_idle_cpu: the program has ended" >&2; exit 1; }
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

# measure WHAT DIR PROGRAM KEYWAIT "KEY ..."
measure() {
  local what=$1 dir=$2 program=$3 settle=$4 keys=$5
  (cd "$dir" && exec "$bin/$program" --window </dev/null >/dev/null 2>&1) &
  local pid=$!
  pids+=("$pid")
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$program\$" 2>/dev/null | head -1) && [[ -n $id ]] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$id"
  sleep "$settle"
  for key in $keys; do xdotool key "$key"; sleep 0.5; done
  sleep 1
  local hz start end
  hz=$(getconf CLK_TCK)
  start=$(ticks "$pid")
  sleep "$seconds"
  end=$(ticks "$pid")
  kill "$pid"
  awk -v t="$((end - start))" -v hz="$hz" -v s="$seconds" -v w="$what" 'BEGIN {
    pct = 100 * t / hz / s
    printf "window %-32s %5.2f%% of one core (%d ticks of 1/%d s in %d s); target below 0.5%%: %s\n",
           w, pct, t, hz, s, (pct < 0.5 ? "met" : "NOT met")
  }'
}

measure "artshow at the main screen:" "$here/../demo" artshow 1 ""
measure "reqgen in a form field:" "$work" reqgen 9 "space Return a b Return"
