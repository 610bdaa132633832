#!/usr/bin/env bash
# Two virtual gamepads play a match (gamepad_play), and while their goal pause is shown its
# captions are looked at: "GOAL !!" and "PRESS SPACE" lie on separate lines.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
player=${1:?usage: gamepads.sh path/to/gamepad_play}
start_display

# Rows of the goal pause (511 x 83 pixels at 126,144) right of its icon that hold red ink, as runs "first-last".
red_rows() {
  convert "$1" -crop 411x83+226+144 +repage -fx 'r>0.5&&g<0.3&&b<0.3?1:0' -scale 1x83! -compress none pgm:- |
    tail -n +4 | tr -s ' \n' '\n\n' | grep -v '^$' | awk '
      { ink = $1 > 0 }
      ink && !inrun { start = NR - 1; inrun = 1 }
      !ink && inrun { printf "%d-%d\n", start, NR - 2; inrun = 0 }
      END { if (inrun) printf "%d-%d\n", start, NR - 1 }'
}

step "the pads play to a goal pause"
# The player says what it does on its standard output, and waits for "go" at the goal pause.
start_talking "$player"
looked=
while IFS= read -r line <&"$TALK_OUT"; do
  echo "$line"
  if [ "$line" = "goal pause" ]; then
    step "the captions of the goal pause"
    shot "$WORK/pause.png"
    [ -n "${SHOTS:-}" ] && cp "$WORK/pause.png" "$SHOTS/goal-pause.png"
    runs=$(red_rows "$WORK/pause.png")
    echo "red rows of the goal pause: $(echo $runs)"
    # "PRESS SPACE" is the run within its own box (rows 58 to 80), apart from "GOAL !!" above.
    [ "$(wc -l <<<"$runs")" -eq 2 ] || fail "they touch: $runs"
    second=$(sed -n 2p <<<"$runs")
    [ "${second%-*}" -ge 58 ] && [ "${second#*-}" -le 80 ] || fail "\"PRESS SPACE\" leaves its box: rows $second"
    looked=1
    step "the pads play on to the end"
    echo go >&"$TALK_IN"
  fi
done
reap_game
[ -n "$looked" ] || fail "the pads never reached a goal pause (the player ended with status $GAME_STATUS)"
[ "$GAME_STATUS" -eq 0 ] || fail "the player ended with status $GAME_STATUS"
