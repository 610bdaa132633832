#!/usr/bin/env bash
# Builds Blixo-Blaxo! for the browser into build-web/, a static site (index.html and its
# files) for any web server, and serves it on http://localhost:8000 for a try.
#   bash tools/web.sh            build, then serve
#   bash tools/web.sh --build    only build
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
echo "open http://localhost:8000 (Ctrl+C stops the server)"
exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web
