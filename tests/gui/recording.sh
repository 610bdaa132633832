#!/usr/bin/env bash
# A match played in the real window with --record replays exactly: headlessly (the driver, twice
# alike) and in the window at its own pace. A game killed while it records leaves a recording
# that replays as cut short; Escape leaves a replay in the window. A recording damaged at its
# end is named at once, before any window opens. A recording that cannot be written is told of
# at once, on standard error and on the screen, and the game goes on.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: recording.sh path/to/blixo-blaxo path/to/blixo-scenario}
driver=${2:?usage: recording.sh path/to/blixo-blaxo path/to/blixo-scenario}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
start_display

# Level 3, two names, NEXT; the match once it shows.
to_match() {
  wait_for_menu "$WORK/menu.png"
  xdotool mousemove 60 215 click 1
  xdotool mousemove 250 420 click 1 type "Ann"
  xdotool mousemove 640 425 click 1 type "Bob"
  click_next
  wait_for_match "$WORK/match.png" 15
}

# The driver's replay of $1: prints its last line; fails unless its status is $2.
replayed() {  # recording status
  local status=0
  "$driver" --replay "$1" >"$WORK/replay.out" 2>"$WORK/replay.err" || status=$?
  [ "$status" -eq "$2" ] || fail "replay status $status, expected $2: $(tail -n 2 "$WORK/replay.out" "$WORK/replay.err")"
  tail -n 1 "$WORK/replay.out"
}

step "a match recorded in the window"
RANDOM=15
start_game "$game" --record "$WORK/match.rec"
to_match
play_both 20
xdotool key Escape
expect_game_ends 5 "Escape"

step "the driver replays it"
line=$(replayed "$WORK/match.rec" 0)
echo "$line"
[[ $line =~ ^replay:\ agrees\ over\ ([0-9]+)\ passes ]] || fail "it says: $line"
[ "${BASH_REMATCH[1]}" -ge 500 ] || fail "only ${BASH_REMATCH[1]} passes: $line"
[[ $line != *"cut short"* ]] || fail "a game ended by Escape reads as cut short: $line"
[ "$(replayed "$WORK/match.rec" 0)" = "$line" ] || fail "a second replay says otherwise"

step "a recording damaged at its end is named before the replay starts"
sed 's/^# end program$/# end inputs/' "$WORK/match.rec" >"$WORK/damaged.rec"
! cmp -s "$WORK/match.rec" "$WORK/damaged.rec" || fail "the recording has no end to damage"
status=0
timeout 10 "$game" --replay "$WORK/damaged.rec" 2>"$WORK/damaged.err" || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$WORK/damaged.err")" -eq 1 ] &&
  grep -q "^blixo-blaxo: $WORK/damaged.rec: damaged at line [0-9]*: " "$WORK/damaged.err" ||
  fail "status $status (124: still replaying after 10 s): $(cat "$WORK/damaged.err")"

step "the window replays it at its own pace"
t0=$SECONDS
start_game "$game" --replay "$WORK/match.rec"
wait_for_match "$WORK/replay.png" 15
expect_game_ends 40 "the end of the replay"
[ $((SECONDS - t0)) -ge 25 ] || fail "a replay of over 25 s of play took $((SECONDS - t0)) s"
grep -q "agrees over" "$GAME_ERR" || fail "the window's replay does not say it agreed"

step "Escape leaves a replay"
: >"$GAME_ERR"
start_game "$game" --replay "$WORK/match.rec"
wait_for_match "$WORK/replay.png" 15
xdotool key Escape
# The replay says at once that it was left (one left on would run over 25 s more, and end with
# its verdict instead); the program's own end may then take a loaded machine a while under the
# sanitizers, which check its memory as it goes.
end=$((SECONDS + 10))
until grep -q "^blixo-blaxo: replay left at pass [0-9]*; it agreed until then$" "$GAME_ERR"; do
  [ $SECONDS -lt $end ] || fail "Escape did not leave the replay within 10 s: $(cat "$GAME_ERR")"
  sleep 0.05
done
expect_game_ends 30 "Escape"
[ "$(wc -l <"$GAME_ERR")" -eq 1 ] || fail "not one line on leaving: $(cat "$GAME_ERR")"

step "a recording that cannot be written is told of at once"
: >"$GAME_ERR"
start_game "$game" --record /dev/full
wait_for_menu "$WORK/full.png"
end=$((SECONDS + 2))
until grep -q "cannot write the recording /dev/full (No space left on device); the game goes on" "$GAME_ERR"; do
  [ $SECONDS -lt $end ] || fail "not told within a second or two of the menu"
  sleep 0.05
done
shot "$WORK/full.png"
# The notice's band darkens the menu's background to about a third.
expect_pixel "$WORK/full.png" 20 300 "$(python3 -c "
c = bytes.fromhex('$(pixel "$WORK/menu.png" 20 300)'); print(''.join('%02x' % (v * 79 // 255) for v in c))")" "the notice's band"

step "and the game goes on without it"
to_match
play_both 2
xdotool key Escape
# (Status 1: a recording asked for and not written.)
expect_game_ends 5 "Escape" 1
[ "$(wc -l <"$GAME_ERR")" -eq 1 ] || fail "not one line: $(cat "$GAME_ERR")"

step "a recording game killed in mid-match"
RANDOM=3
start_game "$game" --record "$WORK/killed.rec"
to_match
play_both 4
kill -KILL "$GAME_PID"
reap_game
line=$(replayed "$WORK/killed.rec" 0)
echo "$line"
[[ $line == "replay: agrees over "*", cut short" ]] || fail "it says: $line"
echo "recording test passed"
