#!/usr/bin/env bash
# Records the matches that CTest replays on every run (tests/recordings/): at each level one
# whole match played in the real window under a virtual display, both players at the keys,
# to the results screen and EXIT; and one match of the computer against itself, by the driver.
# Run it by hand when a change to how the game plays is meant (the replays then differ), after
# bumping Game::kRules; about six minutes. When the matches still play through as they did and
# only their digests changed, `blixo-scenario --replay FILE --update` does it in seconds (docs/recordings.md).
#
#   tools/record-matches.sh [BUILD]      default: build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/gui/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
out=$root/tests/recordings
export SDL_AUDIODRIVER=dummy
start_display

results_shown() {
  shot "$WORK/now.png"
  [ "$(pixel "$WORK/now.png" 20 300)" = 3d66bd ]
}

for level in 1 2 3; do
  step "level $level"
  RANDOM=$level
  start_game "$build/blixo-blaxo" --record "$out/level$level.rec"
  wait_for_menu "$WORK/menu.png"
  xdotool mousemove 60 $((57 + 53 * level)) click 1
  xdotool mousemove 250 420 click 1 type "Ann"
  xdotool mousemove 640 425 click 1 type "Bob"
  click_next
  wait_for_match "$WORK/match.png" 15
  end=$((SECONDS + 120))
  until results_shown; do
    [ $SECONDS -lt $end ] || fail "no results screen two minutes into the match"
    play_both 4
  done
  xdotool mousemove 400 555 click 1  # EXIT
  expect_game_ends 5 "EXIT"
  "$build/blixo-scenario" --replay "$out/level$level.rec" | tail -n 1
done

step "the computer against the computer"
# One pass a line, as the window grants them, so that digests follow every ten passes.
{
  printf '%s\n' "computer 1 hard 17" "computer 2 normal 29" "click Form4.Label2" "click Form4.Image1" "wait 7000"
  yes "passes 1" | head -n 2640
  printf '%s\n' "wait 6000" "click Form6.Image3" "wait 0"
} | "$build/blixo-scenario" --record "$out/computers.rec" >/dev/null
"$build/blixo-scenario" --replay "$out/computers.rec" | tail -n 1
