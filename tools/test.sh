#!/usr/bin/env bash
# Builds Blixo-Blaxo! with its tests and runs them all (CTest). The tests that need a window
# start their own virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure
