# Helpers of the tests that run the real game in a virtual display (Xvfb).
#
# A test names its steps with `step`; when it fails, by `fail` or by any failing command, it
# says which step failed and shows what the game wrote on its standard error. On exit the game
# is stopped, then the display, each waited for, so that the next test finds neither.
set -euo pipefail

TEST=$(basename "$0" .sh)
STEP="start"
WORK=$(mktemp -d)      # the test's own files, removed on exit
GAME_PID=              # the running game (or other program on the display)
GAME_ERR=$WORK/game-stderr.txt  # where start_game sends the game's standard error
XVFB_PID=
trap end_test EXIT

step() { STEP=$*; }

# Fails the test: the step, what went wrong, and (on exit) what the game said.
fail() {  # message
  echo "$TEST: $STEP: $*" >&2
  FAILED=1
  exit 1
}

end_test() {
  local status=$?
  set +e
  stop_game
  if [ "$status" -ne 0 ]; then
    [ -n "${FAILED:-}" ] || echo "$TEST: $STEP: failed (status $status)" >&2
    if [ -e "$GAME_ERR" ]; then
      echo "$TEST: the game's standard error ($STEP):" >&2
      if [ -s "$GAME_ERR" ]; then sed 's/^/  | /' "$GAME_ERR" >&2; else echo "  (nothing)" >&2; fi
    fi
  fi
  stop_display
  rm -rf "$WORK"
  exit "$status"
}

# Ends child process $1: TERM, KILL if it still lives after $2 seconds; returns when it is gone.
end_process() {  # pid seconds
  kill "$1" 2>/dev/null || true
  local end=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  if kill -0 "$1" 2>/dev/null; then
    echo "$TEST: process $1 ($(cat "/proc/$1/comm" 2>/dev/null)) ignored TERM for $2 s: killed" >&2
    kill -KILL "$1" 2>/dev/null || true
  fi
  wait "$1" 2>/dev/null || true
}

# Starts a private X display (1024x768 unless a WxH is given) and exports DISPLAY; returns
# when the server answers there.
start_display() {  # [WxH]
  local fdfile=$WORK/display-number log=$WORK/xvfb.log number= end=$((SECONDS + 30))
  : >"$fdfile"
  # BLIXO_XVFB_OPTIONS: extra server options (the sanitizer build turns GLX off).
  # -noreset: a server that was handed its number by one that was still going away may have
  # lost its socket file to it; it answers on its abstract socket all the same, but the reset
  # that follows its last client's leaving would drop the next client's connection.
  # shellcheck disable=SC2086
  Xvfb ${BLIXO_XVFB_OPTIONS:-} -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset \
    3>"$fdfile" >"$log" 2>&1 &
  XVFB_PID=$!
  # The server writes its number when it listens, having picked the lowest free one.
  until number=$(head -n1 "$fdfile") && [ -n "$number" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || fail "the virtual display (Xvfb) ended at its start: $(tail -n3 "$log")"
    [ $SECONDS -lt $end ] || fail "the virtual display (Xvfb) gave no display number within 30 s"
    sleep 0.05
  done
  export DISPLAY=":$number"
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "the virtual display $DISPLAY does not answer: $(tail -n3 "$log")"
    sleep 0.1
  done
}

# Stops the display; returns when its server is gone. (A server going away removes its socket
# file last, when the next display may already have taken its number and made that file anew.)
stop_display() {
  [ -n "$XVFB_PID" ] || return 0
  end_process "$XVFB_PID" 10
  XVFB_PID=
}

# Starts the game (a command line) in the background, its standard error into $GAME_ERR.
start_game() {  # command...
  "$@" 2>>"$GAME_ERR" &
  GAME_PID=$!
}

# Starts a test program from its own folder, without sound, as a coprocess: it says what it
# shows on its standard output (read it from $TALK_OUT) and waits for a line on its standard
# input ($TALK_IN) to go on. Its standard error goes into $GAME_ERR. (The descriptors are
# copies: bash takes the coprocess's own away the moment it ends, while its last lines may
# still wait to be read.)
start_talking() {  # program
  coproc TALK { cd "$(dirname "$1")" && SDL_AUDIODRIVER=dummy exec "$1" 2>>"$GAME_ERR"; }
  exec {TALK_OUT}<&"${TALK[0]}" {TALK_IN}>&"${TALK[1]}"
  GAME_PID=$TALK_PID  # bash forgets it when the program ends
}

# Stops the game if it runs and waits for it.
stop_game() {
  [ -n "$GAME_PID" ] || return 0
  end_process "$GAME_PID" 10
  GAME_PID=
}

# Fails unless the game is still running.
expect_game_runs() {  # what
  kill -0 "$GAME_PID" 2>/dev/null && return 0
  reap_game
  fail "$1: the game ended with status $GAME_STATUS"
}

# Waits up to $1 seconds for the game to end by itself; fails unless it does so, with status 0
# (or the one given).
expect_game_ends() {  # seconds what [status]
  local tries=$(($1 * 20))
  while kill -0 "$GAME_PID" 2>/dev/null; do
    [ $((tries -= 1)) -ge 0 ] || fail "$2 did not end the game within $1 s"
    sleep 0.05
  done
  reap_game
  [ "$GAME_STATUS" -eq "${3:-0}" ] || fail "$2: the game ended with status $GAME_STATUS, not ${3:-0}"
}

# The game has ended: its status into GAME_STATUS.
reap_game() {
  GAME_STATUS=0
  wait "$GAME_PID" 2>/dev/null || GAME_STATUS=$?
  GAME_PID=
}

# The colour of a pixel of the screen shot $1 as RRGGBB.
pixel() { convert "$1" -format '%[hex:u.p{'"$2"','"$3"'}]' info:- | cut -c1-6 | tr 'A-F' 'a-f'; }

# Fails unless the pixel's colour is within 40 per channel of the expected RRGGBB.
expect_pixel() {  # shot x y RRGGBB what
  local got
  got=$(pixel "$1" "$2" "$3")
  python3 - "$got" "$4" "$5" <<'PY' || fail "$5: colour #$got at $2,$3, expected about #$4"
import sys
got, want = sys.argv[1], sys.argv[2]
g = [int(got[i:i + 2], 16) for i in (0, 2, 4)]
w = [int(want[i:i + 2], 16) for i in (0, 2, 4)]
sys.exit(max(abs(a - b) for a, b in zip(g, w)) > 40)
PY
}

# Fails unless some pixel of the region has the colour (exactly).
expect_colour_in() {  # shot WxH+X+Y RRGGBB what
  local colours  # read whole: grep -q stopping early would fail the pipe
  colours=$(convert "$1" -crop "$2" +repage -format %c histogram:info:-)
  grep -qi "#$3" <<<"$colours" || fail "$4: no #$3 in $2"
}

# Share of one core that process $1 used over $2 seconds, in per cent.
cpu_percent() {
  local hz t0 t1
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep "$2"
  t1=$(awk '{print $14 + $15}' "/proc/$1/stat")
  echo $(((t1 - t0) * 100 / hz / $2))
}

shot() { import -window root "$1"; }

# Where the display shows the canvas pixel x y of a game scaled to fill it (--scale).
scaled_at() {
  python3 - "$1" "$2" $(xdotool getdisplaygeometry) <<'PY'
import sys
x, y, W, H = map(int, sys.argv[1:])
s = min(W / 800, H / 600)
print(int((W - 800 * s) / 2 + (x + 0.5) * s), int((H - 600 * s) / 2 + (y + 0.5) * s))
PY
}

# Where the display shows the canvas pixel x y of an unscaled game at the display's corner.
canvas_at() { echo "$1" "$2"; }

# Takes screen shots into $1 until the pixel has the colour (first two hex digits of each
# channel alike), for at most $5 seconds; fails at once if the game ends meanwhile.
wait_for_pixel() {  # shot x y RRGGBB seconds
  local end=$((SECONDS + $5))
  while [ $SECONDS -lt $end ]; do
    shot "$1"
    [ "$(pixel "$1" "$2" "$3")" = "$4" ] && return 0
    [ -z "$GAME_PID" ] || expect_game_runs "waiting for #$4 at $2,$3"
    sleep 0.3
  done
  fail "waited $5 s for #$4 at $2,$3 (it shows #$(pixel "$1" "$2" "$3"))"
}

# The start menu: its yellow frame. PLACE maps the canvas to the display (default canvas_at).
wait_for_menu() {  # shot [seconds [place]]
  # shellcheck disable=SC2046
  wait_for_pixel "$1" $("${3:-canvas_at}" 274 100) ffff00 "${2:-30}"
}

# The match screen: the left mallet on its start place.
wait_for_match() {  # shot [seconds [place]]
  # shellcheck disable=SC2046
  wait_for_pixel "$1" $("${3:-canvas_at}" 128 316) 000000 "${2:-20}"
}

# NEXT on the start menu, with the mouse.
click_next() {  # [place]
  # shellcheck disable=SC2046
  xdotool mousemove $("${1:-canvas_at}" 719 567) click 1
}

# Both players play for $1 seconds: player 1 strikes the puck to the right from his start
# place and steps back (which scores within seconds), player 2 runs up and down his zone, and
# Space closes any goal pause. $RANDOM (seed it first) varies how long a key is held, so that a
# run can be played again alike.
play_both() {  # seconds
  local end=$((SECONDS + $1)) right=(Up Down Up Down Left Right)
  while [ $SECONDS -lt $end ]; do
    for k1 in d a; do
      k2=${right[RANDOM % ${#right[@]}]}
      xdotool keydown "$k1" keydown "$k2"
      sleep "0.$((3 + RANDOM % 3))"
      xdotool keyup "$k1" keyup "$k2"
    done
    xdotool key space
  done
}
