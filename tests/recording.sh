#!/usr/bin/env bash
# The driver records a scenario's run and replays it: the replay agrees, alike each time, with
# the last line and exit status the contract gives; a run moved by hand (set) differs, and a
# damaged recording is refused with one line on standard error.
set -euo pipefail
usage="usage: recording.sh path/to/blixo-scenario path/to/scenarios"
driver=${1:?$usage}
scenarios=${2:?$usage}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "recording: $*" >&2
  exit 1
}

# replay RECORDING NAME: runs the replay, its output in NAME.out and NAME.err; prints the status.
replay() {
  local status=0
  "$driver" --replay "$1" >"$work/$2.out" 2>"$work/$2.err" || status=$?
  echo "$status"
}

"$driver" --record "$work/menu.rec" "$scenarios/menu.scn" >"$work/recorded.out" || fail "menu.scn fails under --record"
"$driver" "$scenarios/menu.scn" | cmp -s - "$work/recorded.out" || fail "--record changed what the script prints"
for round in 1 2; do
  status=$(replay "$work/menu.rec" "round$round")
  last=$(tail -n 1 "$work/round$round.out")
  [ "$status" = 0 ] || fail "the replay of menu.scn ends with status $status: $last $(cat "$work/round$round.err")"
  [[ $last =~ ^replay:\ agrees\ over\ [0-9]+\ passes,\ score\ [0-9]+-[0-9]+$ ]] || fail "its last line: $last"
done
cmp -s "$work/round1.out" "$work/round2.out" || fail "two replays of one recording print differently"

# goals.scn moves the puck by hand, which no recording holds.
"$driver" --record "$work/goals.rec" "$scenarios/goals.scn" >/dev/null || fail "goals.scn fails under --record"
status=$(replay "$work/goals.rec" goals)
last=$(tail -n 1 "$work/goals.out")
[ "$status" = 1 ] && [[ $last =~ ^replay:\ differs\ at\ pass\ [0-9]+:\ . ]] || fail "goals.rec: status $status, $last"

sed 's/^wait 0$/wait 1/' "$work/menu.rec" >"$work/damaged.rec"
status=$(replay "$work/damaged.rec" damaged)
[ "$status" = 2 ] || fail "a damaged recording: status $status"
[ ! -s "$work/damaged.out" ] && [ "$(wc -l <"$work/damaged.err")" = 1 ] &&
  grep -q "^blixo-scenario: $work/damaged.rec: damaged at line [0-9]*: " "$work/damaged.err" ||
  fail "a damaged recording: $(cat "$work/damaged.out" "$work/damaged.err")"
echo "recorded, replayed twice alike; a run moved by hand differs; a damaged recording is refused"
