#!/usr/bin/env bash
# What recording costs the game each pass, in its window under a virtual display: a match
# played by both players for 30 s with the recorder timed on either side (build/recording_window),
# then its median, 99th percentile and most per pass. Run by hand, on a quiet machine.
#
#   tools/bench-recording.sh [BUILD]      default: build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/gui/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
export SDL_AUDIODRIVER=dummy
start_display
coproc BENCH { cd "$build" && exec ./recording_window "$WORK/bench.rec" 2>>"$GAME_ERR"; }
GAME_PID=$BENCH_PID
wait_for_menu "$WORK/menu.png"
click_next
wait_for_match "$WORK/match.png" 15
RANDOM=1
play_both 30
xdotool key Escape
cat <&"${BENCH[0]}"
reap_game
echo "recording: $(wc -c <"$WORK/bench.rec") bytes"
