#!/usr/bin/env bash
# CPU time a program takes while it waits for a key, on a real terminal (tmux).
#
# usage: idle_cpu.sh [--dir DIR] [--keys "KEY ..."] [--seconds N] [--size COLSxROWS] BINARY [ARGS...]
#
# Starts BINARY in a detached tmux session of its own (in DIR), sends the keys (tmux names,
# e.g. "Enter Down F1"; each after a pause) to bring it to the state to measure, settles for a
# second, then reads the process's own CPU time from /proc/PID/schedstat over N seconds
# (default 10). Prints the share of one core (the target is below 1%) and how often the process
# woke up (its voluntary context switches, from /proc/PID/status).
set -euo pipefail

dir=$PWD
keys=""
seconds=10
size=80x50
while [[ $# -gt 0 ]]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --help|-h) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    -*) echo "idle_cpu: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [[ $# -lt 1 ]]; then
  echo "usage: idle_cpu.sh [--dir DIR] [--keys \"KEY ...\"] [--seconds N] [--size COLSxROWS] BINARY [ARGS...]" >&2
  exit 2
fi
if ! command -v tmux >/dev/null 2>&1; then
  echo "idle_cpu: tmux is not installed" >&2
  exit 2
fi
binary=$(realpath "$1")
shift
if [[ ! -x $binary ]]; then
  echo "idle_cpu: $binary is not an executable" >&2
  exit 2
fi
cols=${size%x*}
rows=${size#*x}

# The socket in a folder of our own: tmux leaves it behind when the server is killed.
sockdir=$(mktemp -d)
socket=$sockdir/tmux.sock
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1 || true; rm -rf "$sockdir"' EXIT

cmd=$(printf '%q ' "$binary" "$@")
tmux_ -f /dev/null new-session -d -x "$cols" -y "$rows" -s main -c "$dir" -e COLORTERM=truecolor "exec $cmd"
tmux_ set-option -g escape-time 0 >/dev/null
pid=$(tmux_ display-message -p -t main '#{pane_pid}')
sleep 1
for key in $keys; do
  tmux_ send-keys -t main "$key"
  sleep 0.5
done
sleep 1

# Nanoseconds on a CPU: finer than the clock ticks of /proc/PID/stat, which at 100 a second
# cannot tell 0.2% from 0.3% in ten seconds.
cpu_ns() {
  local stat
  stat=$(cat "/proc/$pid/schedstat") || { echo "idle_cpu: the program has ended" >&2; exit 1; }
  echo "${stat%% *}"
}
wakeups() {
  awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status" ||
    { echo "idle_cpu: the program has ended" >&2; exit 1; }
}
start=$(cpu_ns)
woke=$(wakeups)
sleep "$seconds"
end=$(cpu_ns)
woke=$(($(wakeups) - woke))
used=$((end - start))
awk -v t="$used" -v s="$seconds" -v w="$woke" -v b="$(basename "$binary")" 'BEGIN {
  pct = 100 * t / 1e9 / s
  printf "%s: %.3f%% of one core while waiting (%.1f ms of CPU in %d s); target below 1%%: %s; %.0f wake-ups a second\n",
         b, pct, t / 1e6, s, (pct < 1 ? "met" : "NOT met"), w / s
}'
