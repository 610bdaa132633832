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
trap 'kill "${GAME:-}" 2>/dev/null || true; stop_display' EXIT

run() { SDL_AUDIODRIVER=dummy "$game" "$@" 2>>"$shots/stderr.txt" & GAME=$!; }
end() { kill "$GAME"; wait "$GAME" 2>/dev/null || true; }

# The game's window and its place: sets WINDOW, X, Y, WIDTH and HEIGHT.
find_window() {
  for _ in $(seq 100); do
    WINDOW=$(xdotool search --onlyvisible --name '^Blixo-Blaxo!$' 2>/dev/null | head -n1) && [ -n "$WINDOW" ] && break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || { echo "no window named Blixo-Blaxo!" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
}

# --scale on a wide display: the canvas 1080 pixels high in the middle, black bars beside it.
start_display 1920x1080
run --scale
# shellcheck disable=SC2046
wait_for_pixel "$shots/scaled-menu.png" $(scaled_at 274 100) ffff00 30
expect_pixel "$shots/scaled-menu.png" $(scaled_at 399 189) ff0000 "scaled menu disc"
expect_pixel "$shots/scaled-menu.png" 100 540 000000 "left bar"
expect_pixel "$shots/scaled-menu.png" 1819 540 000000 "right bar"
xdotool mousemove $(scaled_at 719 567) click 1
wait_for_pixel "$shots/scaled.png" $(scaled_at 128 316) 000000 20
for check in "400 0 385db0 top edge" "400 599 122d71 bottom edge" "380 536 20e0f0 bottom bumper" \
  "105 71 ffd21a top-left corner step" "52 231 e02020 left goal line"; do
  read -r x y colour what <<<"$check"
  expect_pixel "$shots/scaled.png" $(scaled_at "$x" "$y") "$colour" "scaled $what"
done
[ "$(scaled_at 400 599 | cut -d' ' -f2)" = 1079 ] || { echo "the scaled rink does not reach the bottom" >&2; exit 1; }
end
stop_display

# --window: an 800 x 600 window with the game's title, showing the menu.
start_display
run --window
find_window
[ "${WIDTH}x$HEIGHT" = 800x600 ] || { echo "the window is ${WIDTH}x$HEIGHT" >&2; exit 1; }
wait_for_pixel "$shots/window.png" $((X + 274)) $((Y + 100)) ffff00 30
end

# --window --scale: resized, the window shows the whole canvas at its new size, and NEXT
# answers where it is shown.
run --window --scale
find_window
xdotool windowsize "$WINDOW" 1000 500
sleep 0.5
find_window
[ "${WIDTH}x$HEIGHT" = 1000x500 ] || { echo "the resized window is ${WIDTH}x$HEIGHT" >&2; exit 1; }
at() { echo $((X + 167 + $1 * 500 / 600)) $((Y + $2 * 500 / 600)); }  # 667 x 500, centred
wait_for_pixel "$shots/window-scaled.png" $(at 274 100) ffff00 10
expect_pixel "$shots/window-scaled.png" $((X + 80)) $((Y + 250)) 000000 "bar of the resized window"
xdotool mousemove $(at 719 567) click 1
wait_for_pixel "$shots/window-scaled-match.png" $(at 128 316) 000000 20
end
stop_display

# A long name is cut at its label's right edge (pl1 ends at x 368): beside it the match
# screen looks as it does with a short name.
start_display
name_at_match() {  # name shot
  run
  wait_for_pixel "$2" 274 100 ffff00 30
  xdotool mousemove 250 420 click 1 type "$1"
  xdotool mousemove 719 567 click 1
  wait_for_pixel "$2" 128 316 000000 20
  sleep 0.5
  shot "$2"
  end
}
long=$(printf 'Wolfgang Amadeus %.0s' $(seq 6) | cut -c1-95)
name_at_match Ann "$shots/short-name.png"
name_at_match "$long" "$shots/long-name.png"
differ() { compare -metric AE -extract "$1" "$shots/short-name.png" "$shots/long-name.png" null: 2>&1 || true; }
[ "$(differ 432x60+368+540)" = 0 ] || { echo "the long name shows right of its label: $(differ 432x60+368+540) pixels" >&2; exit 1; }
[ "$(differ 296x40+72+560)" != 0 ] || { echo "the long name is not shown in its label" >&2; exit 1; }
echo "window modes passed; screen shots in $shots"
