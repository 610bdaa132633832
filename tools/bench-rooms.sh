#!/usr/bin/env bash
# The room server under load: for each number of rooms, a fresh server on the loopback and
# tests/bench/rooms_load.cpp beside it, which opens that many rooms at once and has both
# players of each send 30 lockstep-sized messages a second. It prints, for each number: the
# messages forwarded a second, the time from a player's send to the other player's receipt
# (p50, p99), what was lost, reordered or misdelivered, the server's CPU and its memory a room,
# and the generator's own CPU (the two share the machine). With BLIXO_BENCH_WATCHERS=N each room
# has N watchers as well, and the time from a player's send to a watcher's receipt is measured.
#   tools/bench-rooms.sh [BUILD] [ROOMS ...]      (BLIXO_BENCH_SECONDS: the window, 10 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}; shift || true
counts=("$@"); [ ${#counts[@]} -gt 0 ] || counts=(100 300 1000 2000)
seconds=${BLIXO_BENCH_SECONDS:-10}
watchers=${BLIXO_BENCH_WATCHERS:-0}
for program in blixo-rooms rooms_load; do
    [ -x "$build/$program" ] || { echo "bench-rooms: $build/$program is missing: build it with cmake --build $build --target $program" >&2; exit 2; }
done
# Two sockets a room on each side and one a watcher, all in this one address.
ulimit -n "$(ulimit -Hn)"
most=${counts[0]}; for n in "${counts[@]}"; do [ "$n" -le "$most" ] || most=$n; done
sockets=$(((2 + watchers) * most + 32))
limits=(--rooms-per-address=$((most + 16)) --connections-per-address=$sockets
        --max-rooms=$((most + 16)) --max-connections=$sockets --watchers=$((watchers > 32 ? watchers : 32)))

work=$(mktemp -d); server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for n in "${counts[@]}"; do
    # The server's room lines go to a file, as a service's would go to its journal.
    "$build/blixo-rooms" --port=0 --listen=127.0.0.1 "${limits[@]}" >"$work/server.out" 2>"$work/server.err" &
    server=$!
    for _ in $(seq 100); do grep -q 'listening on' "$work/server.out" && break; sleep 0.1; done
    port=$(sed -n 's|^blixo-rooms: listening on http://[^ ]*:\([0-9]*\)$|\1|p' "$work/server.out")
    [ -n "$port" ] || { echo "bench-rooms: the server did not start: $(cat "$work/server.err")" >&2; exit 1; }
    "$build/rooms_load" --server="ws://127.0.0.1:$port" --rooms="$n" --seconds="$seconds" --pid="$server" \
        --watchers="$watchers" || true
    kill -TERM "$server"; wait "$server" || true; server=
done
