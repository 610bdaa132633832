#!/usr/bin/env bash
# A match online whose guest's game is killed and started again: the guest's seat token is kept
# under $XDG_STATE_HOME, for its owner alone, while he plays; the game started again with the
# same --online=CODE takes the seat back, catches up and plays on, both windows showing the same
# match (a game started where no server answers keeps the token, and says to run the command
# again); the token is gone once he leaves. A watcher's window follows the match (the host's title
# says one watches), its keys do not reach the game, and Escape closes it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/two_windows.sh"
game=${1:?usage: online_rejoin.sh path/to/blixo-blaxo path/to/blixo-rooms}
rooms=${2:?usage: online_rejoin.sh path/to/blixo-blaxo path/to/blixo-rooms}
export HOME=$WORK XDG_STATE_HOME=$WORK/state SDL_AUDIODRIVER=dummy
server= host= guest= watcher=
trap 'status=$?; set +e; for p in $watcher $guest $host $server; do end_process "$p" 10; done; (exit $status); end_test' EXIT

step "the room server starts"
start_room_server "$rooms"
start_display 2400x620

step "the host opens a room, the guest joins it and the match starts"
start_game "$game" --window --online --server="$url"
host=$GAME_PID
host_window=$(place_window "$host" 0)
end=$((SECONDS + 20))
until code=$(sed -n 's/^blixo-blaxo: room \([0-9A-Z]*\): tell the other player.*/\1/p' "$GAME_ERR" | head -n1) &&
  [ -n "$code" ]; do
  expect_game_runs "the host opening a room"
  [ $SECONDS -lt $end ] || fail "the host gave no room code within 20 s"
  sleep 0.1
done
start_game "$game" --window --online="$code" --server="$url"
guest=$GAME_PID
guest_window=$(place_window "$guest" 800)
wait_for_menu "$WORK/menu.png" 30 host_at
wait_for_menu "$WORK/menu.png" 30 guest_at
start_level3_match "$host_window"
expect_guest_steers "$guest_window"

step "each seat's token is kept for its owner alone"
seats=$XDG_STATE_HOME/blixo-blaxo/rooms
for seat in host guest; do
  [ -f "$seats/$code.$seat" ] || fail "no token kept for the $seat: $(ls -la "$seats" 2>&1)"
  [ "$(stat -c %a "$seats/$code.$seat")" = 600 ] || fail "the $seat's token file is not the owner's alone"
  grep -qxE '[0-9a-f]{32}' "$seats/$code.$seat" || fail "the $seat's token file holds no token"
done
[ "$(stat -c %a "$seats")" = 700 ] || fail "the folder of the tokens is not the owner's alone"

step "the guest's game is killed; started again where no server answers, it keeps the token"
kill -KILL "$guest"
wait "$guest" 2>/dev/null || true  # (137: killed)
guest=
# (Port 1 of this machine: nothing listens there.)
timeout 30 "$game" --window --online="$code" --server=ws://127.0.0.1:1 2>"$WORK/unreached.err" &&
  fail "the game started where no server answers ended well: $(cat "$WORK/unreached.err")"
grep -q "cannot reach the room server at ws://127.0.0.1:1/rooms.*; run the same command again to take your seat back$" \
  "$WORK/unreached.err" || fail "no line says to run the command again: $(cat "$WORK/unreached.err")"
[ "$(grep -c . "$WORK/unreached.err")" = 1 ] || fail "more than one line: $(cat "$WORK/unreached.err")"
[ -f "$seats/$code.guest" ] || fail "the guest's token is gone after a server that could not be reached"

step "started again with its server, the guest's game takes the seat back"
start_game "$game" --window --online="$code" --server="$url"
guest=$GAME_PID
guest_window=$(place_window "$guest" 800)
wait_for_match "$WORK/back.png" 30 guest_at
expect_windows_agree "$WORK/back-same.png" "the match after the guest came back" 6 0.3
expect_guest_steers "$guest_window"

step "a watcher follows; its keys do not reach the game, and Escape closes it"
start_game "$game" --window --watch="$code" --server="$url"
watcher=$GAME_PID
watcher_window=$(place_window "$watcher" 1600)
watcher_at() { echo $(($1 + 1600)) "$2"; }
wait_for_match "$WORK/watching.png" 30 watcher_at
end=$((SECONDS + 10))
until [[ $(xdotool getwindowname "$host_window") =~ ^Blixo-Blaxo!\ -\ [0-9]+\ ms\ -\ 1\ watching$ ]]; do
  [ $SECONDS -lt $end ] || fail "the host's title does not say one watches: '$(xdotool getwindowname "$host_window")'"
  sleep 0.2
done
# The guest's mallet stands where his W took it; the watcher's S would take it down again.
hold_key "$watcher_window" s "$WORK/watcher-keys.png"
# shellcheck disable=SC2046
[ "$(pixel "$WORK/watcher-keys.png" $(host_at 650 320))" != 000000 ] || fail "the watcher's S moved the right mallet"
keys_to "$watcher_window" key Escape
GAME_PID=$watcher
expect_game_ends 10 "Escape on the watcher's window"
watcher=

step "the guest leaves, and his token is gone"
GAME_PID=$guest
expect_game_runs "the guest after the watcher left"
keys_to "$guest_window" key Escape
GAME_PID=$guest
expect_game_ends 10 "Escape on the guest's window"
guest=
[ ! -e "$seats/$code.guest" ] || fail "the guest's token is still kept after he left"
GAME_PID=$host

echo "online rejoin window checks passed"
