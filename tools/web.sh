#!/usr/bin/env bash
# Builds Blixo-Blaxo! for the browser into build-web/, a static site (index.html and its
# files) for any web server, and serves it with the room server on http://localhost:8000 for a
# try: the page, and the rooms its players open and join.
#   bash tools/web.sh            build the page and the room server, then serve both
#   bash tools/web.sh --build    only build the page
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --web
# Debian's emscripten finds its JavaScript modules there, whichever node runs it.
export NODE_PATH=/usr/share/nodejs
# The build's own files stay in build-emscripten/, so that build-web/ holds the site alone.
emcmake cmake -S . -B build-emscripten -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBLIXO_WERROR=ON \
  -DBLIXO_SITE_DIR="$PWD/build-web" >/dev/null
cmake --build build-emscripten -j"$(nproc)"
echo "the page is built in build-web/ (a static site: index.html and its files)"
[ "${1:-}" = --build ] && exit 0
# The room server is a native program, built in build/ (configured for it alone, without the
# tests, unless it is configured already).
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target blixo-rooms
echo "open http://localhost:8000 (Ctrl+C stops the server)"
exec build/blixo-rooms --port=8000 --site=build-web
