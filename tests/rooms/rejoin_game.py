#!/usr/bin/env python3
"""A match that outlives its guest: two drivers play a whole level-3 match through the room
server; the guest's process is killed in the match's 40th second and started again with its
token, and a third driver watches from the 20th second, through the guest's leaving and return.

    rejoin_game.py path/to/blixo-rooms path/to/blixo-scenario

- The guest reads its script from a pipe, so that it stands still at the moments the test acts
  on (it prints `launches=0` there and reads on): the watcher comes then, and later the guest is
  killed; the host's match waits meanwhile.
- The guest started again reaches the server through a relay here, which cuts its connection
  a moment after it rejoined and refuses its connections for 9 s: its link goes on trying, and
  takes the seat back by itself once the line is up.
- The guest started again prints "rejoined at tick N" and plays the rest of its script; the
  host plays through and is told "left" at the end; no copy reports a difference (every digest
  on the way is compared, the watcher's against both players'), and the three copies end on the
  same results screen. The watcher prints "watching CODE" first and "ended" last.
- Meanwhile, each with its one line, exit status 2 and the players untouched: a wrong token is
  told "room CODE is full", and a watcher whose script presses a key gets a script error.
- A token or a code that cannot be one, and a token where no seat is taken back, are told so
  before anything is reached.
- On a server that holds a dropped seat for 2 s, a guest that comes back 4 s after he was killed
  is told that the seat was given up, and his host is told "lost".

BLIXO_REJOIN_AT=MS kills the guest at that moment of the match instead (for measuring the
rejoin of a match far on); the time from the second guest's start to its "rejoined" line, and
how long the whole took, are printed.
"""
import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "net"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from room_server import start_server, stop_server  # noqa: E402
from whole_match import (GUEST_ENDS, MATCH_FROM, Checks, Side, guest_events, host_script,  # noqa: E402
                         script)

check = Checks()
# The guest's line down for longer than a few quick tries would last; the server holds his seat 60 s.
LINE_DOWN = 9
KILL_AT = MATCH_FROM + int(os.environ.get("BLIXO_REJOIN_AT", "40000"))
WATCH_AT = MATCH_FROM + min(20000, KILL_AT - MATCH_FROM - 1000)
MARK = "launches=0"  # printed by `print launches`, which no other line prints
RESULTS = "print gscore1 gscore2 Form6.Label2.Caption Form6.Label3.Caption"


class Piped(Side):
    """A driver run whose script comes through its standard input, a line at a time."""

    def __init__(self, driver, folder, name, options, check):
        self.name = name
        self.check = check
        self.out = open(folder / f"{name}.out", "w+")
        self.err = open(folder / f"{name}.err", "w+")
        self.started = time.monotonic()
        self.process = subprocess.Popen([driver, *options], stdin=subprocess.PIPE, stdout=self.out,
                                        stderr=self.err, text=True)

    def tell(self, text):
        self.process.stdin.write(text)
        self.process.stdin.flush()

    def waits_at_mark(self, within, count=1):
        """Whether it printed the mark `count` times (and so stands still, waiting for its next
        line)."""
        end = time.monotonic() + within
        while time.monotonic() < end and self.process.poll() is None:
            if pathlib.Path(self.out.name).read_text().split("\n").count(MARK) >= count:
                return True
            time.sleep(0.02)
        return False

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()


class Relay:
    """A TCP relay to the room server whose connections the test may cut at once."""

    def __init__(self, url):
        host, port = url.removeprefix("ws://").split(":")
        self.to = (host, int(port))
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = f"ws://127.0.0.1:{self.listener.getsockname()[1]}"
        self.connections, self.lock = [], threading.Lock()
        # While the line is down, connections are refused: taken and closed at once.
        self.down_until, self.refused = 0.0, 0
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                player, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                down = time.monotonic() < self.down_until
                self.refused += down
            if down:
                player.close()
                continue
            server = socket.create_connection(self.to)
            with self.lock:
                self.connections.append((player, server))
            for a, b in ((player, server), (server, player)):
                threading.Thread(target=self.carry, args=(a, b), daemon=True).start()

    @staticmethod
    def carry(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        for each in (source, sink):
            try:
                each.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self, down_for=0.0):
        """Cuts every connection; the line then stays down so many seconds."""
        with self.lock:
            self.down_until = time.monotonic() + down_for
            for pair in self.connections:
                for each in pair:
                    try:
                        each.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
            return len(self.connections)

    def close(self):
        self.listener.close()
        self.cut()


def first_line_like(side, pattern, within):
    lines = side.first_lines(1, within)
    return lines[0] if lines and re.fullmatch(pattern, lines[0]) else None


