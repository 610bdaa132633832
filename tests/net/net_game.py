#!/usr/bin/env python3
"""Network games end to end: the driver plays the host and the guest, each side's script its
own player, the two on this machine, through the relay when the network should be bad.

    net_game.py --case match|blackout|bad path/to/blixo-scenario

- match: a whole level-3 match through a slow, lossy network that also throws made-up
  datagrams at the host. Both players steer all the way, the guest types his name, and both
  print the same lines at the same moments: both outputs agree line for line, the host's copy
  shows the guest's name and mallet, and the match ends on the results screen. Meanwhile a
  third machine that joins is refused.
- blackout: the network goes dark 3 s in; both sides say the connection is lost and end
  within 12 s of it.
- bad: a guest where no one listens, a host no one joins, and script lines a network game
  cannot play end with status 2 and one line saying why; the other side sees that player leave.
"""
import argparse
import pathlib
import socket
import sys
import tempfile
import time

from relay_control import start_relay, stop_relay
from whole_match import Checks, Side, check_match, guest_script, host_script

LOCAL = "127.0.0.1"
GARBAGE = 30
check = Checks()


def free_port():
    """A UDP port no one uses now."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.bind(("", 0))
        return sock.getsockname()[1]


def host(folder, name, port, script):
    return Side(args.driver, folder, name, [f"--host={port}"], script, check)


def guest(folder, name, port, script):
    return Side(args.driver, folder, name, [f"--join={LOCAL}:{port}"], script, check)


# ---- A whole match ---------------------------------------------------------------------------

def whole_match(folder):
    port = free_port()
    host_side = host(folder, "host", port, host_script())
    relay, relay_port = start_relay(port, "--delay", "40", "--jitter", "15", "--drop", "0.03",
                                    "--dup", "0.01", "--garbage-to-host", str(GARBAGE), "--seed", "5")
    guest_side = guest(folder, "guest", relay_port, guest_script())
    # By the time the guest has given up trying, he is in: a third machine comes too late.
    time.sleep(11)
    third = guest(folder, "third", port, "").finish(15)
    guest_side.finish(240)
    host_side.finish(250)
    _, counts = stop_relay(relay)
    print(f"match: guest {guest_side.took():.1f} s, host {host_side.took():.1f} s")

    check(third.status == 2 and third.errors ==
          "blixo-scenario: the host refused: a match is already in progress\n",
          f"a third machine is refused: status {third.status}, {third.errors!r}")
    for side in (host_side, guest_side):
        check(side.status == 0 and side.errors == "",
              f"the {side.name} plays through: status {side.status}, {side.errors!r}")
    check_match(check, host_side.lines, guest_side.lines)
    for way in ("to host", "to guests"):
        check(counts[way]["dropped"] > 0 and counts[way]["duplicated"] > 0,
              f"the network {way} loses and doubles datagrams: {counts[way]}")
    check(counts["to host"].get("garbage") == GARBAGE, "the host is sent made-up datagrams")


# ---- The network goes dark ---------------------------------------------------------------------

BLACKOUT_AFTER = 3


def blackout(folder):
    port = free_port()
    host_side = host(folder, "host", port, "wait 3600000\n")
    relay, relay_port = start_relay(port, "--delay", "20", "--blackout-after", str(BLACKOUT_AFTER))
    guest_side = guest(folder, "guest", relay_port, "wait 3600000\n")
    # The blackout begins 3 s after the guest's first datagram, at the earliest 3 s after he starts.
    dark = guest_side.started + BLACKOUT_AFTER
    for side in (host_side.finish(30), guest_side.finish(30)):
        after = side.ended - dark
        print(f"blackout: the {side.name} ends {after:.1f} s after the network went dark")
        check(side.status == 0 and side.lines == ["lost"] and side.errors == "",
              f"the {side.name} says the connection is lost: status {side.status}, {side.lines}, {side.errors!r}")
        check(4.5 <= after <= 12, f"the {side.name} ends 5 to 12 s after the network went dark, not {after:.1f}")
    _, counts = stop_relay(relay)
    for way in ("to host", "to guests"):
        check(counts[way]["forwarded"] > 0 and counts[way]["blacked out"] > 0,
              f"the game went on {way} until the blackout: {counts[way]}")


# ---- What cannot be played ----------------------------------------------------------------------

# A line a side's script cannot hold in a network game, and why.
UNPLAYABLE = [
    ("guest", "clock 13:00:00", "the time of day is the host's"),
    ("host", "set b.Left 900", "set would change one side's copy of a network game"),
    ("guest", "set Form4.sp 400", "set would change one side's copy of a network game"),
    ("host", "substep", "substep would change one side's copy of a network game"),
    ("guest", "pass", "pass would change one side's copy of a network game"),
    ("host", "computer 1 hard 3", "computer would change one side's copy of a network game"),
]


def bad(folder):
    nowhere_port = free_port()
    nowhere = guest(folder, "nowhere", nowhere_port, "")
    alone = host(folder, "alone", free_port(), "")
    games = []
    for number, (who, line, why) in enumerate(UNPLAYABLE):
        port = free_port()
        scripts = {"host": "wait 5000\n", "guest": "wait 5000\n"}
        scripts[who] = f"wait 100\n{line}\nwait 100\n"
        games.append((host(folder, f"host{number}", port, scripts["host"]),
                      guest(folder, f"guest{number}", port, scripts["guest"]), who, line, why))

    for host_side, guest_side, who, line, why in games:
        sides = {"host": host_side.finish(20), "guest": guest_side.finish(20)}
        wrong, other = sides[who], sides["guest" if who == "host" else "host"]
        check(wrong.status == 2 and wrong.errors == f"line 2: {why}\n" and wrong.lines == [],
              f"{line!r} on the {who} ends with 'line 2: {why}': status {wrong.status}, {wrong.errors!r}")
        check(other.status == 0 and other.lines == ["left"],
              f"after {line!r} on the {who} the other side sees him leave: {other.status}, {other.lines}")
    nowhere.finish(15)
    print(f"bad: the guest gives up after {nowhere.took():.1f} s")
    check(nowhere.status == 2 and nowhere.errors ==
          f"blixo-scenario: cannot reach the host {LOCAL}:{nowhere_port}: check its address, and that it forwards UDP port {nowhere_port}\n",
          f"a guest where no one listens: status {nowhere.status}, {nowhere.errors!r}")
    check(9.5 <= nowhere.took() <= 11, f"the guest tries for 10 s, not {nowhere.took():.1f}")
    alone.finish(40)
    print(f"bad: the host waits {alone.took():.1f} s")
    check(alone.status == 2 and alone.errors == "blixo-scenario: no one joined\n",
          f"a host no one joins: status {alone.status}, {alone.errors!r}")
    check(29.5 <= alone.took() <= 31.5, f"the host waits 30 s, not {alone.took():.1f}")


CASES = {"match": whole_match, "blackout": blackout, "bad": bad}

parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
parser.add_argument("--case", choices=CASES, required=True)
parser.add_argument("driver", metavar="BLIXO_SCENARIO")
args = parser.parse_args()
with tempfile.TemporaryDirectory() as work:
    CASES[args.case](pathlib.Path(work))
sys.exit(1 if check.failures else 0)
