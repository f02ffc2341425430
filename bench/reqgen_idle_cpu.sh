#!/usr/bin/env bash
# CPU time reqgen takes while it waits: in the menu, in a form field (the group name shimmering)
# and on the notes page, each over N seconds (default 10) in tmux at 80x25; targets below 0.3% of
# one core and at most about 100 wake-ups a second. Then the shimmer's speed in steps a second,
# read off the screen: a letter takes 612 steps (one step a millisecond is 1000).
#
# usage: reqgen_idle_cpu.sh [--seconds N] BINARY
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
  echo "usage: reqgen_idle_cpu.sh [--seconds N] BINARY" >&2
  exit 2
fi
binary=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The title takes about seven seconds; keys typed meanwhile are dropped by the logo screen, and a
# blank does nothing in the menu, so blanks 0.5 s apart simply let the time pass.
title=$(printf 'Space %.0s' $(seq 1 18))
enters=$(printf 'Enter %.0s' $(seq 1 24))
measure() {
  local what=$1 keys=$2 out
  out=$(bash "$here/idle_cpu.sh" --dir "$work" --size 80x25 --seconds "$seconds" --keys "$keys" \
        "$binary")
  pct=$(sed -n 's/.*: \([0-9.]*\)% of one core.*/\1/p' <<<"$out")
  woke=$(sed -n 's/.*; \([0-9]*\) wake-ups a second.*/\1/p' <<<"$out")
  awk -v w="$what" -v p="$pct" -v k="$woke" 'BEGIN {
    printf "reqgen %-28s %6.3f%% of one core (target below 0.3%%: %s), %4d wake-ups a second (target at most 100: %s)\n",
           w, p, (p < 0.3 ? "met" : "NOT met"), k, (k <= 100 ? "met" : "NOT met")
  }'
}
measure "waiting in the menu:" "$title"
measure "waiting in a form field:" "$title Enter a b Enter"
measure "waiting on the notes:" "$title Enter a b Enter $enters"

# The shimmer's speed: which letter of row 2, columns 60-74, is lit, sampled over the time.
socket=$work/tmux.sock
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
tmux_ -f /dev/null new-session -d -x 80 -y 25 -s main -c "$work" "exec $(printf '%q' "$binary")"
tmux_ set-option -g escape-time 0 >/dev/null
sleep 1
for key in $title Enter a b Enter; do
  tmux_ send-keys -t main "$key"
  sleep 0.5
done
sleep 1
# A lit letter is drawn in another colour than the dark grey of the rest of the name. One
# process samples the screen every 10 ms: a letter is lit for half a second only.
python3 - "$socket" "$seconds" <<'PY'
import re, subprocess, sys, time

socket, seconds = sys.argv[1], float(sys.argv[2])

def lit():
    row = subprocess.run(["tmux", "-S", socket, "capture-pane", "-p", "-e", "-t", "main"],
                         capture_output=True, text=True).stdout.split("\n")[1]
    cells, colour = [], ""
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", row, re.S):
        if m.group(1) is not None:
            colour = m.group(1)
        else:
            cells.append(colour)
    name = cells[59:74]
    grey = max(set(name), key=name.count) if name else ""
    return next((i for i, c in enumerate(name) if c != grey), -1)

# The rate is taken between the first and the last move seen.
moves, last, end = [], lit(), time.monotonic() + seconds
while time.monotonic() < end:
    now = lit()
    if now != -1 and now != last:
        moves.append(time.monotonic())
        last = now
    time.sleep(0.01)
if len(moves) < 2:
    sys.exit("reqgen shimmer: the lit letter did not move")
letters, span = len(moves) - 1, moves[-1] - moves[0]
print(f"reqgen shimmer: {letters} letters in {span:.1f} s, about {letters * 612 / span:.0f} "
      "steps a second (612 steps a letter)")
PY
