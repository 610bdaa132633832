#!/usr/bin/env python3
"""How far a watcher runs behind the players, on this machine's loopback: a host and a guest
play for SECONDS in real time (BLIXO_REAL_TIME=1) through the room server, and a watcher joins
after a few seconds. Each notes when every digest's tick ran (BLIXO_TICK_TIMES); the delay of a
tick is when the watcher ran it less when the later of the two players did.

    watch_delay.py path/to/blixo-rooms path/to/blixo-scenario [SECONDS]
"""
import os
import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "net"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "rooms"))
from room_server import start_server, stop_server  # noqa: E402
from whole_match import Checks, Side  # noqa: E402


def times(path):
    return dict(tuple(map(int, line.split())) for line in path.read_text().splitlines())


def main(rooms, driver, seconds, folder):
    check = Checks()
    server, log, url = start_server(rooms, folder)
    try:
        def side(name, options, script):
            env = dict(os.environ, BLIXO_REAL_TIME="1", BLIXO_TICK_TIMES=str(folder / f"{name}.times"))
            return Side(driver, folder, name, [*options, f"--server={url}"], script, check, env)
        host = side("host", ["--online"], f"wait {seconds * 1000 + 2000}\n")
        code = host.first_lines(1, 20)[0].split()[1]
        guest = side("guest", [f"--online={code}"], f"wait {seconds * 1000}\n")
        guest.first_lines(1, 20)
        time.sleep(3)
        watcher = side("watcher", [f"--watch={code}"], f"wait {seconds * 1000}\n")
        for each in (guest, host, watcher):
            each.finish(seconds + 60)
    finally:
        stop_server(server, log, check)
    players = [times(folder / "host.times"), times(folder / "guest.times")]
    watched = times(folder / "watcher.times")
    # From the watcher's tenth digest on: it has caught up.
    ticks = sorted(t for t in watched if all(t in p for p in players))[10:]
    delays = sorted((watched[t] - max(p[t] for p in players)) / 1e6 for t in ticks)
    if not delays:
        sys.exit("no ticks run by all three")
    p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
    print(f"watch delay over {len(delays)} digests' ticks: p50 {statistics.median(delays):.1f} ms, "
          f"p99 {p99:.1f} ms, most {delays[-1]:.1f} ms")


if len(sys.argv) not in (3, 4):
    sys.exit(__doc__.split("\n\n")[1])
with tempfile.TemporaryDirectory() as work:
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 30, pathlib.Path(work))
