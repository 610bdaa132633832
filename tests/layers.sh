#!/usr/bin/env bash
# The core (platform API, match, screens, the computer opponent) knows no backend: none of its
# files includes the scenario driver's or SDL's headers.
cd "$(dirname "$0")/.."
core=(platform/*.h platform/*.cpp match screens)
[ -d opponent ] && core+=(opponent)
found=$(grep -rnE '^\s*#\s*include\s*[<"](platform/(headless|sdl)/|SDL)' "${core[@]}")
[ -z "$found" ] || { printf 'the core includes a backend:\n%s\n' "$found" >&2; exit 1; }
echo "the core includes no backend"
