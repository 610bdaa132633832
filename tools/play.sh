#!/usr/bin/env bash
# Builds Blixo-Blaxo! and starts it; options go to the game (see build-play/blixo-blaxo --help).
# The game is built in a folder of its own, without the tests: nothing the test command builds
# in build/ is needed or touched, so going from one command to the other rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-play --target blixo-blaxo -j"$(nproc)"
exec build-play/blixo-blaxo "$@"
