#!/usr/bin/env bash
# Installs what building, playing and testing Blixo-Blaxo! need, from the system's packages.
# Runs apt-get only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libfontconfig-dev libasound2-dev fontconfig libenet-dev
  libboost-dev libssl-dev ca-certificates
)
# The fonts: one list, shared with the .deb's dependencies.
mapfile -t fonts < <(grep -o '^[a-z0-9][a-z0-9.+-]*' "$(dirname "$0")/../dist/font-packages.txt")
packages+=("${fonts[@]}")
if [ "${1:-}" = --tests ]; then
  packages+=(libgtest-dev libbenchmark-dev xvfb xdotool imagemagick sox python3)
  # The sanitizer build and the driver's fuzzer.
  packages+=(clang libclang-rt-dev)
  # The package test: building, unpacking and checking the .deb.
  packages+=(dpkg-dev file lintian desktop-file-utils appstream mandoc)
  # The room server behind nginx, with a certificate authority made at test time.
  packages+=(nginx openssl)
fi
# The browser build; its tests drive the page in Chromium over the DevTools protocol.
if [ "${1:-}" = --web ] || [ "${1:-}" = --tests ]; then
  packages+=(emscripten python3)
fi
if [ "${1:-}" = --tests ]; then
  packages+=(chromium python3-websocket)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
