#!/usr/bin/env python3
"""A match through the room server outlives a pause of 8 s, in real time (BLIXO_REAL_TIME=1):

    hold_game.py path/to/blixo-rooms path/to/blixo-scenario

- The room server is stopped (SIGSTOP) for 8 s in the match's 30th second, then goes on
  (SIGCONT): its connections stay open but carry nothing meanwhile. Each side's link takes the
  silence for a drop and takes its seat back once the server answers again.
- On a second server, the guest's process is stopped for 8 s in the match's 30th second: the
  server hears nothing from him, holds his seat as for a drop and tells the host, who waits; the
  guest, going on, finds his connection closed and takes his seat back by himself.
- Either way both sides play the whole level-3 match to the same results screen, print the same
  lines (every digest on the way compared), and neither prints "lost".

The two run side by side; each prints how much later than its script its host's match ended.
"""
import os
import pathlib
import re
import signal
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "net"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from room_server import start_server, stop_server  # noqa: E402
from whole_match import GUEST_ENDS, LAST_LOOK, MATCH_FROM, Checks, Side, check_match, guest_script, host_script  # noqa: E402,E501

check = Checks()
PAUSE = 8
PAUSE_AT = (MATCH_FROM + 30000) / 1000  # seconds after the guest started, about the match's 30th second
MATCH_TAKES = (LAST_LOOK + 6000) / 1000  # the host's script, in real time without a pause
MATCH_ENDS = GUEST_ENDS / 1000  # the guest leaves, and the host's match ends with 'left'


def pause(process, name):
    process.send_signal(signal.SIGSTOP)
    time.sleep(PAUSE)
    process.send_signal(signal.SIGCONT)
    print(f"{name}: stopped {PAUSE} s and went on")


def play(rooms, driver, folder, stopped):
    """One match on a server of its own; `stopped` is "server" or "guest", the one paused."""
    folder.mkdir()
    server, log, url = start_server(rooms, folder)
    env = dict(os.environ, BLIXO_REAL_TIME="1")
    try:
        host = Side(driver, folder, "host", ["--online", f"--server={url}"], host_script(), check, env)
        opened = host.first_lines(2, 20)
        if not check(len(opened) == 2 and re.fullmatch(r"room [0-9A-HJKMNP-TV-Z]{6}", opened[0]),
                     f"{stopped}: the host opens a room: {opened}"):
            host.process.kill()
            host.finish(5)
            return
        code = opened[0].split()[1]
        guest = Side(driver, folder, "guest", [f"--online={code}", f"--server={url}"], guest_script(), check, env)
        time.sleep(max(0.0, guest.started + PAUSE_AT - time.monotonic()))
        pause(server if stopped == "server" else guest.process, f"{stopped}")
        guest.finish(MATCH_TAKES + PAUSE + 60)
        host.finish(MATCH_TAKES + PAUSE + 70)
        print(f"{stopped}: the host's match ended {host.took() - MATCH_ENDS:.1f} s later than it would in real time "
              f"(its start and the pause of {PAUSE} s included)")
        for side in (host, guest):
            check(side.status == 0 and side.errors == "",
                  f"{stopped} stopped: the {side.name} plays through: status {side.status}, {side.errors!r}")
            check("lost" not in side.lines, f"{stopped} stopped: the {side.name} never prints 'lost'")
        check_match(check, host.lines[2:], guest.lines[1:])
    finally:
        stop_server(server, log, check)


def main(rooms, driver, folder):
    runs = [threading.Thread(target=play, args=(rooms, driver, folder / stopped, stopped))
            for stopped in ("server", "guest")]
    for run in runs:
        run.start()
    for run in runs:
        run.join()


if len(sys.argv) != 3:
    sys.exit(__doc__.split("\n\n")[1])
with tempfile.TemporaryDirectory() as work:
    main(sys.argv[1], sys.argv[2], pathlib.Path(work))
sys.exit(1 if check.failures else 0)
