#!/usr/bin/env bash
# Names in any script: each Greek, Cyrillic, CJK or emoji character typed into a name box adds
# ink of its own there, where a font without it would leave empty space.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=${1:?usage: names.sh path/to/blixo-blaxo}
start_display
start_game env SDL_AUDIODRIVER=dummy "$game"
step "start menu"
wait_for_menu "$WORK/menu.png"

# Columns of player 1's name box that hold some of the green text (the box is light yellow).
ink_columns() {
  shot "$WORK/box.png"
  convert "$WORK/box.png" -crop 200x36+158+402 +repage -fx 'r<0.6?1:0' -scale 200x1! -fx 'p>0?1:0' \
    -format '%[fx:round(mean*w)]' info:-
}

# Each character on a key of its own: xdotool would otherwise bind a spare key for a moment,
# and a slow game would read the key press after the binding is gone, as no letter at all.
characters=(Ω ж 日 本 😀 🦊 λ Д)
xkbcomp -xkb "$DISPLAY" "$WORK/keymap.xkb" 2>/dev/null
python3 - "$WORK/keymap.xkb" "${characters[@]}" <<'PY'
import re, sys
path, characters = sys.argv[1], sys.argv[2:]
keys = [f"<I{240 + i}>" for i in range(len(characters))]
text = "".join(line for line in open(path, encoding="utf-8")
               if not any(f"key {k}" in line for k in keys))
ours = "".join(f"    key {k} {{ [ U{ord(c):04X} ] }};\n" for k, c in zip(keys, characters))
open(path, "w", encoding="utf-8").write(re.sub(r'(xkb_symbols "[^"]*" \{\n)', lambda m: m.group(1) + ours, text))
PY
xkbcomp "$WORK/keymap.xkb" "$DISPLAY" 2>/dev/null

xdotool key Tab
sleep 0.4
before=$(ink_columns)
for ch in "${characters[@]}"; do
  step "typing '$ch'"
  xdotool mousemove 250 420 click 1
  xdotool type --delay 150 "$ch"
  xdotool key Tab  # the caret leaves the box, so that only letters are counted
  sleep 0.4
  now=$(ink_columns)
  [ "$now" -ge $((before + 4)) ] || fail "'$ch' added $((now - before)) columns of ink to the name box"
  before=$now
done
echo "name checks passed"
