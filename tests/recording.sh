#!/usr/bin/env bash
# The driver records a scenario's run and replays it: the replay agrees, alike each time, with
# the last line and exit status the contract gives; a run moved by hand (set) differs, and a
# damaged recording is refused with one line on standard error. --update brings a recording up
# to date with the game, its inputs as they were.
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

# run NAME ARGS...: runs the driver, its output in NAME.out and NAME.err; prints the status.
run() {
  local name=$1 status=0
  shift
  "$driver" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status"
}

"$driver" --record "$work/menu.rec" "$scenarios/menu.scn" >"$work/recorded.out" || fail "menu.scn fails under --record"
"$driver" "$scenarios/menu.scn" | cmp -s - "$work/recorded.out" || fail "--record changed what the script prints"
for round in 1 2; do
  status=$(run "round$round" --replay "$work/menu.rec")
  last=$(tail -n 1 "$work/round$round.out")
  [ "$status" = 0 ] || fail "the replay of menu.scn ends with status $status: $last $(cat "$work/round$round.err")"
  [[ $last =~ ^replay:\ agrees\ over\ [0-9]+\ passes,\ score\ [0-9]+-[0-9]+$ ]] || fail "its last line: $last"
done
cmp -s "$work/round1.out" "$work/round2.out" || fail "two replays of one recording print differently"

# goals.scn moves the puck by hand, which no recording holds.
"$driver" --record "$work/goals.rec" "$scenarios/goals.scn" >/dev/null || fail "goals.scn fails under --record"
status=$(run goals --replay "$work/goals.rec")
last=$(tail -n 1 "$work/goals.out")
[ "$status" = 1 ] && [[ $last =~ ^replay:\ differs\ at\ pass\ [0-9]+:\ . ]] || fail "goals.rec: status $status, $last"

sed 's/^wait 0$/wait 1/' "$work/menu.rec" >"$work/damaged.rec"
status=$(run damaged --replay "$work/damaged.rec")
[ "$status" = 2 ] || fail "a damaged recording: status $status"
[ ! -s "$work/damaged.out" ] && [ "$(wc -l <"$work/damaged.err")" = 1 ] &&
  grep -q "^blixo-scenario: $work/damaged.rec: damaged at line [0-9]*: " "$work/damaged.err" ||
  fail "a damaged recording: $(cat "$work/damaged.out" "$work/damaged.err")"

# --update: a recording whose version or digests no longer match the game (as after a change of
# its rules) is refused or differs; updated, it agrees, every other line as it was: here it
# comes back byte for byte as the game made it. A damaged file, or one cut short or whose
# inputs no longer fit, is left as it is, and nothing is left beside it.
recording=$scenarios/../recordings/level1.rec
# edit FILE PYTHON-SUBSTITUTION: the lines of FILE edited (re.sub on the whole text), every check
# made true again, as a game that wrote them would have written them.
edit() {
  python3 - "$1" "$2" "$3" <<'PY'
import re, sys, zlib
path, pattern, replacement = sys.argv[1:]
text = re.sub(pattern, replacement, open(path, encoding="utf-8").read(), count=1, flags=re.M)
out, block = [], ""
for line in text.splitlines():
    if line.startswith("# check "):
        line = "# check %08x" % zlib.crc32(block.encode())
        block = ""
    else:
        block += line + "\n"
    out.append(line)
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
}

cp "$recording" "$work/as-made.rec"
[ "$(run up-to-date --replay "$work/as-made.rec" --update)" = 0 ] && cmp -s "$recording" "$work/as-made.rec" &&
  grep -qx "up to date: $work/as-made.rec" "$work/up-to-date.out" || fail "a recording up to date: $(cat "$work"/up-to-date.*)"

# The recording as an older game would have made it: what is checked changes, nothing else.
cases=(
  "another version|^# version .*$|# version 0.9.0|2|made by version 0.9.0, this is "
  "other rules|^# rules 1$|# rules 7|2|made under other rules (7, these are 1)"
  "a digest that differs|^(# state [0-9]+ score=)[0-9]+-[0-9]+ |\\g<1>9-9 |1|"
  "a state hash that differs|^(# state 3[0-9]+ .*hash=)[0-9a-f]+$|\\g<1>0123456789abcdef|1|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name pattern replacement refused message <<<"$case"
  cp "$recording" "$work/old.rec"
  edit "$work/old.rec" "$pattern" "$replacement"
  ! cmp -s "$recording" "$work/old.rec" || fail "$name: the edit changed nothing"
  status=$(run before --replay "$work/old.rec")
  [ "$status" = "$refused" ] || fail "$name: before the update, status $status: $(cat "$work"/before.*)"
  [ -z "$message" ] || grep -qF "$message" "$work/before.err" || fail "$name: before the update: $(cat "$work/before.err")"
  status=$(run update --replay "$work/old.rec" --update)
  [ "$status" = 0 ] || fail "$name: the update ends with status $status: $(cat "$work"/update.*)"
  grep -q "^updated: $work/old.rec, [0-9]* of [0-9]* digests changed" "$work/update.out" || fail "$name: $(cat "$work/update.out")"
  status=$(run after --replay "$work/old.rec")
  [ "$status" = 0 ] && [[ $(tail -n 1 "$work/after.out") == "replay: agrees over "* ]] ||
    fail "$name: after the update, status $status: $(cat "$work"/after.*)"
  cmp -s "$recording" "$work/old.rec" || fail "$name: updated, it is not the recording as made: $(diff "$recording" "$work/old.rec" | head -n 6)"
done

# What cannot be updated is left as it is, with nothing beside it.
cp "$recording" "$work/damaged.rec"
sed -i '0,/^click /s/^click /clack /' "$work/damaged.rec"
cp "$recording" "$work/cut.rec"
head -c "$(($(wc -c <"$recording") - 40))" "$recording" >"$work/cut.rec"
cp "$recording" "$work/goes-on.rec"
edit "$work/goes-on.rec" '^# end program$' 'wait 100\n# end program'
for case in "damaged|2|damaged at line" "cut|2|it is cut short" "goes-on|1|its inputs no longer lead the game where they did"; do
  IFS='|' read -r name expected message <<<"$case"
  cp "$work/$name.rec" "$work/before.rec"
  status=$(run refused --replay "$work/$name.rec" --update)
  [ "$status" = "$expected" ] && [ ! -s "$work/refused.out" ] && grep -qF "$message" "$work/refused.err" ||
    fail "$name: status $status: $(cat "$work"/refused.*)"
  cmp -s "$work/before.rec" "$work/$name.rec" || fail "$name: the file was changed"
done
leftovers=$(find "$work" -name '*.rec.*')
[ -z "$leftovers" ] || fail "left beside the recordings: $leftovers"
echo "recorded, replayed twice alike; a run moved by hand differs; a damaged recording is refused;"
echo "updated recordings agree, their inputs as they were; what cannot be updated is left alone"
