#!/usr/bin/env bash
# What a network game costs and how it plays at a few round trips: a whole match at level 3 on
# two headless sides over the loopback, through tests/net/relay.py, the ticks kept in real
# time as the window keeps them. For each round trip (with 20 ms of jitter and 2% loss) it
# prints each side's figures: the input delay (passes later than a local game), the share of
# ticks that waited for the other machine, bytes a second each way, and the CPU each side used.
# A round trip of `loopback` connects the two sides straight, without the relay.
#   tools/bench-network.sh [BUILD] [RTT_MS|loopback ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}; shift || true
rtts=("$@"); [ ${#rtts[@]} -gt 0 ] || rtts=(0 50 100 200)
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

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

port=$((20000 + RANDOM % 20000))
for rtt in "${rtts[@]}"; do
    port=$((port + 1))
    via=$port relay=
    if [ "$rtt" != loopback ]; then
        python3 -u "$root/tests/net/relay.py" --listen 0 --to "127.0.0.1:$port" --delay $((rtt / 2)) --jitter 10 \
            --drop 0.01 --seed "$rtt" >"$work/relay" 2>&1 &
        relay=$!
        for _ in $(seq 100); do grep -q listening "$work/relay" && break; sleep 0.1; done
        via=$(sed -n 's/.*listening on \([0-9]*\).*/\1/p' "$work/relay")
    fi
    BLIXO_REAL_TIME=1 BLIXO_NET_FIGURES=1 /usr/bin/time -f 'net: CPU %U s user, %S s system' \
        "$build/blixo-scenario" --host=$port "$work/host.scn" >"$work/h.out" 2>"$work/h.err" &
    host=$!
    sleep 0.3
    BLIXO_REAL_TIME=1 BLIXO_NET_FIGURES=1 /usr/bin/time -f 'net: CPU %U s user, %S s system' \
        "$build/blixo-scenario" --join=127.0.0.1:$via "$work/guest.scn" >"$work/g.out" 2>"$work/g.err" || true
    wait $host || true
    [ -z "$relay" ] || { kill $relay; wait $relay 2>/dev/null || true; }
    if [ "$rtt" = loopback ]; then echo "straight over the loopback:"; else echo "round trip $rtt ms (+-20 ms, 2% lost):"; fi
    echo "  host:  $(grep '^net:' "$work/h.err" | paste -sd' ' || cat "$work/h.err")"
    echo "  guest: $(grep '^net:' "$work/g.err" | paste -sd' ' || cat "$work/g.err")"
    echo "  final: host $(grep score "$work/h.out" | tail -1), guest $(grep score "$work/g.out" | tail -1)"
done
