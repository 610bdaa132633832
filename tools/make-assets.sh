#!/usr/bin/env bash
# Makes every picture, sound cue and the help text of Blixo-Blaxo! into a folder (assets/ by
# default). Needs ImageMagick, sox and the game's font packages; the same machine gives the
# same bytes on every run (fixed seeds, no time stamps).
set -euo pipefail
out=${1:-$(dirname "$0")/../assets}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

font() { fc-match -f '%{file}' "$1"; }
SANS_BOLD=$(font 'DejaVu Sans:bold')
SCRIPT=$(font 'Kaushan Script')
HAND=$(font 'Humor Sans')

# 8-bit RGBA PNG without time stamps, so that every run gives the same bytes.
save() { convert "$1" -strip -depth 8 -define png:exclude-chunks=date,time PNG32:"$1"; }

# Polished metal: light at the top, dark at the middle, light again at the bottom.
# A mottled texture between two colours: grey plasma (fixed seed) mapped onto the colours.
texture() {  # seed size dark light file
  convert -seed "$1" -size "$2" plasma:fractal -colorspace Gray -blur 0x2 -auto-level +level-colors "$3","$4" "$5"
}

chrome() {  # width height file
  convert \( -size "$1x$(($2 / 2))" gradient:'#ffffff'-'#767c88' \) \
    \( -size "$1x$(($2 - $2 / 2))" gradient:'#4c525e'-'#f2f2f2' \) -append "$3"
}

# ---- Backgrounds ------------------------------------------------------------------------
# Blue textured background of the menu, match and results screens.
texture 11 926x655 '#102a70' '#3566cc' "$tmp/blue.png"
convert "$tmp/blue.png" \( -size 926x655 pattern:crosshatch45 -negate -alpha set -channel A -evaluate set 8% +channel \) \
  -compose over -composite -colorspace sRGB -depth 8 -type TrueColor "$out/background.png"
save "$out/background.png"

# ---- The rink (766 x 540) ---------------------------------------------------------------
# Its walls follow the match screen's hidden segments: twips / 15, less the picture's place
# (14, 31) pixels.
field='91,26 681,26 681,65 704,65 704,112 733,112 733,427 707,427 707,461 684,461 684,506 97,506 97,461 65,461 65,402 38,402 38,89 67,89 67,55 91,55'
texture 23 766x540 '#5c3012' '#9a5e2c' "$tmp/wood.png"
convert "$tmp/wood.png" \( -size 766x540 xc:none -fill '#5a2e10' -draw "roundrectangle 0,0 765,539 18,18" -alpha extract \) \
  -alpha off -compose copy_opacity -composite "$tmp/border.png"
texture 31 766x540 '#1a7d30' '#2aa544' "$tmp/green.png"
convert -size 766x540 xc:black -fill white -draw "polygon $field" "$tmp/fieldmask.png"
convert "$tmp/border.png" "$tmp/green.png" "$tmp/fieldmask.png" -compose over -composite \
  -stroke '#3b1d08' -strokewidth 3 -fill none -draw "polygon $field" \
  -stroke white -strokewidth 2 \
  -draw "line 386,27 386,505" -draw "ellipse 386,266 58,78 0,360" \
  -draw "line 272,27 272,505" -draw "line 520,27 520,505" \
  -fill white -stroke none -draw "circle 386,266 389,266" \
  -stroke '#e02020' -strokewidth 3 -draw "line 38,90 38,401" -draw "line 733,113 733,426" \
  -stroke '#ffd21a' -strokewidth 3 \
  -draw "line 91,26 91,55" -draw "line 67,55 91,55" -draw "line 67,55 67,89" -draw "line 38,89 67,89" \
  -draw "line 38,402 65,402" -draw "line 65,402 65,461" -draw "line 65,461 97,461" -draw "line 97,461 97,506" \
  -draw "line 681,26 681,65" -draw "line 681,65 704,65" -draw "line 704,65 704,112" -draw "line 704,112 733,112" \
  -draw "line 707,427 733,427" -draw "line 707,427 707,461" -draw "line 684,461 707,461" -draw "line 684,461 684,506" \
  -stroke '#20e0f0' -strokewidth 4 -draw "line 357,27 419,27" -draw "line 355,505 413,505" \
  -depth 8 -type TrueColorAlpha "$out/rink.png"
