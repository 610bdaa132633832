#!/usr/bin/env bash
# The notice over the game and the wait aside (notice_wait): white lines on black before any
# screen is loaded; over the start menu, a dark band that lets the menu show through and
# leaves the rest as it was; hidden, the menu as it was. Waiting aside sleeps, and Escape
# pressed meanwhile ends the wait and reaches the game. Screen shots go to $SHOTS when set.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=${1:?usage: notice.sh path/to/notice_wait}
start_display

lines=800x100+0+250  # where the two lines of the notice lie

# Fails unless two shots show the same pixels within the region.
expect_same() {  # shot shot WxH+X+Y what
  local differ
  differ=$(compare -metric AE -crop "$3" "$1" "$2" null: 2>&1) || true
  [ "$differ" = 0 ] || fail "$4: $differ pixels differ in $3"
}

step "the notice on black"
start_talking "$program"
seen=
while IFS= read -r line <&"$TALK_OUT"; do
  echo "$line"
  shot "$WORK/$line.png"
  [ -n "${SHOTS:-}" ] && cp "$WORK/$line.png" "$SHOTS/${line// /-}.png"
  case $line in
  "notice on black")
    expect_colour_in "$WORK/$line.png" "$lines" ffffff "white lines"
    expect_pixel "$WORK/$line.png" 20 300 000000 "black beside the lines"
    expect_pixel "$WORK/$line.png" 400 100 000000 "black above the band" ;;
  menu) step "the menu under the notice" ;;
  "notice over the menu")
    expect_colour_in "$WORK/$line.png" "$lines" ffffff "white lines"
    # The band darkens the menu's background to about a third.
    under=$(pixel "$WORK/menu.png" 20 300)
    expect_pixel "$WORK/$line.png" 20 300 "$(python3 -c "
c = bytes.fromhex('$under'); print(''.join('%02x' % (v * 79 // 255) for v in c))")" "the band over #$under"
    expect_same "$WORK/menu.png" "$WORK/$line.png" 800x240+0+0 "above the band"
    expect_same "$WORK/menu.png" "$WORK/$line.png" 800x240+0+360 "below the band"
    step "the notice hidden" ;;
  "notice hidden")
    expect_same "$WORK/menu.png" "$WORK/$line.png" 800x600+0+0 "the menu again"
    step "a notice wider than the window wraps within it" ;;
  "a long notice")
    # Every line within the band's margins, none cut at the window's edges; on three lines or more.
    for edge in 16x120+0+240 16x120+784+240; do  # (the band's rows: the menu's own white lies above)
      colours=$(convert "$WORK/$line.png" -crop "$edge" +repage -format %c histogram:info:-)
      ! grep -qi "#ffffff" <<<"$colours" || fail "the long notice runs into the window's edge ($edge)"
    done
    inked=$(convert "$WORK/$line.png" -crop 768x600+16+0 +repage -fill black +opaque white -scale 1x600! txt:- |
      awk -F'[ ,:]+' 'NR > 1 && $0 !~ /#000000/ {print $2}' | wc -l)
    [ "$inked" -gt 50 ] || fail "the long notice is not on several lines: $inked rows hold its letters"
    step "Escape while waiting aside" ;;
  "press Escape")
    cpu=$(cpu_percent "$GAME_PID" 3)
    [ "$cpu" -lt 10 ] || fail "waiting aside uses $cpu% of a core"
    xdotool mousemove 400 300 key Escape ;;
  esac
  seen+="$line;"
  [ "$line" = "press Escape" ] || echo go >&"$TALK_IN"
done
reap_game
[ "$seen" = "notice on black;menu;notice over the menu;notice hidden;a long notice;press Escape;" ] ||
  fail "the program showed only: $seen"
[ "$GAME_STATUS" -eq 0 ] || fail "the program ended with status $GAME_STATUS"
echo "notice checks passed"
