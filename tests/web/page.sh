#!/usr/bin/env bash
# Builds the game's web page (tools/web.sh --build, which is quick when nothing changed) and
# drives it in headless Chromium (page_test.py), served by the room server of the native build
# (--build=DIR, build/ unless given) and playing online against its driver. The build's output
# shows only when it fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash tools/web.sh --build >"$log" 2>&1 || { cat "$log" >&2; echo "web.page: the page does not build" >&2; exit 1; }
# Debian's Python, which has the DevTools client (python3-websocket).
exec /usr/bin/python3 tests/web/page_test.py build-web "$@"
