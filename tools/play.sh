#!/usr/bin/env bash
# Builds Blixo-Blaxo! and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target blixo-blaxo -j"$(nproc)"
exec build/blixo-blaxo
