#!/usr/bin/env bash
# The committed pictures, cues and help text are what the generator makes, byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$root/tools/make-assets.sh" "$tmp" >/dev/null
diff -r "$root/assets" "$tmp" && echo "assets reproduced byte for byte"
