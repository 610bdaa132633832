#!/usr/bin/env bash
# Plays the real game in a virtual display: menu, intro, match, a goal and its pause, the
# results screen and EXIT, checking what the window shows at known places, that the game idles
# quietly, and that Escape ends it. Screen shots go to $SHOTS (default: a temporary folder).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: play_through.sh path/to/blixo-blaxo}
shots=${SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
GAME_ERR=$shots/stderr.txt
start_display
start_game env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$game"

step "start menu"
# The yellow frame, a light yellow name box, the red disc.
wait_for_menu "$shots/menu.png"
expect_pixel "$shots/menu.png" 274 100 ffff00 "menu frame"
expect_pixel "$shots/menu.png" 340 435 ffff80 "player 1's name box"
expect_pixel "$shots/menu.png" 399 189 ff0000 "menu disc"
cpu=$(cpu_percent "$GAME_PID" 3)
[ "$cpu" -lt 10 ] || fail "the menu uses $cpu% of a core"

step "level, names, NEXT"
# Level 1 (its first strike from the start place scores within seconds at any clock second),
# two names, NEXT.
xdotool mousemove 60 110 click 1
xdotool mousemove 250 420 click 1 type "Ann"
xdotool mousemove 640 425 click 1 type "Bob"
sleep 0.5
shot "$shots/menu-filled.png"
expect_colour_in "$shots/menu-filled.png" 150x40+5+89 ffff00 "LEVEL 1 lit"
click_next
step "intro"
wait_for_pixel "$shots/intro.png" 950 700 808080 10

step "match screen"
# Six seconds later: goal lines, bumper, both mallets, the score's colour.
wait_for_match "$shots/match.png" 15
sleep 0.5
shot "$shots/match.png"
expect_pixel "$shots/match.png" 52 231 e02020 "left goal line"
expect_pixel "$shots/match.png" 747 300 e02020 "right goal line"
expect_pixel "$shots/match.png" 380 536 20e0f0 "bottom bumper"
expect_pixel "$shots/match.png" 105 71 ffd21a "top-left corner step"
expect_pixel "$shots/match.png" 128 316 000000 "left mallet"
expect_pixel "$shots/match.png" 133 317 e02020 "left mallet's arrowhead"
expect_pixel "$shots/match.png" 642 318 000000 "right mallet"
expect_colour_in "$shots/match.png" 64x57+0+542 ffff80 "left score"
cpu=$(cpu_percent "$GAME_PID" 3)
[ "$cpu" -lt 10 ] || fail "the idle match uses $cpu% of a core"

step "a goal"
# The left player strikes the puck to the right from his start place and back again until a
# goal opens the pause (the puck comes back into one goal or the other within seconds).
goal=
for _ in $(seq 12); do
  xdotool keydown d
  sleep 0.4
  xdotool keyup d
  for _ in $(seq 8); do
    shot "$shots/goal.png"
    if [ "$(pixel "$shots/goal.png" 630 150)" = 000000 ]; then goal=1; break 2; fi
    sleep 0.2
  done
  xdotool keydown a
  sleep 0.4
  xdotool keyup a
done
[ -n "$goal" ] || fail "no goal within half a minute of play"
expect_colour_in "$shots/goal.png" 511x83+126+144 ff0000 "GOAL !! in red"
xdotool key space
sleep 0.5
shot "$shots/after-goal.png"
[ "$(pixel "$shots/after-goal.png" 630 150)" != 000000 ] || fail "Space left the goal pause open"

step "keys move the mallet"
# The left player moves up: the mallet leaves its start place for the top of its zone.
# (The match clock started when the match screen opened; the results come 90 s after.)
xdotool keydown w
sleep 0.6
xdotool keyup w
shot "$shots/match-keys.png"
expect_pixel "$shots/match-keys.png" 128 95 000000 "left mallet at the top"
expect_pixel "$shots/match-keys.png" 128 316 2aa544 "rink where the mallet was"

step "results"
# Ninety seconds after the match began: the results screen (blue where the rink's red goal
# line was) with the names and scores.
for _ in $(seq 60); do
  shot "$shots/results.png"
  [ "$(pixel "$shots/results.png" 52 231 | cut -c1-2)" != e0 ] && break
  sleep 2
done
expect_pixel "$shots/results.png" 20 300 3d66bd "results background"
expect_colour_in "$shots/results.png" 300x90+80+186 ffffff "player 1's name"
expect_colour_in "$shots/results.png" 130x85+166+321 ffff80 "player 1's score"

step "EXIT"
# It ends the program at once.
xdotool mousemove 400 555 click 1
expect_game_ends 2 "EXIT"
echo "play-through passed; screen shots in $shots"