save "$out/rink.png"

# ---- Puck and mallets ---------------------------------------------------------------------
convert -size 11x11 xc:none -fill '#7d7d7d' -stroke '#4a4a4a' -strokewidth 1 -draw "circle 5,5 5,0.6" \
  -fill '#b8b8b8' -stroke none -draw "circle 4,4 4,2.6" -type TrueColorAlpha "$out/puck.png"
save "$out/puck.png"

# Left mallet: grey flat back on the left, black half-disc, red arrowhead at the apex (right).
convert -size 25x66 xc:none -fill black -draw "ellipse 4,32.5 20,32.5 270,450" \
  -fill '#9a9a9a' -draw "rectangle 0,0 4,65" -fill '#c8c8c8' -draw "line 1,1 1,64" \
  -fill '#e02020' -draw "polygon 15,27 24,33 15,39" -fill '#ff8080' -draw "line 16,29 21,33" \
  -type TrueColorAlpha "$out/mallet-left.png"
save "$out/mallet-left.png"
convert -size 25x71 xc:none -fill black -draw "ellipse 20,35 20,35 90,270" \
  -fill '#9a9a9a' -draw "rectangle 20,0 24,70" -fill '#c8c8c8' -draw "line 23,1 23,69" \
  -fill '#e02020' -draw "polygon 9,29 0,35 9,41" -fill '#ff8080' -draw "line 8,31 3,35" \
  -type TrueColorAlpha "$out/mallet-right.png"
save "$out/mallet-right.png"

# ---- Emblem, icon and pointer ------------------------------------------------------------
convert -size 72x72 xc:black -font "$SCRIPT" -pointsize 62 -fill '#e01818' -stroke '#ff6060' -strokewidth 1 \
  -gravity center -annotate +2+2 'B' -stroke '#e01818' -strokewidth 3 -draw "line 12,60 62,52" \
  -type TrueColor "$out/emblem.png"
save "$out/emblem.png"

# A hockey goal seen from the front, its net, and a puck before it: drawn on a 72-unit grid
# scaled to each size, so that the window's icon and the desktop's hicolor icons stay sharp.
icon() {  # size file
  local k
  k=$(awk -v s="$1" 'BEGIN { print s / 72 }')
  convert -size "$1x$1" xc:none -affine "$k,0,0,$k,0,0" \
    -stroke '#f4f4f4' -strokewidth 1 \
    -draw "line 16,22 20,48" -draw "line 24,20 26,48" -draw "line 32,19 33,48" -draw "line 40,19 40,48" \
    -draw "line 48,20 47,48" -draw "line 56,22 53,48" -draw "line 12,30 60,30" -draw "line 12,38 60,38" \
    -stroke none -fill '#d81e1e' -draw "rectangle 6,14 10,52" -draw "rectangle 6,14 66,18" -draw "rectangle 62,14 66,52" \
    -stroke '#8a1010' -strokewidth 2 -draw "line 8,52 20,48" -draw "line 64,52 52,48" -draw "line 20,48 52,48" \
    -stroke '#303030' -strokewidth 1 -fill '#101010' -draw "ellipse 36,60 12,5 0,360" \
    -fill '#3a3a3a' -stroke none -draw "ellipse 36,58 12,4 0,360" \
    -type TrueColorAlpha "$2"
  save "$2"
}
icon 72 "$out/icon.png"
mkdir -p "$out/icons"
for size in 16 32 48 64 128 256; do icon "$size" "$out/icons/blixo-blaxo-$size.png"; done

convert -size 32x32 xc:none -type TrueColorAlpha "$out/pointer.png"
save "$out/pointer.png"

