#!/usr/bin/env bash
# Fuzzes the scenario driver's script reader, the replay of recordings, the network game's
# decoder and what players send the room server, sharing FUZZ_SECONDS (default 60) between
# them, after replaying every input that once failed. The driver's seeds are the game's own
# scenarios; the replay's are recordings of them, whole and cut short; the decoder's one message
# of every kind; the room server's a few sessions of players (rooms_seeds/). An input that fails
# is kept in regressions/ (the others' in replay_regressions/, wire_regressions/ and
# rooms_regressions/) and shown here, so that every later run replays it.
set -euo pipefail
usage="usage: fuzz.sh path/to/driver_fuzz path/to/replay_fuzz path/to/wire_fuzz path/to/wire_seeds path/to/blixo-scenario path/to/rooms_fuzz"
driver_fuzz=${1:?$usage}
replay_fuzz=${2:?$usage}
wire_fuzz=${3:?$usage}
wire_seeds=${4:?$usage}
scenario=${5:?$usage}
rooms_fuzz=${6:?$usage}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob

# fuzz NAME FUZZER SECONDS KEPT_IN DICTIONARY MAX_LEN SEED_FOLDER...
fuzz() {
  local name=$1 fuzzer=$2 time=$3 kept_in=$4 dict=$5 max_len=$6
  shift 6
  local regressions=("$kept_in"/*)
  if [ ${#regressions[@]} -gt 0 ]; then
    "$fuzzer" "${regressions[@]}" >"$work/$name-regressions.log" 2>&1 || { cat "$work/$name-regressions.log" >&2; return 1; }
    echo "$name: replayed ${#regressions[@]} regression inputs"
  fi
  mkdir "$work/$name-corpus"
  if ! "$fuzzer" -max_total_time="$time" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 -dict="$dict" -artifact_prefix="$work/$name-" \
      "$work/$name-corpus" "$@" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    mkdir -p "$kept_in"
    for found in "$work/$name"-crash-* "$work/$name"-leak-* "$work/$name"-timeout-* "$work/$name"-oom-* \
                 "$work/$name"-slow-unit-*; do
      kept="$kept_in/${found##*/$name-}"
      cp "$found" "$kept"
      echo "kept the failing input as $kept; its bytes:" >&2
      od -c "$found" | head -n 40 >&2
    done
    return 1
  fi
  echo -n "$name: "
  grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || tail -n 3 "$work/$name.log"
}

# Recordings of the scenarios and of the computer playing itself, and each cut at 60%, as a
# killed game leaves it.
mkdir "$work/recordings"
printf 'click Form4.Label3\nclick Form4.Image1\nwait 6000\ncomputer 1 hard 3\ncomputer 2 easy 4\nwait 1000\npasses 120\n' \
  >"$work/computers.scn"
for scn in "$here"/../scenarios/*.scn "$work/computers.scn"; do
  rec="$work/recordings/$(basename "$scn" .scn).rec"
  "$scenario" --record "$rec" "$scn" >/dev/null 2>&1 || true
  head -c $(($(wc -c <"$rec") * 6 / 10)) "$rec" >"${rec%.rec}-cut.rec"
done

mkdir "$work/messages"
"$wire_seeds" "$work/messages"

replay_seconds=$((seconds / 4))
wire_seconds=$((seconds / 4))
rooms_seconds=$((seconds / 4))
fuzz driver "$driver_fuzz" $((seconds - replay_seconds - wire_seconds - rooms_seconds)) "$here/regressions" \
  "$here/driver.dict" 8192 "$here/../scenarios"
fuzz replay "$replay_fuzz" "$replay_seconds" "$here/replay_regressions" "$here/replay.dict" 16384 "$work/recordings"
fuzz wire "$wire_fuzz" "$wire_seconds" "$here/wire_regressions" "$here/wire.dict" 1024 "$work/messages"
fuzz rooms "$rooms_fuzz" "$rooms_seconds" "$here/rooms_regressions" "$here/rooms.dict" 4096 "$here/rooms_seeds"
