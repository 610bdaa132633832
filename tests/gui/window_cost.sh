#!/usr/bin/env bash
# What the window costs on a large display (1920x1080) through the menu and a little play:
# no OpenGL, LLVM or DRI driver mapped (the game draws in software into the window's own
# buffer) and a peak RSS of at most 48 MB.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: window_cost.sh path/to/blixo-blaxo}
start_display 1920x1080
start_game env SDL_AUDIODRIVER=dummy "$game"
step "start menu"
wait_for_menu "$WORK/shot.png"
step "match"
click_next
wait_for_match "$WORK/shot.png"
xdotool keydown d keydown Up
sleep 1
xdotool keyup d keyup Up keydown a keydown Down
sleep 1
xdotool keyup a keyup Down

step "what the game maps"
mapped=$(awk '{print $6}' "/proc/$GAME_PID/maps" | grep -E 'libLLVM|_dri\.so|libGLX|libEGL|libGL\.' | sort -u || true)
[ -z "$mapped" ] || fail "the game maps OpenGL or LLVM:" $mapped
step "peak RSS"
peak=$(awk '/VmHWM/ {print $2}' "/proc/$GAME_PID/status")
echo "peak RSS $((peak / 1024)) MB"
[ "$peak" -le $((48 * 1024)) ] || fail "peak RSS $((peak / 1024)) MB passes 48 MB"