# ---- Intro picture (880 x 623) -------------------------------------------------------------
# A hand-drawn goal and puck on grey, with Loading... in large silver letters bottom left.
sketch=(-stroke '#1e1e1e' -strokewidth 5 -fill none)
texture 5 880x623 '#858585' '#b0b0b0' "$tmp/grey.png"
convert "$tmp/grey.png" \
  "${sketch[@]}" \
  -draw "path 'M 250,390 C 252,300 248,200 254,120 C 380,114 520,118 640,116 C 642,210 638,300 644,392'" \
  -draw "path 'M 254,120 C 300,150 330,170 352,190 L 548,188 C 590,160 620,140 640,116'" \
  -draw "path 'M 352,190 C 350,260 354,300 356,330 L 544,328 C 546,280 550,230 548,188'" \
  -draw "path 'M 250,390 C 300,365 330,345 356,330 M 644,392 C 600,365 570,345 544,328'" \
  -stroke '#3c3c3c' -strokewidth 2 \
  -draw "path 'M 300,150 C 302,240 300,320 298,360 M 350,190 L 352,330 M 400,190 L 402,330 M 450,190 L 450,330'" \
  -draw "path 'M 500,190 L 498,330 M 600,150 C 598,240 600,320 602,362 M 256,200 C 300,205 330,212 352,230'" \
  -draw "path 'M 352,230 L 548,228 C 580,215 610,205 640,200 M 254,280 C 300,282 330,285 354,280 L 546,278'" \
  -draw "path 'M 546,278 C 580,282 610,284 642,282'" \
  -stroke '#101010' -strokewidth 4 -fill '#1a1a1a' -draw "ellipse 450,450 70,26 0,360" \
  -fill '#2c2c2c' -draw "ellipse 450,438 70,24 0,360" \
  -stroke '#f0f0f0' -strokewidth 2 -fill none -draw "path 'M 560,430 C 600,425 640,420 690,418 M 565,448 C 610,446 650,446 700,448'" \
  "$tmp/intro-ground.png"
convert -size 880x623 xc:black -font "$HAND" -pointsize 120 -fill white -gravity southwest \
  -annotate +40+30 'Loading...' "$tmp/intro-mask.png"
chrome 880 623 "$tmp/silver.png"
convert "$tmp/intro-mask.png" -morphology dilate disk:3 "$tmp/intro-edge.png"
convert "$tmp/intro-ground.png" \( -size 880x623 xc:'#2a2a2a' \) "$tmp/intro-edge.png" -composite \
  "$tmp/silver.png" "$tmp/intro-mask.png" -composite -depth 8 -type TrueColor "$out/intro.png"
save "$out/intro.png"

# ---- Picture buttons: chrome letters on a blue ground -----------------------------------------
button() {  # name width height word pointsize
  local f="$out/$1.png" w=$2 h=$3
  convert -size "${w}x$h" gradient:'#3f74e0'-'#0c2468' \
    -stroke '#08184a' -strokewidth 1 -fill none -draw "rectangle 0,0 $((w - 1)),$((h - 1))" "$tmp/ground.png"
  convert -size "${w}x$h" xc:black -font "$SANS_BOLD" -pointsize "$5" -fill white -gravity center \
    -annotate +0+0 "$4" "$tmp/word.png"
  chrome "$w" "$h" "$tmp/chrome.png"
  convert "$tmp/word.png" -morphology dilate disk:1 "$tmp/edge.png"
  convert "$tmp/ground.png" \( -size "${w}x$h" xc:'#061030' \) "$tmp/edge.png" -composite \
    "$tmp/chrome.png" "$tmp/word.png" -composite -type TrueColor "$f"
  save "$f"
}
button menu-exit 48 21 EXIT 12
button menu-help 44 31 HELP 13
button menu-next 103 29 NEXT 20
button results-menu 177 96 MENU 44
button results-exit 197 86 EXIT 46
button results-play 194 110 PLAY 50

