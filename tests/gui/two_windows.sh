# Helpers of the tests that play two games side by side on one virtual display, the host's
# window at its left, the guest's at its right (sourced after lib.sh).

# Starts the room server (the program $1) on a free port of this machine: its process in
# `server`, its address for the games in `url`; returns once it listens.
start_room_server() {  # blixo-rooms [option...]
  "$1" --port=0 --listen=127.0.0.1 "${@:2}" >"$WORK/rooms.out" 2>&1 &
  server=$!
  local end=$((SECONDS + 20))
  until url=$(sed -n 's|^blixo-rooms: listening on http://\(.*\)$|ws://\1|p' "$WORK/rooms.out") && [ -n "$url" ]; do
    kill -0 "$server" 2>/dev/null || fail "the room server ended: $(cat "$WORK/rooms.out")"
    [ $SECONDS -lt $end ] || fail "the room server did not listen within 20 s"
    sleep 0.05
  done
}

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
  compare -metric AE "$WORK/host.png" "$WORK/guest.png" null: 2>&1 | cut -d' ' -f1 || true  # (1: they differ)
}
# The two windows show the same game within 40 pixels, beside the caret: only the window of the
# player whose box has the focus draws it, some 2 x 30 pixels.
kAlike=100
expect_same_windows() {  # shot what [most pixels]
  shot "$1"
  local n
  n=$(differing "$1")
  [ "$n" -le "${3:-$kAlike}" ] || { cp "$1" /tmp/network-test-shot.png; fail "$2: the two windows differ in $n pixels"; }
}
# The same, allowing the two windows to be a tick or a moment apart: up to `tries` shots,
# `pause` seconds apart.
expect_windows_agree() {  # shot what tries pause
  local try
  for try in $(seq "$3"); do
    shot "$1"
    [ "$(differing "$1")" -le "$kAlike" ] && return 0
    [ "$try" -lt "$3" ] || expect_same_windows "$1" "$2"
    sleep "$4"
  done
}
keys_to() {  # window xdotool-words...
  xdotool windowfocus --sync "$1"
  shift
  xdotool "$@"
}
# Holds a key in a window a moment, and takes a shot while it is held.
hold_key() {  # window key shot
  keys_to "$1" keydown "$2"
  sleep 0.4
  shot "$3"
  keys_to "$1" keyup "$2"
}
# The host chooses level 3 on his menu and starts; both windows show the match.
start_level3_match() {  # host-window
  keys_to "$1" mousemove 60 215 click 1
  sleep 0.3
  keys_to "$1" mousemove 719 567 click 1
  wait_for_match "$WORK/match.png" 20 host_at
  wait_for_match "$WORK/match.png" 20 guest_at
}
# The guest holds W: on both windows the right mallet moves, the left one stays.
expect_guest_steers() {  # guest-window
  hold_key "$1" w "$WORK/guest-moved.png"
  local at
  for at in host_at guest_at; do
    # shellcheck disable=SC2046
    [ "$(pixel "$WORK/guest-moved.png" $($at 650 320))" != 000000 ] || fail "the right mallet did not move at $at"
    # shellcheck disable=SC2046
    [ "$(pixel "$WORK/guest-moved.png" $($at 128 316))" = 000000 ] || fail "the left mallet moved at $at"
  done
}
