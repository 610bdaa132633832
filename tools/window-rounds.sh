#!/usr/bin/env bash
# Runs the window tests of both builds, ROUNDS times (default 20) back to back, to show that
# they do not fail by chance: stops at the first failure with its round and the failing test's
# output, and says how many rounds passed in a row. Run by hand after tools/test.sh.
# With JOBS above 1 the two builds' tests run side by side, JOBS at once in each: a harder
# round for the displays, which then come and go several at a time.
#
#   tools/window-rounds.sh [ROUNDS [JOBS]]
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: tools/window-rounds.sh [ROUNDS [JOBS]] (needs build/ and build-asan/, as tools/test.sh builds them)"
rounds=${1:-20}
jobs=${2:-1}
[[ $rounds =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
for build in build build-asan; do
  [ -f "$build/CTestTestfile.cmake" ] && [ -x "$build/blixo-blaxo" ] || { echo "no $build/: $usage" >&2; exit 2; }
done
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One build's window tests; as tools/test.sh, the package and the memory budget are checked
# outside the sanitizers.
window_tests() {  # build
  local skip=()
  [ "$1" = build ] || skip=(-E '^window\.(package|cost)$')
  (cd "$1" && ctest -j"$jobs" -R '^window\.' "${skip[@]}" --output-on-failure) >"$logs/$1.log" 2>&1
}

passed=0
for round in $(seq "$rounds"); do
  started=$SECONDS
  failed=()
  if [ "$jobs" -gt 1 ]; then
    window_tests build & plain=$!
    window_tests build-asan & sanitized=$!
    wait "$plain" || failed+=(build)
    wait "$sanitized" || failed+=(build-asan)
  else
    for build in build build-asan; do
      window_tests "$build" || { failed+=("$build"); break; }
    done
  fi
  for build in "${failed[@]}"; do
    echo "round $round: a window test of $build/ failed:"
    cat "$logs/$build.log"
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "$passed rounds passed in a row"
    exit 1
  fi
  passed=$((passed + 1))
  echo "round $round passed in $((SECONDS - started)) s"
done
echo "$passed rounds passed in a row"
