#!/usr/bin/env bash
# One match on two machines, played here by two games on one display over the loopback: the
# host's window on the left, the guest's on the right. Keys sent to each window steer that
# player's mallet on both screens, and both screens show the same game.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/two_windows.sh"
game=${1:?usage: network.sh path/to/blixo-blaxo}
export HOME=$WORK SDL_AUDIODRIVER=dummy  # (each game keeps its recording of the match there)
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')
start_display 1600x620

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
start_level3_match "$host_window"

step "the guest steers the right mallet with W"
expect_guest_steers "$guest_window"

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

step "the host clicks EXIT: he leaves, the guest is told and plays on"
# The click follows at once the focus coming from the guest's window, as a click that brings a
# window to the front: it presses EXIT all the same.
xdotool windowfocus --sync "$host_window" mousemove 53 563 click 1
GAME_PID=$host
expect_game_ends 20 "EXIT on the host's window"
expect_told_left 800 guest "$guest"

echo "network window checks passed"
