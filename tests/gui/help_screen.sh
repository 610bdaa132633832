#!/usr/bin/env bash
# HELP where no viewer can show the text: the game shows it on a screen of its own over the
# menu, scrolled by keys and wheel, closed by Escape or a click; meanwhile the menu gets no keys.
# The screen shot of the help goes to $SHOTS when set.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: help_screen.sh path/to/blixo-blaxo}
start_display

paper=102060  # the help screen's background
ink=ffffe0    # its text

start_with_path() {  # PATH for the game
  start_game env SDL_AUDIODRIVER=dummy PATH="$1" "$game"
  wait_for_menu "$WORK/menu.png"
}

# The text of the help screen as it stands, as a checksum of its pixels.
page() {
  shot "$WORK/page.png"
  convert "$WORK/page.png" -crop 900x600+0+0 +repage -format %# info:-
}

expect_help() {  # what
  step "$1"
  wait_for_pixel "$WORK/help.png" 5 5 "$paper" 5
  expect_colour_in "$WORK/help.png" 700x200+0+0 "$ink" "help text"
}

expect_menu() {  # what
  step "$1: the menu is back"
  wait_for_menu "$WORK/menu.png" 5
}

step "no viewer on the PATH"
mkdir -p "$WORK/empty"
start_with_path "$WORK/empty"
xdotool mousemove 459 568 click 1
expect_help "no viewer"
[ -n "${SHOTS:-}" ] && cp "$WORK/help.png" "$SHOTS/help.png"
first=$(page)
xdotool key Next
sleep 0.5
[ "$(page)" != "$first" ] || fail "Page Down did not scroll"
xdotool key Home
sleep 0.5
[ "$(page)" = "$first" ] || fail "Home did not go back to the top"
xdotool click 5
sleep 0.5
[ "$(page)" != "$first" ] || fail "the wheel did not scroll"
# Letters typed over the help do not reach the name box under it.
xdotool type "zzzz"
xdotool key Escape
expect_menu "Escape"
shot "$WORK/menu.png"
colours=$(convert "$WORK/menu.png" -crop 190x36+166+402 +repage -format %c histogram:info:-)
! grep -qi '#00c000' <<<"$colours" || fail "letters typed over the help reached the name box"
# A click closes it as well, and the menu goes on working.
xdotool mousemove 459 568 click 1
expect_help "second HELP"
xdotool mousemove 300 300 click 1
expect_menu "click"
stop_game

step "a viewer that fails at once"
# (xdg-open without a desktop.)
mkdir -p "$WORK/failing"
printf '#!/bin/sh\necho "x-terminal-emulator: not found" >&2\nexit 4\n' >"$WORK/failing/xdg-open"
chmod +x "$WORK/failing/xdg-open"
start_with_path "$WORK/failing"
xdotool mousemove 459 568 click 1
expect_help "failing viewer"
xdotool key Escape
expect_menu "Escape after a failing viewer"
stop_game
echo "help screen checks passed"
