#!/usr/bin/env bash
# Fuzzes the scenario driver for FUZZ_SECONDS (default 60) from the game's own scenarios, after
# replaying every input that once failed. An input that fails is kept in regressions/ (and
# shown here) so that every later run replays it.
set -euo pipefail
fuzzer=${1:?usage: fuzz.sh path/to/driver_fuzz}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
regressions=("$here"/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  "$fuzzer" "${regressions[@]}" >"$work/replay.log" 2>&1 || { cat "$work/replay.log" >&2; exit 1; }
  echo "replayed ${#regressions[@]} regression inputs"
fi

mkdir "$work/corpus"
if ! "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -dict="$here/driver.dict" -artifact_prefix="$work/" \
    "$work/corpus" "$here/../scenarios" >"$work/fuzz.log" 2>&1; then
  tail -n 60 "$work/fuzz.log" >&2
  for found in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
    kept="$here/regressions/$(basename "$found")"
    cp "$found" "$kept"
    echo "kept the failing input as $kept; its bytes:" >&2
    od -c "$found" | head -n 40 >&2
  done
  exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$work/fuzz.log" || tail -n 3 "$work/fuzz.log"
