#!/usr/bin/env python3
"""A flood beside a match: while a room of the room server plays a whole level-3 match between
two drivers, other connections throw at the same server what the internet would.

    flood.py path/to/blixo-rooms path/to/blixo-scenario

The flood comes from other addresses of the loopback (127.0.0.2 and up), so that the
per-address limits it runs into are its own and not the match's:
- messages too large (announced by a frame's header, sent whole, or in fragments), each
  connection closed;
- messages too fast (more than the burst at once), closed;
- garbage: words that are no request, text that is not UTF-8, a game message before a room is
  paired, bytes that are not HTTP, each closed;
- connections that never speak (bare TCP, an upgraded WebSocket, half a frame), closed once
  their time to open or join is up; more silent connections from one address than it may hold,
  the rest refused at once;
- a slow reader, the guest of a room who never reads while its host sends: let go;
- wrong codes, one after the other: "no room" at first, then "too many tries"; and a third
  player who tries the match's own room: "full".
The match agrees to its last digest (both copies print the same lines, neither says it
differs) and reaches the results; afterwards the server is alive (a fresh room opens, is joined
and passes a message) and its memory is within 20 MB of what it was before the flood.

The server keeps its default limits. The drivers play as fast as the room link lets them, just
inside the server's rate, so the match lasts some 30 s of the flood.
"""
import base64
import itertools
import os
import pathlib
import random
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "net"))
from whole_match import Checks, Side, check_match, guest_script, host_script  # noqa: E402

check = Checks()
LISTENING = re.compile(r"blixo-rooms: listening on http://([0-9.]+):([0-9]+)$")
BURST = 200                  # messages a player may send at once, the server's default
PER_ADDRESS = 32             # the server's default connections per address
GREETING = 5                 # seconds to open or join a room, the server's default
CLOSED_WITHIN = GREETING + 10  # generous, on a loaded machine
MEMORY_BOUND_KB = 20 * 1024


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


# ---- A WebSocket client by hand, so that it can break every rule ----------------------------------

def frame(opcode, payload, fin=True, length=None):
    """A client's frame, masked as a client's must be; `length` may announce more than it holds."""
    length = len(payload) if length is None else length
    head = bytes([(0x80 if fin else 0) | opcode])
    if length < 126:
        head += bytes([0x80 | length])
    elif length < 1 << 16:
        head += bytes([0x80 | 126]) + struct.pack("!H", length)
    else:
        head += bytes([0x80 | 127]) + struct.pack("!Q", length)
    mask = os.urandom(4)
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


TEXT, BINARY, CONTINUATION, CLOSE = 1, 2, 0, 8
TOO_BIG, POLICY, NOT_UTF8 = 1009, 1008, 1007  # close codes


class Raw:
    """One connection to the server from `source`, a loopback address."""

    def __init__(self, port, source, receive_buffer=None):
        self.sock = socket.socket()
        if receive_buffer:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.bind((source, 0))
        self.sock.settimeout(10)
        self.sock.connect(("127.0.0.1", port))
        self.started = time.monotonic()
        self.pending = b""

    def upgrade(self, target="/rooms"):
        """The WebSocket handshake; whether the server took it."""
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        while b"\r\n\r\n" not in self.pending:
            data = self.sock.recv(4096)
            if not data:
                return False
            self.pending += data
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        return head.startswith(b"HTTP/1.1 101")

    def send(self, data):
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False  # the server has closed it already

    def text(self, words):
        return self.send(frame(TEXT, words.encode()))

    def next_frame(self, within=10):
        """The server's next (opcode, payload), a close frame among them; None once the
        connection is closed or nothing came within `within` seconds."""
        self.sock.settimeout(within)
        try:
            while True:
                length, at = (self.pending[1] & 0x7F, 2) if len(self.pending) >= 2 else (0, 99)
                if length == 126:
                    at = 4
                    length = struct.unpack("!H", self.pending[2:4])[0] if len(self.pending) >= at else 1 << 62
                elif length == 127:
                    at = 10
                    length = struct.unpack("!Q", self.pending[2:10])[0] if len(self.pending) >= at else 1 << 62
                if len(self.pending) >= at + length:
                    opcode, payload = self.pending[0] & 0x0F, self.pending[at:at + length]
                    self.pending = self.pending[at + length:]
                    return opcode, payload
                data = self.sock.recv(65536)
                if not data:
                    return None
                self.pending += data
        except (socket.timeout, OSError):
            return None

    def notice(self, within=10):
        """The server's next text notice, or None."""
        while (got := self.next_frame(within)) is not None and got[0] != CLOSE:
            if got[0] == TEXT:
                return got[1].decode()
        return None

    def closed(self, within=CLOSED_WITHIN):
        """Whether the server closes the connection within `within` seconds of its start, and
        the code of its close frame (None without one); what else it sends is set aside."""
        end = self.started + within
        code = None
        try:
            while (left := end - time.monotonic()) > 0:
                got = self.next_frame(left)
                if got is None:
                    break
                if got[0] == CLOSE and len(got[1]) >= 2:
                    code = struct.unpack("!H", got[1][:2])[0]
        except OSError:
            pass
        return time.monotonic() < end, code

    def still_open(self):
        """Whether the server has not closed it yet, without waiting."""
        self.sock.setblocking(False)
        try:
            while data := self.sock.recv(65536):
                self.pending += data
            return False
        except BlockingIOError:
            return True
        except OSError:
            return False
        finally:
            self.sock.settimeout(10)

    def close(self):
        self.sock.close()


