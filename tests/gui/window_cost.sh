#!/usr/bin/env bash
# What the window costs on a large display (1920x1080) through the menu and a little play:
# no OpenGL, LLVM or DRI driver mapped (the game draws in software into the window's own
# buffer) and a peak RSS of at most 48 MB.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: window_cost.sh path/to/blixo-blaxo}
work=$(mktemp -d)
start_display 1920x1080
trap 'kill "${GAME:-}" 2>/dev/null || true; stop_display; rm -rf "$work"' EXIT

SDL_AUDIODRIVER=dummy "$game" 2>"$work/stderr.txt" &
GAME=$!
wait_for_pixel "$work/shot.png" 274 100 ffff00 30
xdotool mousemove 719 567 click 1
wait_for_pixel "$work/shot.png" 128 316 000000 20
xdotool keydown d keydown Up
sleep 1
xdotool keyup d keyup Up keydown a keydown Down
sleep 1
xdotool keyup a keyup Down

mapped=$(awk '{print $6}' "/proc/$GAME/maps" | grep -E 'libLLVM|_dri\.so|libGLX|libEGL|libGL\.' | sort -u || true)
[ -z "$mapped" ] || { echo "the game maps OpenGL or LLVM:" $mapped >&2; exit 1; }
peak=$(awk '/VmHWM/ {print $2}' "/proc/$GAME/status")
echo "peak RSS $((peak / 1024)) MB"
[ "$peak" -le $((48 * 1024)) ] || { echo "peak RSS $((peak / 1024)) MB passes 48 MB" >&2; exit 1; }
