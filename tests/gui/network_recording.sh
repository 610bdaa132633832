#!/usr/bin/env bash
# The automatic recording of a network game. A host whose state folder cannot be written says
# so in one line when the guest joins, and the two play on; a guest whose $XDG_STATE_HOME is a
# relative path keeps his recording in ~/.local/state, as the XDG rules say.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
game=$(realpath "${1:?usage: network_recording.sh path/to/blixo-blaxo}")
export SDL_AUDIODRIVER=dummy
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')
start_display
host_err=$WORK/host-stderr.txt
guest_home=$WORK/guest-home
host=
# The host is stopped too, however the test ends.
trap 'status=$?; set +e; [ -z "$host" ] || end_process "$host" 10; (exit $status); end_test' EXIT

step "the host, whose state folder is a file, waits"
echo "not a folder" >"$WORK/a-file"
HOME=$WORK/host-home XDG_STATE_HOME=$WORK/a-file "$game" --window --host="$port" 2>"$host_err" &
host=$!
sleep 1

step "the guest, whose state folder is relative, joins"
mkdir -p "$WORK/here" "$guest_home"
(cd "$WORK/here" && HOME=$guest_home XDG_STATE_HOME=state exec "$game" --window --join="127.0.0.1:$port") 2>>"$GAME_ERR" &
GAME_PID=$!
# Once the two play, the guest's recording takes its place.
recording=$guest_home/.local/state/blixo-blaxo/last-network-game.rec
end=$((SECONDS + 30))
until [ -s "$recording" ]; do
  [ $SECONDS -lt $end ] || fail "no recording in $guest_home/.local/state within 30 s: $(find "$WORK" -name '*.rec*')"
  sleep 0.1
done

step "the host plays on without his recording"
sleep 2
kill -0 "$host" 2>/dev/null || { wait "$host" || true; fail "the host ended: $(cat "$host_err")"; }
[ "$(grep -c "cannot write the recording $WORK/a-file/blixo-blaxo/last-network-game.rec (Not a directory); the game goes on without it" "$host_err")" -eq 1 ] &&
  [ "$(wc -l <"$host_err")" -eq 1 ] || fail "the host did not say it in one line: $(cat "$host_err")"

step "the guest's recording is in ~/.local/state"
[ ! -e "$WORK/here/state" ] || fail "the relative \$XDG_STATE_HOME was used"

step "the host leaves; the guest is told and plays on"
end_process "$host" 10
host=
expect_game_runs "the other player left"
sleep 1
grep -q "the other player left" "$GAME_ERR" || fail "the guest was not told that the host left"
echo "network recording checks passed"
