#!/usr/bin/env bash
# One match on two machines, played here by two games on one display over the loopback: the
# host's window on the left, the guest's on the right. Keys sent to each window steer that
# player's mallet on both screens, and both screens show the same game.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: network.sh path/to/blixo-blaxo}
export HOME=$WORK SDL_AUDIODRIVER=dummy  # (each game keeps its recording of the match there)
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')
start_display 1600x620

# The window of a game, moved to the display's column X.
place_window() {  # pid x
  local end=$((SECONDS + 20)) id=
  until id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1) && [ -n "$id" ]; do
    kill -0 "$1" 2>/dev/null || fail "the game ended before its window showed"
    [ $SECONDS -lt $end ] || fail "no window within 20 s"
    sleep 0.1
  done
  xdotool windowmove --sync "$id" "$2" 0
  echo "$id"
}
host_at() { echo "$1" "$2"; }
guest_at() { echo $(($1 + 800)) "$2"; }
# Pixels that differ between the two windows in shot $1.
differing() {
  convert "$1" -crop 800x600+0+0 +repage "$WORK/host.png"
  convert "$1" -crop 800x600+800+0 +repage "$WORK/guest.png"
  compare -metric AE "$WORK/host.png" "$WORK/guest.png" null: 2>&1 | cut -d' ' -f1
}
expect_same_windows() {  # shot what
  shot "$1"
  local n
  n=$(differing "$1")
  [ "$n" -le "${3:-40}" ] || { cp "$1" /tmp/network-test-shot.png; fail "$2: the two windows differ in $n pixels"; }
}
# The same, allowing the two windows to be a tick or a moment apart: up to `tries` shots,
# `pause` seconds apart.
expect_windows_agree() {  # shot what tries pause
  local try
  for try in $(seq "$3"); do
    shot "$1"
    [ "$(differing "$1")" -le 40 ] && return 0
    [ "$try" -lt "$3" ] || expect_same_windows "$1" "$2"
    sleep "$4"
  done
}
keys_to() {  # window xdotool-words...
  xdotool windowfocus --sync "$1"
  shift
  xdotool "$@"
}
# After the other player went, the game at column $1 of the display (pid $3) runs on and its window
# says so within 3 s (white words on the notice's band).
expect_told_left() {  # x who pid
  GAME_PID=$3
  local white try
  for try in 1 2 3 4 5 6; do
    sleep 0.5
    shot "$WORK/left-$2.png"
    expect_game_runs "the $2 after the other player left"
    white=$(convert "$WORK/left-$2.png" -crop "800x60+$1+270" +repage -fx 'r>0.9&&g>0.9&&b>0.9?1:0' -format '%[fx:round(mean*w*h)]' info:-)
    [ "$white" -gt 200 ] && return 0
  done
  fail "the $2's window does not say that the other player left"
}
# Holds a key in a window a moment, and takes a shot while it is held.
hold_key() {  # window key shot
  keys_to "$1" keydown "$2"
  sleep 0.4
  shot "$3"
  keys_to "$1" keyup "$2"
}

step "the host waits"
start_game "$game" --window --host="$port"
host=$GAME_PID
host_window=$(place_window "$host" 0)
sleep 1
shot "$WORK/waiting.png"
white=$(convert "$WORK/waiting.png" -crop 800x200+0+200 +repage -fx 'r>0.9&&g>0.9&&b>0.9?1:0' -format '%[fx:round(mean*w*h)]' info:-)
[ "$white" -gt 200 ] || fail "no notice on the waiting host's window ($white white pixels)"

step "the guest joins"
start_game "$game" --window --join="127.0.0.1:$port"
guest=$GAME_PID
guest_window=$(place_window "$guest" 800)
wait_for_menu "$WORK/menu.png" 30 host_at
wait_for_menu "$WORK/menu.png" 30 guest_at

step "each types his own name"
keys_to "$guest_window" type --delay 120 Bob
keys_to "$host_window" type --delay 120 Anna
sleep 1
expect_same_windows "$WORK/names.png" "the names"
# Player 2's name box holds ink (green) on both screens: the guest's name reached the host.
for at in host_at guest_at; do
  read -r x y < <($at 548 404)
  ink=$(convert "$WORK/names.png" -crop "200x36+$x+$y" +repage -fx 'g>0.5&&r<0.3?1:0' -format '%[fx:round(mean*w*h)]' info:-)
  [ "$ink" -gt 20 ] || fail "player 2's name is not on the screen at $at ($ink pixels of ink)"
done

step "the host starts a match at level 3"
keys_to "$host_window" mousemove 60 215 click 1
sleep 0.3
keys_to "$host_window" mousemove 719 567 click 1
wait_for_match "$WORK/match.png" 20 host_at
wait_for_match "$WORK/match.png" 20 guest_at

step "the guest steers the right mallet with W"
hold_key "$guest_window" w "$WORK/guest-moved.png"
for at in host_at guest_at; do
  # shellcheck disable=SC2046
  [ "$(pixel "$WORK/guest-moved.png" $($at 650 320))" != 000000 ] || fail "the right mallet did not move at $at"
  # shellcheck disable=SC2046
  [ "$(pixel "$WORK/guest-moved.png" $($at 128 316))" = 000000 ] || fail "the left mallet moved at $at"
done

step "the host steers the left mallet with the arrows"
hold_key "$host_window" Up "$WORK/host-moved.png"
for at in host_at guest_at; do
  # shellcheck disable=SC2046
  [ "$(pixel "$WORK/host-moved.png" $($at 128 316))" != 000000 ] || fail "the left mallet did not move at $at"
done

step "both show the same game"
# The mallets stand where the keys left them and the puck, not struck, where it was served;
# the two windows may be a tick apart for a moment, when the match clock turns.
expect_windows_agree "$WORK/same.png" "the match after both steered" 3 0.3

step "the guest leaves"
keys_to "$guest_window" key Escape
GAME_PID=$guest
expect_game_ends 10 "Escape on the guest's window"
expect_told_left 0 host "$host"
grep -q "the other player left" "$GAME_ERR" || fail "the host did not say that the other player left"
wait_for_menu "$WORK/left-host.png" 10 host_at

step "a new guest joins the host on his start menu"
start_game "$game" --window --join="127.0.0.1:$port"
guest=$GAME_PID
guest_window=$(place_window "$guest" 800)
sleep 2
shot "$WORK/again.png"
GAME_PID=$guest
expect_game_runs "the second guest"
wait_for_menu "$WORK/again.png" 20 guest_at
keys_to "$guest_window" type --delay 120 Cy
# (The host's window may take a moment longer under load.)
sleep 1
expect_windows_agree "$WORK/again-names.png" "the names after the new guest joined" 4 1

echo "network window checks passed"