def opened_room(raw):
    """The room a connection opened, or None."""
    if not raw.upgrade() or not raw.text("open"):
        return None
    notice = raw.notice() or ""
    return notice.split()[1] if notice.startswith("room ") else None


# ---- The flood ----------------------------------------------------------------------------------

class Flood:
    def __init__(self, port):
        self.port = port
        self.kinds = {}  # what was sent: how many connections, how many closed as they should be, the codes
        self.lock = threading.Lock()
        self.sources = itertools.cycle(f"127.0.0.{n}" for n in range(10, 250))

    def source(self):
        """The next address for a round of the churn."""
        with self.lock:
            return next(self.sources)

    def expect_closed(self, kind, raw, code=None):
        """Counts the connection under its kind, and whether the server closed it in time (with
        the close code `code`, when one is given)."""
        closed, got = raw.closed()
        raw.close()
        with self.lock:
            sent, ok, codes = self.kinds.get(kind, (0, 0, set()))
            self.kinds[kind] = (sent + 1, ok + (closed and code in (None, got)), codes | {got})

    def one_of_each(self, source):
        """One connection of every kind that must be closed, from one address, all at once."""
        sent = []

        def upgraded(kind, data, code):
            raw = Raw(self.port, source)
            raw.upgrade()
            raw.send(data)
            sent.append((kind, raw, code))

        upgraded("a message announced as 1 GB", frame(BINARY, b"x" * 100, length=1 << 30), TOO_BIG)
        upgraded("a 2 KB message", frame(BINARY, os.urandom(2000)), TOO_BIG)
        upgraded("a 1.8 KB message in three fragments", frame(BINARY, b"a" * 600, fin=False)
                 + frame(CONTINUATION, b"b" * 600, fin=False) + frame(CONTINUATION, b"c" * 600), TOO_BIG)
        upgraded("words that are no request", frame(TEXT, b"hello blixo let me in"), POLICY)
        upgraded("text that is not UTF-8", frame(TEXT, b"open \xff\xfe\xc0"), NOT_UTF8)
        upgraded("a game message before any room", frame(BINARY, os.urandom(40)), POLICY)
        raw = Raw(self.port, source)
        raw.send(os.urandom(3000))
        sent.append(("bytes that are not HTTP", raw, None))
        raw = Raw(self.port, source)
        if opened_room(raw):
            raw.send(b"".join(frame(TEXT, f"ping {n}".encode()) for n in range(BURST + 2000)))
        sent.append(("a waiting host's pings past the burst", raw, POLICY))
        host, guest = Raw(self.port, source), Raw(self.port, source)
        code = opened_room(host)
        if code and guest.upgrade() and guest.text(f"join {code}") and host.notice() == "paired":
            host.send(b"".join(frame(BINARY, os.urandom(24)) for _ in range(BURST + 2000)))
        sent.append(("a paired host's game messages past the burst", host, POLICY))
        # A faulty client is sent a close and given a moment to answer it: closed within seconds.
        for kind, raw, code in sent:
            self.expect_closed(kind, raw, code)
        guest.close()

    def silent(self, source, count):
        """Connections that never speak, of three kinds; all closed once their time is up."""
        raws = []
        for n in range(count):
            raw = Raw(self.port, source)
            if n % 3 == 1:
                raw.upgrade()
            elif n % 3 == 2:
                raw.upgrade()
                raw.send(frame(TEXT, b"open")[:1])
            raws.append((["a bare TCP connection", "a silent WebSocket", "half a frame"][n % 3], raw))
        for kind, raw in raws:
            self.expect_closed(f"{kind} that never speaks", raw)

    def too_many_connections(self, source):
        """More silent WebSockets from one address than it may hold: the rest refused at once."""
        raws = [Raw(self.port, source) for _ in range(PER_ADDRESS + 8)]
        for raw in raws:
            raw.upgrade()
        time.sleep(2)  # the refusals are immediate; the silent ones stay until their time is up
        still = sum(raw.still_open() for raw in raws)
        check(still <= PER_ADDRESS, f"{len(raws)} connections from one address: at most {PER_ADDRESS} stay, not {still}")
        for raw in raws:
            raw.close()

    def wrong_codes(self, source, tries=30):
        """Codes no room has, one connection each: 'unknown' first, then 'tries'."""
        answers = []
        draw = random.Random(source)
        for _ in range(tries):
            code = "".join(draw.choice("0123456789ABCDEFGHJKMNPQRSTVWXYZ") for _ in range(6))
            raw = Raw(self.port, source)
            answer = raw.notice() if raw.upgrade() and raw.text(f"join {code}") else None
            answers.append((answer or "").split(" ")[:2])
            raw.close()
        check(answers[0] == ["refused", "unknown"], f"a wrong code is refused as unknown: {answers[0]}")
        check(["refused", "tries"] in answers, f"{tries} wrong codes in a row end in 'too many tries': {answers}")
        check(all(answer[0] == "refused" for answer in answers), f"every wrong code is refused: {answers}")

    def slow_reader(self, source, within=20):
        """A room whose guest never reads while its host sends: the server lets the guest go,
        and tells the host that he is away."""
        host = Raw(self.port, source)
        code = opened_room(host)
        guest = Raw(self.port, source, receive_buffer=4096)
        guest.upgrade()
        guest.text(f"join {code}")
        check(host.notice() == "paired", "the slow reader's room is paired")
        message = frame(BINARY, os.urandom(1000))
        end = time.monotonic() + within
        away = False
        # 90 messages a second, within the rate, until the server gives up on the guest.
        while not away and time.monotonic() < end:
            if not host.send(message * 9):
                break
            while (got := host.next_frame(0.1)) is not None:
                # (Let go without a bye: his seat is held for him to take back.)
                if got[0] == TEXT and got[1].startswith(b"away "):
                    away = True
                    break
        check(away, f"a guest who never reads is let go, and his host told, within {within} s")
        host.close()
        guest.close()


