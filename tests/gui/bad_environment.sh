#!/usr/bin/env bash
# The game in a poor environment: no display, a display that does not answer, a video driver
# that does not exist, a missing picture, no sound device, no help viewer, and a program folder
# whose name holds blanks and shell characters.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=${1:?usage: bad_environment.sh path/to/build-folder}

# A copy of the installed game in a folder of its own.
install_copy() {  # folder
  mkdir -p "$1"
  cp "$build/blixo-blaxo" "$build"/*.png "$build"/*.wav "$build/help.txt" "$1/"
}

# Runs the game to its end: what it says on its standard error in SAID, its status in STATUS.
run_to_end() {  # command...
  STATUS=0
  SAID=$("$@" 2>&1 >/dev/null) || STATUS=$?
}

# Fails unless the game ended with status 1 and said one line.
expect_one_line_and_1() {
  [ "$STATUS" -eq 1 ] && [ "$(printf '%s\n' "$SAID" | wc -l)" -eq 1 ] || fail "status $STATUS, says: $SAID"
}

step "no display"
run_to_end env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$build/blixo-blaxo"
expect_one_line_and_1
grep -q 'display' <<<"$SAID" || fail "says: $SAID"

step "a display named, without a server"
n=4000
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
run_to_end env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$n" "$build/blixo-blaxo"
expect_one_line_and_1
grep -qF "cannot connect to the display :$n" <<<"$SAID" || fail "does not name :$n: $SAID"
grep -qE "cannot connect to the display :$n \(.+\)" <<<"$SAID" || fail "gives no reason for :$n: $SAID"

start_display

step "a video driver that does not exist"
# (A display that answers is named: only the driver is wrong, and the message says so.)
run_to_end env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=bogus "$build/blixo-blaxo"
expect_one_line_and_1
grep -q 'SDL_VIDEODRIVER' <<<"$SAID" && grep -q 'bogus' <<<"$SAID" || fail "does not name SDL_VIDEODRIVER=bogus: $SAID"
! grep -qE 'is its server running|DISPLAY or WAYLAND_DISPLAY is set' <<<"$SAID" || fail "gives advice about DISPLAY: $SAID"

step "a missing picture"
install_copy "$WORK/broken"
rm "$WORK/broken/rink.png"
run_to_end env SDL_AUDIODRIVER=dummy "$WORK/broken/blixo-blaxo"
[ "$STATUS" -eq 1 ] || fail "status $STATUS, says: $SAID"
grep -q 'rink.png' <<<"$SAID" || fail "says: $SAID"

step "a broken picture"
install_copy "$WORK/garbled"
echo "not a picture" >"$WORK/garbled/puck.png"
run_to_end env SDL_AUDIODRIVER=dummy "$WORK/garbled/blixo-blaxo"
[ "$STATUS" -eq 1 ] && grep -q 'puck.png' <<<"$SAID" || fail "status $STATUS, says: $SAID"

step "no sound device and no help viewer"
# The game goes on.
install_copy "$WORK/quiet"
mkdir -p "$WORK/empty-path"
GAME_ERR=$WORK/quiet.err
# (ALSA with a sound card that no machine has.)
start_game env SDL_AUDIODRIVER=alsa AUDIODEV=hw:99 PATH="$WORK/empty-path" "$WORK/quiet/blixo-blaxo"
wait_for_menu "$WORK/shot.png"
xdotool mousemove 459 568 click 1
sleep 1
expect_game_runs "after HELP without sound or viewer"
stop_game
# One line about the sound device, none of the sound system's own.
[ "$(grep -c 'no sound device' "$GAME_ERR")" -eq 1 ] && ! grep -q 'ALSA lib' "$GAME_ERR" ||
  fail "not one line about the missing sound device"

step "HELP from a folder whose name a shell would misread"
# The viewer gets exactly the path.
odd="$WORK/a b;touch \$HOME-pwned'\"&"
install_copy "$odd"
mkdir -p "$WORK/viewers"
cat >"$WORK/viewers/xdg-open" <<VIEWER
#!/bin/sh
printf '%s\n' "\$@" >>"$WORK/viewer-args"
VIEWER
chmod +x "$WORK/viewers/xdg-open"
GAME_ERR=$WORK/odd.err
# (Under the sanitizers: their symbolizer would stall on the quote in the program's path.)
start_game env ASAN_OPTIONS="${ASAN_OPTIONS:-}:symbolize=0" SDL_AUDIODRIVER=dummy PATH="$WORK/viewers:/usr/bin:/bin" \
  HOME="$WORK" "$odd/blixo-blaxo"
wait_for_menu "$WORK/shot.png"
xdotool mousemove 459 568 click 1
sleep 0.3
xdotool mousemove 459 568 click 1
sleep 1
stop_game
want="$(cd "$odd" && pwd)/help.txt"
[ "$(sed -n 1p "$WORK/viewer-args")" = "$want" ] || fail "viewer got: $(cat "$WORK/viewer-args")"
[ "$(wc -l <"$WORK/viewer-args")" -eq 2 ] || fail "two clicks, $(wc -l <"$WORK/viewer-args") viewers"
[ ! -e "$WORK-pwned" ] || fail "a shell ran part of the path"
echo "bad-environment checks passed"
