#!/usr/bin/env bash
# Two virtual gamepads play a match (gamepad_play), and while their goal pause is shown its
# captions are looked at: "GOAL !!" and "PRESS SPACE" lie on separate lines.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
player=${1:?usage: gamepads.sh path/to/gamepad_play}
work=$(mktemp -d)
start_display
trap 'stop_display; rm -rf "$work"' EXIT

# Rows of the goal pause (511 x 83 pixels at 126,144) right of its icon that hold red ink, as runs "first-last".
red_rows() {
  convert "$1" -crop 411x83+226+144 +repage -fx 'r>0.5&&g<0.3&&b<0.3?1:0' -scale 1x83! -compress none pgm:- |
    tail -n +4 | tr -s ' \n' '\n\n' | grep -v '^$' | awk '
      { ink = $1 > 0 }
      ink && !inrun { start = NR - 1; inrun = 1 }
      !ink && inrun { printf "%d-%d\n", start, NR - 2; inrun = 0 }
      END { if (inrun) printf "%d-%d\n", start, NR - 1 }'
}

coproc PLAY { cd "$(dirname "$player")" && SDL_AUDIODRIVER=dummy "$player" 2>&1; }
pid=$PLAY_PID  # bash forgets it when the player ends
looked=
while IFS= read -r line <&"${PLAY[0]}"; do
  echo "$line"
  if [ "$line" = "goal pause" ]; then
    shot "$work/pause.png"
    [ -n "${SHOTS:-}" ] && cp "$work/pause.png" "$SHOTS/goal-pause.png"
    runs=$(red_rows "$work/pause.png")
    echo "red rows of the goal pause: $(echo $runs)"
    # "PRESS SPACE" is the run within its own box (rows 58 to 80), apart from "GOAL !!" above.
    [ "$(wc -l <<<"$runs")" -eq 2 ] || { echo "the captions of the goal pause touch: $runs" >&2; kill "$pid"; exit 1; }
    second=$(sed -n 2p <<<"$runs")
    [ "${second%-*}" -ge 58 ] && [ "${second#*-}" -le 80 ] ||
      { echo "\"PRESS SPACE\" leaves its box: rows $second" >&2; kill "$pid"; exit 1; }
    looked=1
    echo go >&"${PLAY[1]}"
  fi
done
wait "$pid"
status=$?
[ -n "$looked" ] || { echo "the pads never reached a goal pause" >&2; exit 1; }
exit $status
