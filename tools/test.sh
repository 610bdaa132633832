#!/usr/bin/env bash
# Builds Blixo-Blaxo! with its tests and runs them all (CTest). The tests that need a window
# start their own virtual display. Then builds everything again with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, which also builds the driver's fuzzer) and runs every test
# under them: the random play, the fuzzing and the window play-through included. The web page
# is built with emscripten and played in headless Chromium once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --tests

# The play command's build needs none of the test packages: the game is configured and built
# in a fresh folder with the tests off and GoogleTest and Google Benchmark unfindable.
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
cmake -S . -B "$fresh" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBLIXO_WERROR=ON --no-warn-unused-cli \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$fresh" -j"$(nproc)" >/dev/null
echo "the game builds without the test packages"

# Three queues run side by side. The window tests mostly wait on their virtual display, and
# the network games' tests on the network (a host waits 30 s for a guest no one sends, a
# match runs at the relay's pace); the tests that only compute (the computer's matches, the
# random play, the painted parts against whole redraws) and the web page's build and its run
# in Chromium take the CPU meanwhile. The room server's tests wait on the network too (a
# driver's match through it goes at the pace the server allows a player).
computing='^(Matches/|random_play$|damage\.|web\.)'
run_tests() {  # build [tests left out, a pattern]
  local build=$1 leftOut=${2:-^$}
  (cd "$build" && ctest --output-on-failure -R '^(net|rooms)\.' -E "$leftOut") &
  local net=$!
  (cd "$build" && ctest --output-on-failure -R "$computing" -E "$leftOut") &
  local computed=$!
  local status=0
  (cd "$build" && ctest --output-on-failure -E "^(net|rooms)\\.|$computing|$leftOut") || status=$?
  wait "$net" || status=$?
  wait "$computed" || status=$?
  return "$status"
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLIXO_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
run_tests build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBLIXO_WERROR=ON -DBLIXO_SANITIZE=ON -DBLIXO_FUZZ=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
# (The assets and the package do not depend on the sanitizers, and the sanitizers' own memory
# would blow the window's memory budget: checked once above.)
# (Nor does the web page, built by emscripten: it ran once above.)
run_tests build-asan '^(assets\.|window\.package$|window\.cost$|web\.)'