# ---- The match ----------------------------------------------------------------------------------

def start_server(rooms, folder):
    log = open(folder / "rooms.out", "w+")
    # Under AddressSanitizer freed memory is held back (256 MB of it) to catch a use after its
    # free; with a small hold the server's memory shows what it keeps.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1")
    server = subprocess.Popen([rooms, "--port=0", "--listen=127.0.0.1"], stdout=log, stderr=subprocess.STDOUT,
                              env=env)
    end = time.monotonic() + 20
    while time.monotonic() < end and server.poll() is None:
        log.seek(0)
        if match := LISTENING.match(log.readline().strip()):
            return server, log, int(match.group(2))
        time.sleep(0.05)
    server.kill()
    server.wait()
    log.seek(0)
    sys.exit(f"the room server did not start: {log.read()!r}")


def fresh_room(port):
    """A room opened and joined after the flood, passing one message each way."""
    host = Raw(port, "127.0.0.1")
    code = opened_room(host)
    guest = Raw(port, "127.0.0.1")
    seated = guest.notice() if code and guest.upgrade() and guest.text(f"join {code}") else None
    ok = bool(seated and seated.startswith("seat ") and guest.notice() == "paired" and host.notice() == "paired")
    ok = ok and host.send(frame(BINARY, b"after the flood")) and guest.next_frame() == (BINARY, b"after the flood")
    ok = ok and guest.send(frame(BINARY, b"and back")) and host.next_frame() == (BINARY, b"and back")
    host.close()
    guest.close()
    return ok


