# Helpers of the tests that run the real game in a virtual display (Xvfb).
set -euo pipefail

# Starts a private X display (1024x768 unless a WxH is given) and exports DISPLAY.
start_display() {
  local fdfile
  fdfile=$(mktemp)
  # BLIXO_XVFB_OPTIONS: extra server options (the sanitizer build turns GLX off).
  # shellcheck disable=SC2086
  Xvfb ${BLIXO_XVFB_OPTIONS:-} -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$fdfile" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

stop_display() { kill "${XVFB_PID:-}" 2>/dev/null || true; }

# The colour of a pixel of the screen shot $1 as RRGGBB.
pixel() { convert "$1" -format '%[hex:u.p{'"$2"','"$3"'}]' info:- | cut -c1-6 | tr 'A-F' 'a-f'; }

# Fails unless the pixel's colour is within 40 per channel of the expected RRGGBB.
expect_pixel() {  # shot x y RRGGBB what
  local got
  got=$(pixel "$1" "$2" "$3")
  python3 - "$got" "$4" "$5" <<'PY'
import sys
got, want, what = sys.argv[1], sys.argv[2], sys.argv[3]
g = [int(got[i:i + 2], 16) for i in (0, 2, 4)]
w = [int(want[i:i + 2], 16) for i in (0, 2, 4)]
if max(abs(a - b) for a, b in zip(g, w)) > 40:
    sys.exit(f"{what}: colour #{got}, expected about #{want}")
PY
}

# Fails unless some pixel of the region has the colour (exactly).
expect_colour_in() {  # shot WxH+X+Y RRGGBB what
  local colours  # read whole: grep -q stopping early would fail the pipe
  colours=$(convert "$1" -crop "$2" +repage -format %c histogram:info:-)
  grep -qi "#$3" <<<"$colours" || { echo "$4: no #$3 in $2" >&2; return 1; }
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

# Takes screen shots into $1 until the pixel has the colour (first two hex digits of each
# channel alike), for at most $5 seconds.
wait_for_pixel() {  # shot x y RRGGBB seconds
  local end=$((SECONDS + $5))
  while [ $SECONDS -lt $end ]; do
    shot "$1"
    [ "$(pixel "$1" "$2" "$3")" = "$4" ] && return 0
    sleep 0.3
  done
  echo "waited $5 s for #$4 at $2,$3" >&2
  return 1
}
