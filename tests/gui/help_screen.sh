#!/usr/bin/env bash
# HELP where no viewer can show the text: the game shows it on a screen of its own over the
# menu, scrolled by keys and wheel, closed by Escape or a click; meanwhile the menu gets no keys.
# The screen shot of the help goes to $SHOTS when set.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: help_screen.sh path/to/blixo-blaxo}
work=$(mktemp -d)
start_display
trap 'stop_display; kill "${GAME:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

paper=102060  # the help screen's background
ink=ffffe0    # its text

start_game() {  # PATH for the game
  SDL_AUDIODRIVER=dummy PATH="$1" "$game" 2>"$work/stderr.txt" &
  GAME=$!
  wait_for_pixel "$work/menu.png" 274 100 ffff00 30
}

stop_game() {
  kill "$GAME" 2>/dev/null || true
  wait "$GAME" 2>/dev/null || true
}

# The text of the help screen as it stands, as a checksum of its pixels.
page() {
  shot "$work/page.png"
  convert "$work/page.png" -crop 900x600+0+0 +repage -format %# info:-
}

expect_help() {  # what
  wait_for_pixel "$work/help.png" 5 5 "$paper" 5 || { echo "$1: no help screen" >&2; exit 1; }
  expect_colour_in "$work/help.png" 700x200+0+0 "$ink" "$1: help text"
}

expect_menu() {  # what
  wait_for_pixel "$work/menu.png" 274 100 ffff00 5 || { echo "$1: the menu is not back" >&2; exit 1; }
}

# No viewer on the PATH at all.
mkdir -p "$work/empty"
start_game "$work/empty"
xdotool mousemove 459 568 click 1
expect_help "no viewer"
[ -n "${SHOTS:-}" ] && cp "$work/help.png" "$SHOTS/help.png"
first=$(page)
xdotool key Next
sleep 0.5
[ "$(page)" != "$first" ] || { echo "Page Down did not scroll" >&2; exit 1; }
xdotool key Home
sleep 0.5
[ "$(page)" = "$first" ] || { echo "Home did not go back to the top" >&2; exit 1; }
xdotool click 5
sleep 0.5
[ "$(page)" != "$first" ] || { echo "the wheel did not scroll" >&2; exit 1; }
# Letters typed over the help do not reach the name box under it.
xdotool type "zzzz"
xdotool key Escape
expect_menu "Escape"
shot "$work/menu.png"
if convert "$work/menu.png" -crop 190x36+166+402 +repage -format %c histogram:info:- | grep -qi '#00c000'; then
  echo "letters typed over the help reached the name box" >&2
  exit 1
fi
# A click closes it as well, and the menu goes on working.
xdotool mousemove 459 568 click 1
expect_help "second HELP"
xdotool mousemove 300 300 click 1
expect_menu "click"
stop_game

# A viewer that starts but fails at once (xdg-open without a desktop).
mkdir -p "$work/failing"
printf '#!/bin/sh\necho "x-terminal-emulator: not found" >&2\nexit 4\n' >"$work/failing/xdg-open"
chmod +x "$work/failing/xdg-open"
start_game "$work/failing"
xdotool mousemove 459 568 click 1
expect_help "failing viewer"
xdotool key Escape
expect_menu "Escape after a failing viewer"
stop_game
echo "help screen checks passed"
