#!/usr/bin/env bash
# The CPU of a network game's two windows beside a local game's, in one run on one virtual
# display (run by hand): the start menu's disc loop, then a match with keys held, for a local
# game, then for a host and a guest over the loopback. Per cent of one core, over 10 s each.
#   tools/bench-network-window.sh [path/to/blixo-blaxo]
source "$(dirname "$0")/../tests/gui/lib.sh"
game=${1:-build/blixo-blaxo}
export HOME=$WORK SDL_AUDIODRIVER=dummy
start_display 1600x620

# Holds direction keys in the focused window for $1 seconds.
hold_keys() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    for k in Up Down; do xdotool keydown "$k"; sleep 0.5; xdotool keyup "$k"; done
  done
}
# Share of one core that process $1 used over $2 seconds, in per cent to a tenth.
cpu_percent() {
  local t0 t1
  t0=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep "$2"
  t1=$(awk '{print $14 + $15}' "/proc/$1/stat")
  awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.1f", d * 100 / hz / s }'
}
window_of() { xdotool search --sync --onlyvisible --pid "$1" | head -n1; }

start_game "$game" --window
alone=$GAME_PID
xdotool windowmove --sync "$(window_of "$alone")" 0 0
wait_for_menu "$WORK/shot.png"
menu_alone=$(cpu_percent "$alone" 10)
click_next
wait_for_match "$WORK/shot.png"
hold_keys 12 &
keys=$!
play_alone=$(cpu_percent "$alone" 10)
wait "$keys"
stop_game

port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')
start_game "$game" --window --host="$port"
host=$GAME_PID
xdotool windowmove --sync "$(window_of "$host")" 0 0
start_game "$game" --window --join="127.0.0.1:$port"
guest=$GAME_PID
xdotool windowmove --sync "$(window_of "$guest")" 800 0
wait_for_menu "$WORK/shot.png"
cpu_percent "$host" 10 >"$WORK/menu-host" &
measure=$!
menu_guest=$(cpu_percent "$guest" 10)
wait "$measure"
xdotool windowfocus --sync "$(window_of "$host")"
click_next
wait_for_match "$WORK/shot.png"
hold_keys 12 &
keys=$!
cpu_percent "$host" 10 >"$WORK/play-host" &
measure=$!
play_guest=$(cpu_percent "$guest" 10)
wait "$measure" "$keys"
end_process "$guest" 10
end_process "$host" 10
echo "CPU, per cent of one core     menu   play"
echo "local game                    $menu_alone      $play_alone"
echo "network game, host            $(cat "$WORK/menu-host")      $(cat "$WORK/play-host")"
echo "network game, guest           $menu_guest      $play_guest"
