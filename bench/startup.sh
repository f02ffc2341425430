#!/usr/bin/env bash
# Start-up beside /bin/true: the wall time of a start that ends at once (artshow --help, a run
# that reads its arguments as a terminal run does and leaves before the terminal is taken) and
# of ansiscreen --png, and the shared libraries each maps, with a terminal run's (artshow on the
# demo pack in tmux) read from its /proc/PID/maps, with its resident size.
# Usage: startup.sh [BIN_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build-release/bin}
runs=${2:-300}
command -v tmux >/dev/null || { echo "startup: tmux is not installed" >&2; exit 2; }
work=$(mktemp -d)
socket=sd-startup-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
art=artshow/screens/mainscreen.ans

python3 - "$bin" "$runs" "$work" "$art" <<'PY'
import statistics, subprocess, sys, time
bin_dir, runs, work, art = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
commands = {
    "/bin/true": ["/bin/true"],
    "artshow --help": [f"{bin_dir}/artshow", "--help"],
    "ansiscreen --png": [f"{bin_dir}/ansiscreen", "--png", f"{work}/out.png", art],
}
for name, argv in commands.items():
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - t)
    print(f"{name:18} median {statistics.median(times) * 1000:.2f} ms, "
          f"min {min(times) * 1000:.2f} ms over {runs} runs")
PY

libraries() { grep -o '/[^ ]*\.so[^ ]*' | sort -u; }
echo "== ansiscreen --png maps:"
LD_DEBUG=libs LD_DEBUG_OUTPUT=$work/ld "$bin/ansiscreen" --png "$work/out.png" "$art" >/dev/null
grep -h 'calling init:' "$work"/ld.* | libraries | tee "$work/png.libs" | sed 's/^/  /'
echo "  ($(wc -l <"$work/png.libs") libraries)"

echo "== a terminal run (artshow on demo/ in tmux) maps:"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 50 "$bin/artshow demo"
pid=
for _ in $(seq 50); do
  pid=$(pgrep -P "$(tmux -L "$socket" display -p '#{pane_pid}')" -x artshow || true)
  [ -z "$pid" ] && pid=$(tmux -L "$socket" display -p '#{pane_pid}')
  [ -r "/proc/$pid/maps" ] && grep -q artshow "/proc/$pid/maps" && break
  sleep 0.1
done
sleep 0.5
libraries <"/proc/$pid/maps" | tee "$work/term.libs" | sed 's/^/  /'
echo "  ($(wc -l <"$work/term.libs") libraries; resident $(awk '/^VmRSS/ {print $2, $3}' "/proc/$pid/status"))"
