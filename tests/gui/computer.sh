#!/usr/bin/env bash
# The game with --computer in a virtual display: player 2's name box says "Computer", and on
# the match screen the right mallet moves while the test presses no key at all.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: computer.sh path/to/blixo-blaxo}
shots=${SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
start_display
trap 'stop_display; kill "${GAME:-}" 2>/dev/null || true' EXIT

SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$game" --computer 2>"$shots/stderr.txt" &
GAME=$!

# The start menu: the name in green in player 2's light yellow box.
wait_for_pixel "$shots/menu.png" 274 100 ffff00 30
expect_colour_in "$shots/menu.png" 200x40+550+405 00c000 "Computer in player 2's name box"

# NEXT with the mouse; the match six seconds later, both mallets on their start places or
# the right one already on its way.
xdotool mousemove 719 567 click 1
wait_for_pixel "$shots/match.png" 128 316 000000 15

# The right mallet leaves its start place; the left one, whose keys nobody presses, stays.
moved=
for _ in $(seq 30); do
  shot "$shots/match.png"
  if [ "$(pixel "$shots/match.png" 642 318)" != 000000 ]; then moved=1; break; fi
  sleep 0.3
done
[ -n "$moved" ] || { echo "the right mallet stayed on its start place" >&2; exit 1; }
expect_colour_in "$shots/match.png" 220x500+540+40 000000 "right mallet in its zone"
expect_pixel "$shots/match.png" 128 316 000000 "left mallet on its start place"
echo "computer test passed; screen shots in $shots"
