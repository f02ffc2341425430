#!/usr/bin/env bash
# Speed 10 in a real terminal (tmux, 80x50): the time from the key that plays a 1 MiB piece of
# art to its last line on the screen, beside the yardstick of the same run, the same file
# through `iconv -f CP437 -t UTF-8 FILE | cat` into an equal pane (from the key that starts it).
# Then a 100 MB piece the same way (the viewer only, unless --big-yardstick). Each figure is the
# median of N runs (default 5); the screen is looked at every few milliseconds, which bounds
# how fine the figures are.
#
# usage: artshow_speed10.sh [--runs N] [--big-mb M] [--big-yardstick] [ARTSHOW_BINARY]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=5
big_mb=100
big_yardstick=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --big-mb) big_mb=$2; shift 2 ;;
    --big-yardstick) big_yardstick=1; shift ;;
    --help|-h) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "artshow_speed10: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
binary=$(realpath "${1:-$here/../build/bin/artshow}")
if [[ ! -x $binary ]]; then
  echo "artshow_speed10: $binary is not built" >&2
  exit 2
fi
for tool in tmux iconv python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "artshow_speed10: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
# A server (and socket) a pane: a killed server removes its socket as it goes.
socket=$work/tmux-first.sock
tmux_() { tmux -S "$socket" "$@"; }
trap 'for s in "$work"/tmux-*.sock; do tmux -S "$s" kill-server >/dev/null 2>&1 || true; done; rm -rf "$work"' EXIT
marker="LAST LINE OF THE ART"

# Coloured lines of blocks and shades, 78 columns, the marker last: art as a pack has it.
make_art() {  # FILE BYTES
  python3 - "$1" "$2" "$marker" <<'PY'
import sys
path, size, marker = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
glyphs = bytes([0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0xC4, 0xCD])
lines = [b"\x1b[1;3%dm" % (i % 8) + bytes(glyphs[(i + j) % 8] for j in range(72)) +
         b" %05d\r\n" % i for i in range(512)]
block = b"".join(lines)
end = b"\x1b[0m" + marker + b"\r\n"
with open(path, "wb") as f:
    left = size - len(end)
    while left > 0:
        piece = block[:left]
        f.write(piece)
        left -= len(piece)
    f.write(end)
PY
}

now_ns() { date +%s%N; }

wait_text() {  # TEXT [ROW]: until the pane shows TEXT (on ROW, 1-based)
  local deadline=$(($(now_ns) + 120000000000))
  while :; do
    if [[ -n ${2:-} ]]; then
      tmux_ capture-pane -p -t main | sed -n "${2}p" | grep -qF -- "$1" && return 0
    else
      tmux_ capture-pane -p -t main | grep -qF -- "$1" && return 0
    fi
    (($(now_ns) < deadline)) || { echo "artshow_speed10: '$1' did not show:" >&2; tmux_ capture-pane -p -t main >&2; exit 1; }
    sleep 0.002
  done
}

start_pane() {  # DIR COMMAND...
  local dir=$1
  shift
  tmux_ kill-server >/dev/null 2>&1 || true
  socket=$(mktemp -u "$work/tmux-XXXXXX.sock")
  tmux_ -f /dev/null new-session -d -x 80 -y 50 -s main -c "$dir" -e COLORTERM=truecolor "$@"
  tmux_ set-option -g escape-time 0 >/dev/null
  tmux_ set-option -g window-size manual >/dev/null
}

# Milliseconds from the key to the marker on the screen, for the viewer on PACK.
viewer_ms() {  # PACK
  start_pane "$1" "$(printf '%q' "$binary"); sleep 600"
  wait_text "EXiT" 2
  tmux_ send-keys -t main Enter
  wait_text "ANSis" 18
  local t0
  t0=$(now_ns)
  tmux_ send-keys -t main 1
  wait_text "$marker"
  echo $((($(now_ns) - t0) / 1000))
}

# The same for iconv | cat, started by a key in a waiting shell.
yardstick_ms() {  # FILE
  start_pane "$work" "sh -c 'read x; iconv -f CP437 -t UTF-8 $(printf '%q' "$1") | cat; sleep 600'"
  sleep 0.3
  local t0
  t0=$(now_ns)
  tmux_ send-keys -t main Enter
  wait_text "$marker"
  echo $((($(now_ns) - t0) / 1000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

measure() {  # LABEL BYTES YARDSTICK(0|1)
  local pack=$work/pack-$2
  mkdir -p "$pack"
  make_art "$pack/BIG.ANS" "$2"
  local viewer yard="" i
  viewer=$(for ((i = 0; i < runs; i++)); do viewer_ms "$pack"; done | median)
  if [[ $3 == 1 ]]; then
    yard=$(for ((i = 0; i < runs; i++)); do yardstick_ms "$pack/BIG.ANS"; done | median)
  fi
  awk -v l="$1" -v v="$viewer" -v y="$yard" 'BEGIN {
    printf "%s at Speed 10, key to last line: %.1f ms", l, v / 1000
    if (y != "") printf "; iconv | cat: %.1f ms; the viewer is %.1f times as fast", y / 1000, y / v
    printf "\n"
  }'
}

measure "1 MiB" $((1 << 20)) 1
if ((big_mb > 0)); then
  runs=$(((runs + 1) / 2))
  measure "$big_mb MB" $((big_mb * 1000 * 1000)) "$big_yardstick"
fi
