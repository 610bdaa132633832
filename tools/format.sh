#!/usr/bin/env bash
# Formats by .clang-format the C++ lines that differ from BASE (default HEAD: the change not yet
# committed, staged or not), and no others: the rest of the code keeps its layout. A new file
# counts once git knows it (git add, or git add -N).
#   tools/format.sh [BASE]          formats those lines in place
#   tools/format.sh --diff [BASE]   shows what it would change, and changes nothing
set -euo pipefail
cd "$(dirname "$0")/.."
command -v git-clang-format >/dev/null ||
  { echo "format.sh: git-clang-format is missing: sudo apt-get install clang-format" >&2; exit 2; }
show=()
if [ "${1:-}" = --diff ]; then
  show=(--diff)
  shift
fi
exec git clang-format --force --extensions cpp,h "${show[@]}" "${1:-HEAD}"