def open_room(driver, folder, url, name, text):
    """A host who opens a room with this script: the host, the room's code."""
    host = Side(driver, folder, name, ["--online", f"--server={url}"], text, check)
    opened = host.first_lines(2, 20)
    if not check(len(opened) == 2 and opened[0].startswith("room "), f"the {name} opens a room: {opened}"):
        host.process.kill()
        host.finish(5)
        return host, None
    return host, opened[0].split()[1]


def join_to_kill(driver, folder, url, name, code, events, moment):
    """A guest who plays `events` up to `moment` and stands still there: the guest, its token."""
    guest = Piped(driver, folder, name, [f"--online={code}", f"--server={url}"], check)
    guest.tell(script([event for event in events if event[0] < moment], moment) + "print launches\n")
    token = first_line_like(guest, r"token [0-9a-f]{32}", 20)
    check(token, f"the {name} is seated: {guest.first_lines(1, 0)}")
    return guest, token and token.split()[1]


def go_on_to(guest, events, since, moment):
    """Tells a guest standing still at `since` to play `events` on to `moment` and stand there."""
    guest.tell(script([(at - since, line) for at, line in events if since <= at < moment], moment - since) +
               "print launches\n")


def last(lines, prefix):
    return ([line for line in lines if line.startswith(prefix)] or [None])[-1]


def bad_command_lines(driver, folder):
    usage = ("usage: blixo-scenario --online --server=URL [FILE] | --online=CODE [--token=TOKEN] --server=URL [FILE] "
             "| --watch=CODE --server=URL [FILE]\n")
    for options, error in [
        (["--online=7K3QXM", "--token=xyz"], "blixo-scenario: bad token 'xyz' (the 32 hex digits the game printed as "
                                               "its token)\n"),
        (["--watch=7K3QXU"], "blixo-scenario: bad room code '7K3QXU' (the letters and digits the host's game shows, "
                             "such as 4K7P2M)\n"),
        (["--watch=7K3QXM", "--token=" + "0" * 32], usage),
        (["--online", "--token=" + "0" * 32], usage),
    ]:
        side = Side(driver, folder, "bad", [*options, "--server=ws://127.0.0.1:1"], "", check)
        side.finish(20)
        check(side.status == 2 and side.errors == error and side.lines == [],
              f"{' '.join(options)} is told {error!r}: {side.status}, {side.errors!r}, {side.lines}")


def main(rooms, driver, folder):
    bad_command_lines(driver, folder)
    server, log, url = start_server(rooms, folder)
    late_server, late_log, late_url = start_server(rooms, folder / "late", "--rejoin-wait=2")
    try:
        late = threading.Thread(target=given_up, args=(driver, folder, late_url))
        late.start()
        rejoined(driver, folder, url)
        late.join()
    finally:
        stop_server(server, log, check)
        stop_server(late_server, late_log, check)


