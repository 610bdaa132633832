#!/usr/bin/env bash
# The game's command line: --help and --version answer on standard output and exit 0; a wrong
# option, strength, port, address, room code or room server, or options that cannot go together, are named on standard
# error in one line, followed by where to find help, and exit 2. None of them needs a display;
# options that are right go on to open the game's display, which is missing here.
set -uo pipefail
game=${1:?usage: command_line.sh path/to/blixo-blaxo version}
version=${2:?usage: command_line.sh path/to/blixo-blaxo version [default-room-server]}
# Without a room server named, by --server or by the build, --online says how to name one,
# before any window opens; with the build's own, it goes on to open the display.
if [ -z "${3:-}" ]; then
  no_server='--online|1|err|blixo-blaxo: no room server named: give one with --server=ws://HOST:PORT (or wss://)|no'
else
  no_server='--online|1|err|blixo-blaxo: cannot open a display .*|no'
fi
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
--host --window|1|err|blixo-blaxo: cannot open a display .*|no
--join example.org:7000 --scale|1|err|blixo-blaxo: cannot open a display .*|no
--host=0|2|err|blixo-blaxo: bad port '0' for --host (a whole number from 1 to 65535)|try
--host=65536|2|err|blixo-blaxo: bad port '65536' for --host (a whole number from 1 to 65535)|try
--host=7350x|2|err|blixo-blaxo: bad port '7350x' for --host (a whole number from 1 to 65535)|try
--host=-7350|2|err|blixo-blaxo: bad port '-7350' for --host (a whole number from 1 to 65535)|try
--host=|2|err|blixo-blaxo: bad port '' for --host (a whole number from 1 to 65535)|try
--join=example.org:0|2|err|blixo-blaxo: bad port '0' for --join (a whole number from 1 to 65535)|try
--join example.org:http|2|err|blixo-blaxo: bad port 'http' for --join (a whole number from 1 to 65535)|try
--join=example.org:|2|err|blixo-blaxo: bad port '' for --join (a whole number from 1 to 65535)|try
--join 127.0.0.1:99999|2|err|blixo-blaxo: bad port '99999' for --join (a whole number from 1 to 65535)|try
--join|2|err|blixo-blaxo: option '--join' needs a host (HOST or HOST:PORT)|try
--join=:7350|2|err|blixo-blaxo: option '--join' needs a host (HOST or HOST:PORT)|try
--join --window|2|err|blixo-blaxo: option '--join' needs a host (HOST or HOST:PORT)|try
--join=::1|2|err|blixo-blaxo: bad address '::1' for --join: the network game speaks IPv4 (give the host's name or IPv4 address)|try
--join=[::1]:7350|2|err|blixo-blaxo: bad address '\[::1\]:7350' for --join: the network game speaks IPv4 (give the host's name or IPv4 address)|try
--host --join=example.org|2|err|blixo-blaxo: --host and --join cannot go together|try
--host=7000 --computer|2|err|blixo-blaxo: a network game has two people: leave out --computer|try
--computer=hard --join example.org|2|err|blixo-blaxo: a network game has two people: leave out --computer|try
--replay b --host|2|err|blixo-blaxo: --replay plays the recording's own players: leave out --host|try
--join example.org --replay b|2|err|blixo-blaxo: --replay plays the recording's own players: leave out --join|try
--online --server=ws://127.0.0.1:1 --window|1|err|blixo-blaxo: cannot open a display .*|no
--online=7k3-qxm --server wss://rooms.example.org|1|err|blixo-blaxo: cannot open a display .*|no
--online=7K3QX|2|err|blixo-blaxo: bad room code '7K3QX' for --online (the letters and digits the host's game shows, such as 4K7P2M)|try
--online=7K3QXU|2|err|blixo-blaxo: bad room code '7K3QXU' for --online (the letters and digits the host's game shows, such as 4K7P2M)|try
--online --server=http://example.org|2|err|blixo-blaxo: bad room server 'http://example.org' for --server: a room server's address begins with ws:// or wss://: for the site http://example.org, write ws://example.org|try
--online --server=ws://example.org:0|2|err|blixo-blaxo: bad room server 'ws://example.org:0' for --server: a port is a number from 1 to 65535|try
$no_server
--server=ws://example.org|2|err|blixo-blaxo: --server names the room server of --online: add --online|try
--online --host|2|err|blixo-blaxo: --host and --online cannot go together|try
--online=7K3QXM --computer|2|err|blixo-blaxo: a network game has two people: leave out --computer|try
--replay b --online|2|err|blixo-blaxo: --replay plays the recording's own players: leave out --online|try
--watch=7k3-qxm --server wss://rooms.example.org|1|err|blixo-blaxo: cannot open a display .*|no
--watch=7K3QXU|2|err|blixo-blaxo: bad room code '7K3QXU' for --watch (the letters and digits the host's game shows, such as 4K7P2M)|try
--online --watch=7K3QXM|2|err|blixo-blaxo: --online and --watch cannot go together|try
--watch=7K3QXM --computer|2|err|blixo-blaxo: a network game has two people: leave out --computer|try
EOF_CASES
exit $failed
