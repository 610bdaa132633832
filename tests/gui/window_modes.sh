#!/usr/bin/env bash
# The ways the game meets the display: --scale fills a 1920x1080 display with the rink, bars
# at the sides, and NEXT answers at its scaled place; --window opens an 800 x 600 window; with
# both the window can be resized and the canvas follows; a 95-character name stays inside its
# label on the match screen. Screen shots go to $SHOTS (default: a temporary folder).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: window_modes.sh path/to/blixo-blaxo}
shots=${SHOTS:-$(mktemp -d)}
mkdir -p "$shots"
GAME_ERR=$shots/stderr.txt

run() { start_game env SDL_AUDIODRIVER=dummy "$game" "$@"; }

# The game's window and its place: sets WINDOW, X, Y, WIDTH and HEIGHT.
find_window() {
  for _ in $(seq 100); do
    WINDOW=$(xdotool search --onlyvisible --name '^Blixo-Blaxo!$' 2>/dev/null | head -n1) && [ -n "$WINDOW" ] && break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || fail "no window named Blixo-Blaxo!"
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
}

step "--scale on a wide display"
# The canvas 1080 pixels high in the middle, black bars beside it.
start_display 1920x1080
run --scale
wait_for_menu "$shots/scaled-menu.png" 30 scaled_at
# shellcheck disable=SC2046
expect_pixel "$shots/scaled-menu.png" $(scaled_at 399 189) ff0000 "scaled menu disc"
expect_pixel "$shots/scaled-menu.png" 100 540 000000 "left bar"
expect_pixel "$shots/scaled-menu.png" 1819 540 000000 "right bar"
click_next scaled_at
wait_for_match "$shots/scaled.png" 20 scaled_at
for check in "400 0 385db0 top edge" "400 599 122d71 bottom edge" "380 536 20e0f0 bottom bumper" \
  "105 71 ffd21a top-left corner step" "52 231 e02020 left goal line"; do
  read -r x y colour what <<<"$check"
  # shellcheck disable=SC2046
  expect_pixel "$shots/scaled.png" $(scaled_at "$x" "$y") "$colour" "scaled $what"
done
[ "$(scaled_at 400 599 | cut -d' ' -f2)" = 1079 ] || fail "the scaled rink does not reach the bottom"
stop_game
stop_display

step "--window"
# An 800 x 600 window with the game's title, showing the menu.
start_display
run --window
find_window
[ "${WIDTH}x$HEIGHT" = 800x600 ] || fail "the window is ${WIDTH}x$HEIGHT"
in_window() { echo $((X + $1)) $((Y + $2)); }
wait_for_menu "$shots/window.png" 30 in_window
stop_game

step "--window --scale, resized"
# The window shows the whole canvas at its new size, and NEXT answers where it is shown.
run --window --scale
find_window
xdotool windowsize "$WINDOW" 1000 500
sleep 0.5
find_window
[ "${WIDTH}x$HEIGHT" = 1000x500 ] || fail "the resized window is ${WIDTH}x$HEIGHT"
at() { echo $((X + 167 + $1 * 500 / 600)) $((Y + $2 * 500 / 600)); }  # 667 x 500, centred
wait_for_menu "$shots/window-scaled.png" 10 at
expect_pixel "$shots/window-scaled.png" $((X + 80)) $((Y + 250)) 000000 "bar of the resized window"
click_next at
wait_for_match "$shots/window-scaled-match.png" 20 at
stop_game
stop_display

# A long name is cut at its label's right edge (pl1 ends at x 368): beside it the match
# screen looks as it does with a short name.
start_display
name_at_match() {  # name shot
  step "the name '$1' on the match screen"
  run
  wait_for_menu "$2"
  xdotool mousemove 250 420 click 1 type "$1"
  click_next
  wait_for_match "$2"
  sleep 0.5
  shot "$2"
  stop_game
}
long=$(printf 'Wolfgang Amadeus %.0s' $(seq 6) | cut -c1-95)
name_at_match Ann "$shots/short-name.png"
name_at_match "$long" "$shots/long-name.png"
step "the long name beside the short one"
differ() { compare -metric AE -extract "$1" "$shots/short-name.png" "$shots/long-name.png" null: 2>&1 || true; }
[ "$(differ 432x60+368+540)" = 0 ] || fail "the long name shows right of its label: $(differ 432x60+368+540) pixels"
[ "$(differ 296x40+72+560)" != 0 ] || fail "the long name is not shown in its label"
echo "window modes passed; screen shots in $shots"
