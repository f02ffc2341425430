#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion in an interactive bash in tmux, as a user types: each line of the table
# is typed, Tab pressed, and the line as bash completed it compared.
#
#   completion_test.sh BIN_DIR COMPLETION_SCRIPT
set -euo pipefail
bin=$(cd "$1" && pwd)
script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
tmux() { command tmux -S "$work/tmux.sock" "$@"; }
# The server's bash may still be going when the folder goes: no history, and a second try.
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work" || true; }' EXIT
mkdir "$work/packs" && touch "$work/packs/SD-WINTER.ZIP"

# typed | the line after Tab
cases=(
  "artshow --win|artshow --window "
  "artshow --aspect=sq|artshow --aspect=square "
  "reqgen --ver|reqgen --version "
  "ansiscreen --mode 80x5|ansiscreen --mode 80x50 "
  "ansiscreen --do|ansiscreen --dots "
  "artshow SD-W|artshow SD-WINTER.ZIP "
  "artshow -- --w|artshow -- --w"
)
tmux new-session -d -s c -x 120 -y 10 -c "$work/packs" \
  "env -i HOME='$work' HISTFILE=/dev/null TERM=xterm PATH='$bin:/usr/bin:/bin' PS1='$ ' bash --norc --noprofile"
tmux send-keys -t c "source '$script'" Enter
failed=0
for case in "${cases[@]}"; do
  typed=${case%%|*}
  want=${case#*|}
  tmux send-keys -t c C-u clear Enter
  sleep 0.2
  tmux send-keys -t c -l "$typed"
  tmux send-keys -t c Tab
  got=
  for _ in $(seq 1 40); do
    sleep 0.1
    got=$(tmux capture-pane -p -t c | grep '^\$ ' | tail -n 1)
    got=${got#\$ }
    [ "$got" = "${want%% }" ] && break
  done
  # capture-pane drops trailing blanks: the space after a whole word is checked by the cursor.
  if [ "$got" != "${want%% }" ]; then
    echo "FAIL: '$typed' + Tab gave '$got', not '$want'"
    failed=1
  elif [[ $want == *" " ]] && [ "$(tmux display -p -t c '#{cursor_x}')" != $((${#want} + 2)) ]; then
    echo "FAIL: '$typed' + Tab did not end the word with a blank"
    failed=1
  else
    echo "ok: '$typed' + Tab -> '$want'"
  fi
done
exit $failed
