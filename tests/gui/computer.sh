#!/usr/bin/env bash
# The game with --computer in a virtual display: player 2's name box says "Computer", and on
# the match screen the right mallet moves while the test presses no key at all.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: computer.sh path/to/blixo-blaxo}
shots=${SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
GAME_ERR=$shots/stderr.txt
start_display
start_game env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$game" --computer

step "start menu"
# The name in green in player 2's light yellow box.
wait_for_menu "$shots/menu.png"
expect_colour_in "$shots/menu.png" 200x40+550+405 00c000 "Computer in player 2's name box"

step "match"
# NEXT with the mouse; the match six seconds later, both mallets on their start places or
# the right one already on its way.
click_next
wait_for_match "$shots/match.png" 15

step "the computer plays"
# The right mallet leaves its start place; the left one, whose keys nobody presses, stays.
moved=
for _ in $(seq 30); do
  shot "$shots/match.png"
  if [ "$(pixel "$shots/match.png" 642 318)" != 000000 ]; then moved=1; break; fi
  sleep 0.3
done
[ -n "$moved" ] || fail "the right mallet stayed on its start place"
expect_colour_in "$shots/match.png" 220x500+540+40 000000 "right mallet in its zone"
expect_pixel "$shots/match.png" 128 316 000000 "left mallet on its start place"
echo "computer test passed; screen shots in $shots"
