#!/usr/bin/env bash
# What the game's window costs, measured under a virtual display at each given size: CPU per
# phase (the menu with its disc moving, the match standing, play with keys held; the median
# of three 5 s windows, in per cent of one core), peak RSS, time from start to the first frame,
# the pace of passes, and whether OpenGL or LLVM got mapped. Debian's tuxpuck, when installed,
# is measured in the same run (its title and board standing, then play with the mouse).
# Run by hand, on a quiet machine; about two minutes a size.
#
#   tools/bench-window.sh [WxH ...]         default: 1024x768 1920x1080
#   GAME=path/to/blixo-blaxo GAME_ARGS=--scale tools/bench-window.sh 1920x1080
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/gui/lib.sh"
game=${GAME:-$root/build/blixo-blaxo}
peer=/usr/games/tuxpuck
read -r -a game_args <<<"${GAME_ARGS:-}"
[ $# -gt 0 ] || set -- 1024x768 1920x1080
work=$WORK
trap 'kill "${DRIVER:-}" "${PROG:-}" 2>/dev/null || true; stop_display; rm -rf "$work"' EXIT

micros() { python3 -c 'import time; print(int(time.monotonic() * 1e6))'; }

# CPU of process $1 over three 5 s windows: prints the median; the windows' monotonic spans
# go to $2 (for the pass statistics of the phase).
cpu_median() {
  local hz t0 t1 a b i
  hz=$(getconf CLK_TCK)
  for i in 1 2 3; do
    a=$(micros)
    t0=$(awk '{print $14 + $15}' "/proc/$1/stat")
    sleep 5
    t1=$(awk '{print $14 + $15}' "/proc/$1/stat")
    b=$(micros)
    echo "$a $b" >>"$2"
    echo "$(((t1 - t0) * 10000 / hz / 5))"
  done | sort -n | sed -n 2p | awk '{printf "%.1f", $1 / 100}'
}

peak_rss() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
gl_mapped() { grep -qiE 'libLLVM|_dri\.so|libGLX|libEGL' "/proc/$1/maps" && echo yes || echo no; }

# Pass interval and a pass's CPU (p50 / p99, ms) in the windows listed in file $2.
pass_stats() {
  python3 - "$1" "$2" <<'PY'
import sys
log, spans = sys.argv[1], [tuple(map(int, l.split())) for l in open(sys.argv[2])]
passes = [tuple(map(int, l.split()[1:])) for l in open(log) if l.startswith("pass ")]
gaps, cpus = [], []
for (t0, c0), (t1, c1) in zip(passes, passes[1:]):
    if any(a <= t0 and t1 <= b for a, b in spans):
        gaps.append((t1 - t0) / 1000)
        cpus.append((c1 - c0) / 1000)
def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p / 100 * len(v)))] if v else float("nan")
print(f"{pct(gaps, 50):.1f}/{pct(gaps, 99):.1f} ms  {pct(cpus, 50):.2f}/{pct(cpus, 99):.2f} ms")
PY
}

# Holds player 1's and player 2's keys in turn, and closes every goal pause.
play_keys() {
  while :; do
    xdotool keydown d keydown Up
    sleep 0.4
    xdotool keyup d keyup Up key space keydown a keydown Down
    sleep 0.4
    xdotool keyup a keyup Down
  done
}

# Moves the mouse about the peer's board.
play_mouse() {
  while :; do
    for x in 200 320 440 320; do xdotool mousemove "$x" 380; sleep 0.1; done
  done
}

# CPU while the driver function $1 plays (see cpu_median), then the process's peak RSS and
# whether it maps OpenGL; ends the process (with $2 as the signal). Sets PLAY, RSS and GL.
play_and_end() {  # driver signal spans
  "$1" &
  DRIVER=$!
  PLAY=$(cpu_median "$PROG" "$3")
  kill "$DRIVER"; wait "$DRIVER" 2>/dev/null || true; DRIVER=
  RSS=$(peak_rss "$PROG")
  GL=$(gl_mapped "$PROG")
  kill "-$2" "$PROG"; wait "$PROG" 2>/dev/null || true; PROG=
}

row() { printf '%-10s %-12s %5s %% %5s %% %5s %% %7s MB %15s ms  %s  %s  %s\n' "$@"; }

bench_game() {  # size
  local log=$work/pass.log start frame disc match
  rm -f "$log"
  : >"$work/disc"; : >"$work/play"; : >"$work/match"
  start=$(date +%s%6N)
  BLIXO_PASS_LOG=$log SDL_AUDIODRIVER=dummy "$game" "${game_args[@]}" 2>"$work/game.err" &
  PROG=$!
  for _ in $(seq 200); do grep -q '^frame' "$log" 2>/dev/null && break; sleep 0.05; done
  # A build without the pass log: the menu on screen instead.
  [ -s "$log" ] && frame=$(awk -v s="$start" '/^frame/ {printf "%d (CPU %d)", ($2 - s) / 1000, $3 / 1000; exit}' "$log") ||
    { frame=-; touch "$log"; wait_for_pixel "$work/shot.png" 274 100 ffff00 30; }
  sleep 1
  disc=$(cpu_median "$PROG" "$work/disc")
  # NEXT, then the intro's six seconds.
  if [[ " ${game_args[*]} " = *" --scale "* ]]; then
    xdotool mousemove $(scaled_at 719 567) click 1
  else
    xdotool mousemove 719 567 click 1
  fi
  sleep 7
  match=$(cpu_median "$PROG" "$work/match")
  play_and_end play_keys TERM "$work/play"
  row "$1" blixo-blaxo "$disc" "$match" "$PLAY" "$RSS" "$frame" "$(pass_stats "$log" "$work/disc")" \
    "$(pass_stats "$log" "$work/play")" "$GL"
}

bench_peer() {  # size
  local home=$work/home still
  mkdir -p "$home"
  : >"$work/peer"
  HOME=$home SDL_AUDIODRIVER=dummy "$peer" 2>/dev/null &
  PROG=$!
  sleep 3
  xdotool mousemove 320 380 click 1
  sleep 5
  still=$(cpu_median "$PROG" "$work/peer")
  # It asks before quitting; a signal it cannot catch ends it.
  play_and_end play_mouse KILL "$work/peer"
  row "$1" tuxpuck "$still" - "$PLAY" "$RSS" - - - "$GL"
}

echo "size       program      menu/idle  match    play    peak RSS     1st frame     pass gap, CPU p50/p99: menu | play  GL"
for size in "$@"; do
  start_display "$size"
  bench_game "$size"
  [ -x "$peer" ] && bench_peer "$size"
  stop_display
done