# ---- Sound cues: 16-bit PCM, 44.1 kHz, mono, peaks normalised, faded in and out ---------------
cue() {  # name, then sox effects after -n
  local name=$1
  shift
  sox -R -n -r 44100 -b 16 -c 1 "$tmp/raw.wav" "$@"
  sox -R "$tmp/raw.wav" -b 16 "$out/$name" fade t 0.002 norm -1
}
cue t.wav synth 0.09 sine 420:160 sine 840:300 remix 1,2 lowpass 2500 fade q 0.001 0.09 0.08
cue s.wav synth 0.38 sine 900:3200 sine 1800:6400 remix 1,2 tremolo 30 60 fade q 0.005 0.38 0.25
cue M.wav synth 0.65 pinknoise sinc -a 60 400-3000 tremolo 3 40 fade h 0.2 0.65 0.35
sox -R -n -r 44100 -b 16 -c 1 "$tmp/n1.wav" synth 0.16 sawtooth 523.25 lowpass 3000 fade q 0.005 0.16 0.03
sox -R -n -r 44100 -b 16 -c 1 "$tmp/n2.wav" synth 0.16 sawtooth 659.25 lowpass 3000 fade q 0.005 0.16 0.03
sox -R -n -r 44100 -b 16 -c 1 "$tmp/n3.wav" synth 0.16 sawtooth 783.99 lowpass 3000 fade q 0.005 0.16 0.03
sox -R -n -r 44100 -b 16 -c 1 "$tmp/n4.wav" synth 0.55 sawtooth 1046.5 sawtooth 1050 remix 1,2 lowpass 3500 \
  tremolo 6 20 fade q 0.005 0.55 0.3
sox -R "$tmp/n1.wav" "$tmp/n2.wav" "$tmp/n3.wav" "$tmp/n4.wav" "$tmp/fanfare.wav"
sox -R "$tmp/fanfare.wav" -b 16 "$out/right.wav" fade t 0.002 norm -1
cue default.wav synth 0.22 sine 660 sine 990 remix 1,2 fade q 0.005 0.22 0.1

# ---- Help text ------------------------------------------------------------------------------
cat >"$out/help.txt" <<'HELP'
BLIXO-BLAXO!  Table hockey for two players at one keyboard
==========================================================

Each player steers a half-disc mallet in his own half of the rink and tries
to strike the puck into the goal at the other end. The flat grey back of a
mallet faces its own goal; the rounded black face with the red arrowhead
faces the middle. Hit the puck with the apex of the face for a hard shot,
with the rounded face for an angled one.

THE START MENU
  LEVEL 1, LEVEL 2, LEVEL 3   choose the puck's speed (level 1 is the
                              slowest and is used when you choose none)
  NAME and AGE                type both players' names (Tab moves on)
  NEXT                        start the match
  HELP                        this text
  EXIT                        leave the game

PLAYER 1 (left mallet)        PLAYER 2 (right mallet)
  W  up                         Up arrow     up
  S  down                       Down arrow   down
  A  left                       Left arrow   left
  D  right                      Right arrow  right
  Q  up and left                Home         up and left
  E  up and right               Page Up      up and right
  Z  down and left              End          down and left
  C  down and right             Page Down    down and right

A mallet moves while its key is held and stops when the key is released.
Nothing moves until the first direction key is pressed.

GAMEPADS
  The first gamepad plugged in steers player 1's mallet, the second
  player 2's, beside the keyboard. The D-pad or the left stick moves the
  mallet in eight directions; A or Start goes on after a goal. Start
  also clicks NEXT on the start menu and PLAY on the results screen.

THE RINK
  The long walls and the yellow corner steps bounce the puck back.
  The cyan bumpers in the middle of the long walls throw it back four
  times faster. A puck that reaches a vertical corner step is served
  again from the other end of the rink.

GOALS
  A puck in a goal counts for the other player. The game pauses with
  GOAL !! on the screen: press SPACE to go on. The puck waits on the
  serve spot of the player who conceded until a mallet strikes it.

THE MATCH
  A match lasts ninety seconds. The results screen then shows both
  names and scores: PLAY for another match with the same players and
  level, MENU to go back to the start menu, EXIT to leave. Scores run
  on from match to match until the game is closed.

  ESC ends the game at once during a match.
HELP
echo "assets written to $out"
