#!/usr/bin/env bash
# What a network game costs and how it plays at a few round trips: a whole match at level 3 on
# two headless sides over the loopback, the ticks kept in real time as the window keeps them.
# For each round trip it prints each side's figures: the input delay (passes later than a local
# game), the share of ticks that waited for the other machine, bytes a second each way, and the
# CPU each side used.
#   tools/bench-network.sh [--online] [--clean] [--stall=MS] [BUILD] [RTT_MS|loopback ...]
# Straight over ENet, the guest reaches the host through tests/net/relay.py, which holds each
# datagram half the round trip, ±10 ms, and loses 1% each way. With --online the two meet in a
# room server started here, each through its own connection of tests/net/tcp_relay.py, held a
# quarter of the round trip each way, ±5 ms, so that the players' round trip is the same; its
# loss (0.5% a connection each way, 1% from player to player) stalls the stream, as TCP keeps
# order and sends a lost segment again (after the relay's own estimate of fast recovery, or
# after --stall ms: 200 is Linux's least retransmission timeout). --clean plays a steady
# network: no jitter, no loss.
# A round trip of `loopback` connects the sides (or the players and the server) straight.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
online= clean= stall=()
while [ $# -gt 0 ]; do
    case $1 in
        --online) online=1; shift ;;
        --clean) clean=1; shift ;;
        --stall=*) stall=(--stall "${1#--stall=}"); shift ;;
        *) break ;;
    esac
done
build=${1:-$root/build}; shift || true
rtts=("$@"); [ ${#rtts[@]} -gt 0 ] || rtts=(0 50 100 200)
work=$(mktemp -d) rooms=
trap 'kill $(jobs -p) $rooms 2>/dev/null || true; rm -rf "$work"' EXIT

# Both players hold a direction key a while, then another, and close goal pauses with Space.
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
for side, keys in (("host", "W A S D Q E".split()), ("guest", "Up Down Left Right Home End".split())):
    rng = random.Random(side)
    lines = ["click Form4.Label3", "click Form4.Image1"] if side == "host" else []
    lines.append("wait 6500")
    for _ in range(130):
        key = rng.choice(keys)
        lines += [f"press {key}", f"wait {rng.randint(300, 900)}", f"release {key}", "press Space", "release Space"]
    lines += ["print score1 score2", "wait 2000"]
    open(f"{work}/{side}.scn", "w").write("\n".join(lines) + "\n")
PY

# Waits for a line matching a pattern in a file; prints its first group.
wait_for() {
    for _ in $(seq 200); do
        if grep -q "$2" "$1" 2>/dev/null; then sed -n "s|$2|\1|p" "$1" | head -1; return; fi
        sleep 0.1
    done
    echo "bench-network: no '$2' in $1: $(cat "$1")" >&2; exit 1
}

if [ -n "$online" ]; then
    "$build/blixo-rooms" --port=0 --listen=127.0.0.1 >"$work/server" 2>&1 &
    rooms=$!
    server=$(wait_for "$work/server" '^blixo-rooms: listening on http://127.0.0.1:\([0-9]*\)$')
fi
if [ -n "$clean" ]; then jitter=0 loss=0 network=steady; else jitter=10 loss=0.01 network="+-20 ms, 2% lost"; fi
port=$((20000 + RANDOM % 20000))
figures=(env BLIXO_REAL_TIME=1 BLIXO_NET_FIGURES=1 /usr/bin/time -f 'net: CPU %U s user, %S s system')
for rtt in "${rtts[@]}"; do
    port=$((port + 1))
    relay=
    # Gone before the next run's start, which a background start would truncate too late.
    rm -f "$work/relay" "$work/h.out"
    if [ -n "$online" ]; then
        via=$server
        if [ "$rtt" != loopback ]; then
            python3 -u "$root/tests/net/tcp_relay.py" --listen 0 --to "127.0.0.1:$server" --delay "$(echo "$rtt / 4" | bc -l)" \
                --jitter $((jitter / 2)) --loss "$(echo "$loss / 2" | bc -l)" "${stall[@]}" --seed "$rtt" >"$work/relay" 2>&1 &
            relay=$!
            via=$(wait_for "$work/relay" '.*listening on \([0-9]*\).*')
        fi
        "${figures[@]}" "$build/blixo-scenario" --online --server="ws://127.0.0.1:$via" "$work/host.scn" \
            >"$work/h.out" 2>"$work/h.err" &
        host=$!
        code=$(wait_for "$work/h.out" '^room \([0-9A-Z]*\)$')
        "${figures[@]}" "$build/blixo-scenario" --online="$code" --server="ws://127.0.0.1:$via" "$work/guest.scn" \
            >"$work/g.out" 2>"$work/g.err" || true
    else
        via=$port
        if [ "$rtt" != loopback ]; then
            python3 -u "$root/tests/net/relay.py" --listen 0 --to "127.0.0.1:$port" --delay $((rtt / 2)) --jitter $jitter \
                --drop "$loss" --seed "$rtt" >"$work/relay" 2>&1 &
            relay=$!
            via=$(wait_for "$work/relay" '.*listening on \([0-9]*\).*')
        fi
        "${figures[@]}" "$build/blixo-scenario" --host=$port "$work/host.scn" >"$work/h.out" 2>"$work/h.err" &
        host=$!
        sleep 0.3
        "${figures[@]}" "$build/blixo-scenario" --join=127.0.0.1:$via "$work/guest.scn" >"$work/g.out" 2>"$work/g.err" || true
    fi
    wait $host || true
    [ -z "$relay" ] || { kill $relay; wait $relay 2>/dev/null || true; }
    how=ENet; [ -z "$online" ] || how="a room server"
    if [ "$rtt" = loopback ]; then echo "through $how, straight over the loopback:"; else echo "through $how, round trip $rtt ms ($network):"; fi
    echo "  host:  $(grep '^net:' "$work/h.err" | paste -sd' ' || cat "$work/h.err")"
    echo "  guest: $(grep '^net:' "$work/g.err" | paste -sd' ' || cat "$work/g.err")"
    echo "  final: host $(grep score "$work/h.out" | tail -1), guest $(grep score "$work/g.out" | tail -1)"
    [ -z "$relay" ] || echo "  $(tail -1 "$work/relay")"
done
