#!/usr/bin/env bash
# The README's first command as a newcomer types it: `make run` in an 80x50 terminal shows the
# viewer's main screen on the demo pack, and EXiT ends it with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
# A private tmux server whose socket lives, and goes, with the scratch folder.
work=$(mktemp -d)
session=sd-check-run
status=$work/status
tmux() { command tmux -S "$work/tmux.sock" "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

tmux new-session -d -s "$session" -x 80 -y 50 \
  "make run; echo \$? > '$status'; sleep 60"
shown=
for _ in $(seq 1 600); do
  screen=$(tmux capture-pane -p -t "$session" 2>/dev/null) || break
  if grep -q "art viewer version 1.20" <<<"$screen"; then
    shown=yes
    break
  fi
  sleep 0.5
done
if [ -z "$shown" ]; then
  echo "check-run: make run did not show the main screen" >&2
  tmux capture-pane -p -t "$session" >&2 || true
  exit 1
fi
# Six steps right from ANSi is EXiT; the credits it shows take a few seconds.
for _ in 1 2 3 4 5 6; do
  tmux send-keys -t "$session" Right
  sleep 0.3
done
tmux send-keys -t "$session" Enter
for _ in $(seq 1 120); do
  if [ -s "$status" ]; then
    code=$(cat "$status")
    [ "$code" = 0 ] || { echo "check-run: make run ended with $code" >&2; exit 1; }
    echo "check-run: make run showed the main screen and EXiT ended it with 0"
    exit 0
  fi
  sleep 0.25
done
echo "check-run: EXiT did not end the viewer" >&2
exit 1
