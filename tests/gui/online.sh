#!/usr/bin/env bash
# One match played online, here by two games on one display through a room server on this
# machine: the host opens a room and shows its code, large, while he waits; the guest joins by
# that code. Keys sent to each window steer that player's mallet on both screens, both screens
# show the same game, the window's title shows the round trip, and once the guest leaves, a new
# guest joins the host's room on his start menu. A server that never answers is waited on with
# a notice, and Escape leaves meanwhile.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/two_windows.sh"
game=${1:?usage: online.sh path/to/blixo-blaxo path/to/blixo-rooms}
rooms=${2:?usage: online.sh path/to/blixo-blaxo path/to/blixo-rooms}
export HOME=$WORK SDL_AUDIODRIVER=dummy  # (each game keeps its recording of the match there)
server= host= guest= silent=
# The servers and both games are stopped too, however the test ends.
trap 'status=$?; set +e; for p in $guest $host $server $silent; do end_process "$p" 10; done; (exit $status); end_test' EXIT

step "the room server starts"
start_room_server "$rooms"
start_display 1600x620

# The most rows one after another that hold white ink, in the window at column X of the shot.
tallest_white_rows() {  # shot x
  convert "$1" -crop "800x600+$2+0" +repage -fx 'r>0.9&&g>0.9&&b>0.9?1:0' -scale '1x600!' txt:- |
    python3 -c '
import re, sys
run = tallest = 0
for line in sys.stdin:
    m = re.search(r"\((\d+(?:\.\d+)?)", line) if not line.startswith("#") else None
    if m:
        run = run + 1 if float(m.group(1)) > 0 else 0
        tallest = max(tallest, run)
print(tallest)'
}
# The code the host's game gave, from its line on standard error.
room_code() {
  sed -n 's/^blixo-blaxo: room \([0-9A-Z]*\): tell the other player.*/\1/p' "$GAME_ERR" | head -n1
}

step "the host opens a room and shows its code"
start_game "$game" --window --online --server="$url"
host=$GAME_PID
host_window=$(place_window "$host" 0)
end=$((SECONDS + 20))
until code=$(room_code) && [ -n "$code" ]; do
  expect_game_runs "the host opening a room"
  [ $SECONDS -lt $end ] || fail "the host gave no room code within 20 s"
  sleep 0.1
done
grep -q "room $code opened" "$WORK/rooms.out" || fail "the server did not open room $code: $(cat "$WORK/rooms.out")"
# The code is drawn large: its line of the notice stands some 55 rows tall, where a line of
# the usual size takes 26 and the start menu's tallest white 30.
end=$((SECONDS + 10))
until shot "$WORK/waiting.png" && tall=$(tallest_white_rows "$WORK/waiting.png" 0) && [ "$tall" -ge 45 ]; do
  [ $SECONDS -lt $end ] || fail "no large code on the waiting host's window (its tallest line has $tall rows)"
  sleep 0.3
done

step "the guest joins by the code, typed in lower case"
start_game "$game" --window --online="${code,,}" --server="$url"
guest=$GAME_PID
guest_window=$(place_window "$guest" 800)
wait_for_menu "$WORK/menu.png" 30 host_at
wait_for_menu "$WORK/menu.png" 30 guest_at
# The shared game's focus is in player 1's name box (empty): only the host, who types there,
# sees its caret, at the box's left.
shot "$WORK/carets.png"
# shellcheck disable=SC2046
[ "$(pixel "$WORK/carets.png" $(host_at 157 412))" != "$(pixel "$WORK/carets.png" $(host_at 177 412))" ] ||
  fail "the host's window shows no caret in his name box"
# shellcheck disable=SC2046
[ "$(pixel "$WORK/carets.png" $(guest_at 157 412))" = "$(pixel "$WORK/carets.png" $(guest_at 177 412))" ] ||
  fail "the guest's window shows a caret in the host's name box"
keys_to "$guest_window" type --delay 120 Bob
expect_windows_agree "$WORK/names.png" "the names" 4 1

step "the host starts a match at level 3"
start_level3_match "$host_window"

step "the guest steers the right mallet with W"
expect_guest_steers "$guest_window"
expect_windows_agree "$WORK/same.png" "the match after the guest steered" 4 0.3

step "the titles show the round trip"
for window in "$host_window" "$guest_window"; do
  title=$(xdotool getwindowname "$window")
  [[ $title =~ ^Blixo-Blaxo!\ -\ ([0-9]+)\ ms$ ]] || fail "the title does not show the round trip: '$title'"
  echo "online: the title says '$title'"
done

step "the guest leaves, and the host waits in his room again"
keys_to "$guest_window" key Escape
GAME_PID=$guest
expect_game_ends 10 "Escape on the guest's window"
guest=
GAME_PID=$host
end=$((SECONDS + 10))
until grep -q "the other player left" "$GAME_ERR"; do
  expect_game_runs "the host after the guest left"
  [ $SECONDS -lt $end ] || fail "the host did not say that the other player left"
  sleep 0.1
done
wait_for_menu "$WORK/left.png" 10 host_at
[ "$(xdotool getwindowname "$host_window")" = "Blixo-Blaxo!" ] || fail "the host's title still shows a round trip"

step "a new guest joins the host's room on his start menu"
start_game "$game" --window --online="$code" --server="$url"
guest=$GAME_PID
guest_window=$(place_window "$guest" 800)
wait_for_menu "$WORK/again.png" 30 guest_at
keys_to "$guest_window" type --delay 120 Cy
expect_windows_agree "$WORK/again-names.png" "the names after the new guest joined" 5 1
GAME_PID=$host

step "a server that takes the connection and never answers: the window says so, and Escape leaves"
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept())' >"$WORK/silent.port" &
silent=$!
until silent_port=$(head -n1 "$WORK/silent.port") && [ -n "$silent_port" ]; do sleep 0.05; done
start_game "$game" --window --online --server="ws://127.0.0.1:$silent_port"
mute=$GAME_PID
mute_window=$(place_window "$mute" 800)
end=$((SECONDS + 5))
until shot "$WORK/silent.png" && [ "$(tallest_white_rows "$WORK/silent.png" 800)" -ge 15 ]; do
  [ $SECONDS -lt $end ] || fail "the window waiting on a silent server shows no notice"
  sleep 0.3
done
keys_to "$mute_window" key Escape
expect_game_ends 3 "Escape while the server does not answer"

step "a room no one joined in time: the host is told at once, keeps no token, and the window closes"
end_process "$server" 10
start_room_server "$rooms" --room-expiry-ms=1500
: >"$GAME_ERR"
start_game "$game" --window --online --server="$url"
lonely=$GAME_PID
place_window "$lonely" 800 >/dev/null
opened=$SECONDS
until grep -q "no one joined room" "$GAME_ERR"; do
  [ $((SECONDS - opened)) -le 4 ] || fail "the host whose room expired was not told within 4 s: $(cat "$GAME_ERR")"
  sleep 0.1
done
! grep -q "run the same command again" "$GAME_ERR" || fail "the host is told to take back a seat he never had"
lonely_code=$(room_code)
[ -n "$lonely_code" ] && [ ! -e "$WORK/.local/state/blixo-blaxo/rooms/$lonely_code.host" ] ||
  fail "a token was kept for the expired room $lonely_code"
GAME_PID=$lonely
expect_game_ends 8 "the notice of the expired room" 1

echo "online window checks passed"