def rejoined(driver, folder, url):
    host, code = open_room(driver, folder, url, "host", host_script())
    if not code:
        return
    first, token = join_to_kill(driver, folder, url, "guest", code, guest_events(), WATCH_AT)
    if not check(first.waits_at_mark(60), f"the guest reaches the match's moment {WATCH_AT} ms"):
        first.kill()
        host.finish(10)
        return
    # A watcher comes in mid-match, and follows it through the guest's leaving and return.
    looks = "".join(f"wait 1000\n{RESULTS}\nscreens\n" for _ in range(150))
    watcher = Side(driver, folder, "watcher", [f"--watch={code}", f"--server={url}"], looks, check)
    check(first_line_like(watcher, f"watching {code}", 20), f"the watcher watches room {code}")
    go_on_to(first, guest_events(), WATCH_AT, KILL_AT)
    if not check(first.waits_at_mark(60, 2), f"the guest reaches the match's moment {KILL_AT} ms"):
        first.kill()
        host.finish(10)
        watcher.finish(10)
        return
    first.kill()
    killed = time.monotonic()
    first.finish(5)

    wrong = Side(driver, folder, "wrong", [f"--online={code}", "--token=" + "0" * 32, f"--server={url}"], "", check)
    rest = [(moment - KILL_AT, line) for moment, line in guest_events() if moment > KILL_AT]
    relay = Relay(url)
    second = Side(driver, folder, "again", [f"--online={code}", f"--token={token}", f"--server={relay.url}"],
                  script(rest, GUEST_ENDS - KILL_AT), check)
    back = first_line_like(second, r"rejoined at tick [0-9]+", 30)
    print(f"rejoin: {time.monotonic() - second.started:.3f} s from the start of the guest's second run to its "
          f"'rejoined' line ({time.monotonic() - killed:.3f} s after the kill): {back}")
    check(back and int(back.split()[-1]) * 34 > KILL_AT,
          f"the guest started again takes its seat back past the moment it was killed: {back}")

    playing = Side(driver, folder, "playing", [f"--watch={code}", f"--server={url}"], "wait 100\npress Space\n",
                   check)
    time.sleep(1)  # a moment into the match that goes on
    check(second.process.poll() is None and relay.cut(LINE_DOWN) == 1,
          f"the guest's connection is cut in mid-match, and the line stays down {LINE_DOWN} s")
    wrong.finish(20)
    check(wrong.status == 2 and wrong.errors == f"blixo-scenario: room {code} is full\n" and wrong.lines == [],
          f"a wrong token is told the room is full: {wrong.status}, {wrong.errors!r}, {wrong.lines}")
    playing.finish(30)
    check(playing.status == 2 and playing.lines == [f"watching {code}"] and playing.errors.startswith("line 2: "),
          f"a watcher that presses a key makes a script error: {playing.status}, {playing.errors!r}, "
          f"{playing.lines}")

    second.finish(120)
    host.finish(130)
    watcher.finish(130)
    relay.close()
    check(len(relay.connections) >= 2, f"the guest's link reconnects by itself: {len(relay.connections)} connections")
    # At once, after 0.25, 0.5 and 1 s, then every 2 s.
    check(relay.refused >= 6, f"the guest's link goes on trying while the line is down: {relay.refused} tries")
    print(f"match: host {host.took():.1f} s, watcher {watcher.took():.1f} s")
    for each in (host, second, watcher):
        check(each.status == 0 and each.errors == "",
              f"the {each.name} plays through: status {each.status}, {each.errors!r}")
    played = [line for line in first.lines[1:] if line != MARK]  # (it stood still twice)
    before = host.lines[2:2 + len(played)]
    check(played == before and first.lines[-1] == MARK,
          "the guest's first run prints what the host prints up to its end:\n"
          + "".join(f"  {h!r:60} {g!r}\n" for h, g in zip(before, played) if h != g))
    results = last(host.lines, "gscore1=")
    check(results and host.lines[-1] == "left", f"the host plays to the results, and the guest leaves: "
          f"{results}, {host.lines[-1:]}")
    check(last(second.lines, "gscore1=") == results and last(second.lines, "screens:").startswith("screens: Form6+"),
          f"the guest's second run ends on the host's results: {last(second.lines, 'gscore1=')}, "
          f"{last(second.lines, 'screens:')}")
    check(watcher.lines[:1] == [f"watching {code}"] and watcher.lines[-1:] == ["ended"]
          and last(watcher.lines, "gscore1=") == results
          and (last(watcher.lines, "screens:") or "").startswith("screens: Form6+"),
          f"the watcher follows to the players' results and the match's end: {watcher.lines[:1]}, "
          f"{last(watcher.lines, 'gscore1=')}, {last(watcher.lines, 'screens:')}, {watcher.lines[-1:]}")
    print("match: the results:", results)


def given_up(driver, folder, url):
    """On a server that holds a dropped seat for 2 s: a guest killed while his host stands still
    (reading its script), and back 4 s later."""
    host = Piped(driver, folder, "alone", ["--online", f"--server={url}"], check)
    host.tell("wait 300\nprint launches\n")
    opened = host.first_lines(2, 20)
    if not check(len(opened) == 2 and opened[0].startswith("room "), f"the host alone opens a room: {opened}"):
        host.kill()
        return
    code = opened[0].split()[1]
    guest = Piped(driver, folder, "gone", [f"--online={code}", f"--server={url}"], check)
    guest.tell("wait 2000\n")
    token = first_line_like(guest, r"token [0-9a-f]{32}", 20)
    check(token and host.waits_at_mark(30), f"the guest that goes is seated and the match on: {token}")
    guest.kill()
    guest.finish(5)
    time.sleep(4)  # the server gives the seat up after 2 s
    again = Side(driver, folder, "late", [f"--online={code}", f"--token={token.split()[1]}", f"--server={url}"], "",
                 check)
    again.finish(20)
    line = f"blixo-scenario: the seat in room {code} was held for a while, and given up: open a new room\n"
    check(again.status == 2 and again.errors == line and again.lines == [],
          f"a guest back too late is told so: {again.status}, {again.errors!r}, {again.lines}")
    host.tell("wait 10000\n")
    host.process.stdin.close()
    host.finish(30)
    check(host.status == 0 and host.errors == "" and host.lines[2:] == [MARK, "lost"],
          f"a host whose guest did not come back plays on alone: {host.status}, {host.errors!r}, {host.lines}")


if len(sys.argv) != 3:
    sys.exit(__doc__.split("\n\n")[1])
with tempfile.TemporaryDirectory() as work:
    (pathlib.Path(work) / "late").mkdir()
    main(sys.argv[1], sys.argv[2], pathlib.Path(work))
sys.exit(1 if check.failures else 0)