def flooding(work, *args):
    """A thread of the flood, started; what it raises is a failure."""
    def run():
        try:
            work(*args)
        except Exception as error:  # noqa: BLE001 (any fault of the flood fails the test)
            check(False, f"{work.__name__} stopped: {error!r}")
    thread = threading.Thread(target=run)
    thread.start()
    return thread


def main(rooms, driver, folder):
    server, log, port = start_server(rooms, folder)
    try:
        flood_a_match(server, log, port, f"ws://127.0.0.1:{port}", driver, folder)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


def flood_a_match(server, log, port, url, driver, folder):
    before = resident_kb(server.pid)
    flood = Flood(port)
    started = time.monotonic()
    threads = [flooding(work, *args) for work, args in [
        (flood.silent, ("127.0.0.2", 30)),
        (flood.too_many_connections, ("127.0.0.3",)),
        (flood.slow_reader, ("127.0.0.4",)),
        (flood.wrong_codes, ("127.0.0.5",)),
    ]]
    playing = threading.Event()

    def churn():
        # Round after round of every kind, from a new address each, for as long as the match plays.
        flood.one_of_each(flood.source())
        while playing.is_set():
            flood.one_of_each(flood.source())

    playing.set()
    churners = [flooding(churn) for _ in range(2)]

    def side(name, online, script):
        return Side(driver, folder, name, [online, f"--server={url}"], script, check)

    host, guest = side("host", "--online", host_script()), None
    opened = host.first_lines(2, 20)
    if check(len(opened) == 2 and opened[0].startswith("room "), f"the host opens a room: {opened}"):
        code = opened[0].split()[1]
        guest = side("guest", f"--online={code}", guest_script())
        guest.first_lines(1, 20)  # seated
        third = Raw(port, "127.0.0.6")
        answer = third.notice() if third.upgrade() and third.text(f"join {code}") else None
        check(answer == f"refused full {code}", f"a third player in the match's room is refused: {answer!r}")
        third.close()
        guest.finish(120)
    host.finish(130)
    playing.clear()
    print(f"match: {host.took():.1f} s in the flood")
    for thread in threads + churners:
        thread.join()
    print(f"flood: {time.monotonic() - started:.1f} s, {sum(sent for sent, _, _ in flood.kinds.values())} connections")

    for each in [host] + [guest] * bool(guest):
        check(each.status == 0 and each.errors == "",
              f"the {each.name} plays through: status {each.status}, {each.errors!r}")
        check("differs" not in each.errors, f"the {each.name}'s copy agrees to the last digest")
    if guest:
        check_match(check, host.lines[2:], guest.lines[1:])
    for kind, (sent, closed, codes) in sorted(flood.kinds.items()):
        check(sent == closed, f"{kind}: the server closes it ({closed} of {sent} closed as they should be; "
              f"close codes {sorted(codes, key=str)})")

    alive = server.poll() is None
    check(alive, f"the server is alive after the flood (status {server.returncode})")
    if alive:
        time.sleep(0.5)  # the last connections' memory handed back
        after = resident_kb(server.pid)
        print(f"memory: {before / 1024:.1f} MB before the flood, {after / 1024:.1f} MB after")
        check(after - before < MEMORY_BOUND_KB, f"the server's memory grows by under 20 MB: {before} KB -> {after} KB")
        check(fresh_room(port), "after the flood a fresh room opens, is joined and passes messages")
        server.send_signal(signal.SIGTERM)
        try:
            check(server.wait(timeout=10) == 0, f"the server ends cleanly on SIGTERM: {server.returncode}")
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
            check(False, "the server ends within 10 s of SIGTERM")
    log.seek(0)
    if check.failures:
        print("the server said:", log.read()[-3000:])
    log.close()


if len(sys.argv) != 3:
    sys.exit(__doc__.split("\n\n")[1])
with tempfile.TemporaryDirectory() as work:
    main(sys.argv[1], sys.argv[2], pathlib.Path(work))
sys.exit(1 if check.failures else 0)
