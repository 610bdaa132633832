#!/usr/bin/env bash
# Runs the window tests of both builds back to back, ROUNDS times (default 20), to show that
# they do not fail by chance: stops at the first failure with its round and the failing test's
# output, and says how many rounds passed in a row. Run by hand after tools/test.sh.
#
#   tools/window-rounds.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/window-rounds.sh [ROUNDS] (needs build/ and build-asan/, as tools/test.sh builds them)"
rounds=${1:-20}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
for build in build build-asan; do
  [ -f "$build/CTestTestfile.cmake" ] && [ -x "$build/blixo-blaxo" ] || { echo "no $build/: $usage" >&2; exit 2; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT

passed=0
for round in $(seq "$rounds"); do
  started=$SECONDS
  for build in build build-asan; do
    # As tools/test.sh: the package and the memory budget are checked outside the sanitizers.
    skip=()
    [ "$build" = build ] || skip=(-E '^window\.(package|cost)$')
    if ! (cd "$build" && ctest -R '^window\.' "${skip[@]}" --output-on-failure) >"$log" 2>&1; then
      echo "round $round: a window test of $build/ failed:"
      cat "$log"
      echo "$passed rounds passed in a row"
      exit 1
    fi
  done
  passed=$((passed + 1))
  echo "round $round passed in $((SECONDS - started)) s"
done
echo "$passed rounds passed in a row"
