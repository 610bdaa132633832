#!/usr/bin/env bash
# Builds Blixo-Blaxo! with its tests and runs them all (CTest). The tests that need a window
# start their own virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --tests

# The play command's build needs none of the test packages: the game is configured and built
# in a fresh folder with the tests off and GoogleTest and Google Benchmark unfindable.
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
cmake -S . -B "$fresh" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF --no-warn-unused-cli \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$fresh" -j"$(nproc)" >/dev/null
echo "the game builds without the test packages"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure
