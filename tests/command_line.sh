#!/usr/bin/env bash
# The game's command line: --help and --version answer on standard output and exit 0; a wrong
# option or strength is named on standard error in one line, followed by where to find help,
# and exits 2. None of them needs a display.
set -uo pipefail
game=${1:?usage: command_line.sh path/to/blixo-blaxo version}
version=${2:?usage: command_line.sh path/to/blixo-blaxo version}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# arguments | status | the stream that speaks | its first line (a grep pattern) | the usage
# follows (yes), or one line pointing to --help (try)
while IFS='|' read -r args status stream first usage; do
  read -ra argv <<<"$args"
  env -u DISPLAY -u WAYLAND_DISPLAY "$game" "${argv[@]}" >"$tmp/out" 2>"$tmp/err"
  got=$?
  silent=$([ "$stream" = out ] && echo err || echo out)
  problem=
  [ "$got" -eq "$status" ] || problem="status $got, expected $status"
  [ -s "$tmp/$silent" ] && problem+=" std$silent not empty: $(head -c 200 "$tmp/$silent")"
  head -n1 "$tmp/$stream" | grep -qx -- "$first" || problem+=" first line: $(head -n1 "$tmp/$stream")"
  case $usage in
  yes) grep -q -- '--computer\[=STRENGTH\]' "$tmp/$stream" || problem+=" no usage" ;;
  try) [ "$(sed -n '2,$p' "$tmp/$stream")" = "Try 'blixo-blaxo --help' for more information." ] ||
         problem+=" not one line and where to find help: $(head -c 300 "$tmp/$stream")" ;;
  esac
  [ -z "$problem" ] || { echo "blixo-blaxo $args:$problem" >&2; failed=1; }
done <<EOF_CASES
--help|0|out|Usage: blixo-blaxo \[OPTION\]\.\.\.|yes
--window --help|0|out|Usage: blixo-blaxo \[OPTION\]\.\.\.|yes
--version|0|out|blixo-blaxo $version|no
--fullscreen|2|err|blixo-blaxo: unknown option '--fullscreen'|try
--window -x|2|err|blixo-blaxo: unknown option '-x'|try
--computer=expert|2|err|blixo-blaxo: unknown strength 'expert' (easy, normal or hard)|try
--record|2|err|blixo-blaxo: option '--record' needs a file name|try
--replay=|2|err|blixo-blaxo: option '--replay' needs a file name|try
--record a --replay b|2|err|blixo-blaxo: --record and --replay cannot go together|try
--replay b --computer|2|err|blixo-blaxo: --replay plays the recording's own players: leave out --computer|try
EOF_CASES
exit $failed
