#!/usr/bin/env python3
"""The room server over real sockets: rooms opened, joined, played through and left; the page's
files and what is not served; and every limit, with small settings to keep it quick.

usage: server_test.py path/to/blixo-rooms
"""
import http.client
import os
import queue
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import websocket

ROOMS = sys.argv[1]
WAIT = 10  # seconds: generous, for a loaded machine; no test waits this long when all is well


class Server:
    """blixo-rooms on a free port; its standard output's lines, as they come, in `lines`."""

    def __init__(self, *options, read_lines=True):
        self.process = subprocess.Popen([ROOMS, "--port=0", *options], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        prefix = "blixo-rooms: listening on http://127.0.0.1:"
        assert first.startswith(prefix), f"first line: {first!r}"
        self.port = int(first[len(prefix):])
        self.lines = queue.Queue()
        if read_lines:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect_line(self, line):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            try:
                if self.lines.get(timeout=deadline - time.monotonic()) == line:
                    return
            except queue.Empty:
                break
        raise AssertionError(f"the server never said {line!r}")

    def url(self, query=""):
        return f"ws://127.0.0.1:{self.port}/rooms{query}"

    def connect(self, query="", **options):
        options.setdefault("suppress_origin", True)
        return websocket.create_connection(self.url(query), timeout=WAIT, **options)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def ending(ws):
    """How the server ended the connection: (close code, reason), or None when it was cut. The
    socket is closed then (the client's close() does not, once the server's close came)."""
    try:
        while True:
            opcode, data = ws.recv_data(control_frame=True)
            if opcode == websocket.ABNF.OPCODE_CLOSE:
                code = struct.unpack("!H", data[:2])[0] if len(data) >= 2 else None
                return code, data[2:].decode()
            assert opcode in (websocket.ABNF.OPCODE_PING, websocket.ABNF.OPCODE_PONG), f"got {opcode} {data!r}"
    except (websocket.WebSocketConnectionClosedException, ConnectionError):
        return None
    finally:
        ws.shutdown()


def open_room(server, **options):
    host = server.connect(**options)
    host.send("open")
    words = host.recv().split()
    assert words[0] == "room" and len(words) == 3, words
    return host, words[1]


def join_room(server, code, **options):
    return join_with_token(server, code, **options)[0]


def join_with_token(server, code, **options):
    guest = server.connect(f"?room={code}", **options)
    guest.send(f"join {code}")
    seat = guest.recv().split()
    assert seat[0] == "seat" and len(seat[1]) == 32, seat
    assert guest.recv() == "paired"
    return guest, seat[1]


def pair(server):
    host, code = open_room(server)
    guest = join_room(server, code)
    assert host.recv() == "paired"
    return host, guest, code


def refused(server, request, expected, **options):
    ws = server.connect(**options)
    ws.send(request)
    got = ws.recv()
    assert got == expected, f"{request}: {got!r}, not {expected!r}"
    assert ending(ws) == (1000, "refused"), request
    ws.close()


def bad_options():
    for options in (["--port=70000"], ["--shard=I"], ["--bogus"], ["--rate=fast"], ["--origin=elsewhere"],
                    ["--listen=localhost"], ["--site=/nonexistent"], ["--trusted-proxy=proxy"]):
        run = subprocess.run([ROOMS, *options], capture_output=True, text=True, timeout=WAIT)
        assert run.returncode == 2 and run.stderr.count("\n") == 1, (options, run)
        assert run.stderr.startswith("blixo-rooms: ") and not run.stdout, (options, run)
    run = subprocess.run([ROOMS, "--help"], capture_output=True, text=True, timeout=WAIT)
    assert run.returncode == 0 and "--trusted-proxy=ADDR" in run.stdout, run


# ---- Rooms ----------------------------------------------------------------------------------

def rooms_are_opened_joined_played_and_left(server):
    host, guest, code = pair(server)
    server.expect_line(f"room {code} opened")
    # Each side's game messages reach the other whole and in order, both ways at once.
    for i in range(40):
        host.send_binary(bytes([1, i]) * (i + 1))
        guest.send_binary(bytes([2, i]))
    for i in range(40):
        assert guest.recv() == bytes([1, i]) * (i + 1), i
        assert host.recv() == bytes([2, i]), i
    host.send("ping 17")
    assert guest.recv() == "ping 17"
    guest.send("pong 17")
    assert host.recv() == "pong 17"
    # A third player finds it full; a code no room has is unknown, in any case written.
    refused(server, f"join {code}", f"refused full {code}")
    refused(server, "join ZZZZZZ", "refused unknown ZZZZZZ")
    # The guest leaves for good: the host is told at once, and the room lives on until the host
    # leaves too.
    guest.send("bye")
    assert ending(guest) == (1000, "bye")
    guest.close()
    assert host.recv() == "parted"
    host.close()
    server.expect_line(f"room {code} closed")


def the_host_lets_the_guest_go_and_a_new_guest_takes_the_seat(server):
    host, guest, code = pair(server)
    host.send("letgo")
    assert guest.recv() == "parted"
    assert ending(guest) == (1000, "let go by the host")
    guest.close()
    newcomer = join_room(server, code)
    assert host.recv() == "paired"
    newcomer.send_binary(b"hello")
    assert host.recv() == b"hello"
    newcomer.close()
    host.close()


def requests_out_of_place_close_with_a_reason(server):
    for frames in (["hello"], ["open", "open"], ["join 12345"], ["letgo"], ["ping 1 2"]):
        ws = server.connect()
        for i, frame in enumerate(frames):
            ws.send(frame)
            if frame == "open" and i < len(frames) - 1:
                assert ws.recv().startswith("room ")
        code, reason = ending(ws) or (None, "")
        assert code == 1008 and reason, (frames, code, reason)
        ws.close()
    # A game message before the room is paired.
    host, _ = open_room(server)
    host.send_binary(b"early")
    assert ending(host)[0] == 1008
    host.close()


def a_message_over_the_limit_closes_before_it_is_read(server):
    host, guest, _ = pair(server)
    host.send_binary(b"x" * 1024)  # the largest that passes
    assert guest.recv() == b"x" * 1024
    guest.send_binary(b"y" * 1025)
    assert ending(guest) == (1009, "")
    assert host.recv() == "away 60"  # not a bye: the guest's seat is held
    host.close()
    guest.close()


def pages_of_other_sites_are_refused(server):
    try:
        server.connect(origin="http://elsewhere.example", suppress_origin=False)
        raise AssertionError("a page of another site was let in")
    except websocket.WebSocketBadStatusException as refusal:
        assert refusal.status_code == 403, refusal
    for allowed in ({"origin": "http://blixo.example", "suppress_origin": False}, {}):
        ws = server.connect(**allowed)
        ws.send("open")
        assert ws.recv().startswith("room ")
        ws.close()


def the_site_serves_its_files_and_nothing_else(server):
    def get(path, method="GET"):
        c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=WAIT)
        c.request(method, path)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, r.getheader("Content-Type"), body

    assert get("/") == (200, "text/html; charset=utf-8", b"<p>the page</p>")
    assert get("/?room=K7QM2X") == get("/index.html") == get("/")  # a room's link opens the page
    assert get("/game.js") == (200, "text/javascript; charset=utf-8", b"let game;")
    for path, kind in (("/assets/puck.png", "image/png"), ("/fonts/Kristi.ttf", "font/ttf"),
                       ("/fonts/Dancing.otf", "font/otf"), ("/game.wasm", "application/wasm")):
        assert get(path)[:2] == (200, kind), path
    status, kind, body = get("/game.js", "HEAD")
    assert (status, kind, body) == (200, "text/javascript; charset=utf-8", b"")
    for path in ("/../outside/secret.txt", "/assets/../../outside/secret.txt", "/%2e%2e/outside/secret.txt",
                 "/.%2e/outside/secret.txt", "/escape.txt", "/missing.html", "/notes.md", "/.hidden.txt",
                 "/assets", "//etc/passwd"):
        status, _, body = get(path)
        assert status == 404 and b"secret" not in body, (path, status)
    assert get("/", "POST")[0] == 405
    assert get("/rooms")[0] == 404  # not an upgrade: no file of that name


def cut(sock):
    """Whether the server closed the socket (it sends nothing first)."""
    sock.settimeout(WAIT)
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True


def an_address_holds_no_more_half_open_sockets_than_connections(server):
    held = [socket.create_connection(("127.0.0.1", server.port)) for _ in range(32)]
    start = time.monotonic()
    extra = socket.create_connection(("127.0.0.1", server.port))
    assert cut(extra) and time.monotonic() - start < 3, "not cut at once (the greeting time is 5 s)"
    extra.close()
    for sock in held:
        sock.close()
    deadline = time.monotonic() + WAIT
    while True:  # once the server has seen them go
        try:
            host, _ = open_room(server)
            break
        except (websocket.WebSocketException, ConnectionError):
            assert time.monotonic() < deadline, "the address never got its place back"
            time.sleep(0.05)
    host.close()


def x_real_ip_is_believed_only_from_a_trusted_proxy(server):
    players = [server.connect(header=[f"X-Real-IP: 10.1.0.{i}"]) for i in range(32)]
    refused(server, "open", "refused busy", header=["X-Real-IP: 10.1.0.99"])  # all from 127.0.0.1
    for ws in players:
        ws.close()


# ---- Limits (the second server's small settings) --------------------------------------------

def a_socket_that_sends_nothing_is_closed_in_the_greeting_time(server):
    start = time.monotonic()
    sock = socket.create_connection(("127.0.0.1", server.port))
    assert cut(sock)
    assert 0.5 < time.monotonic() - start < WAIT
    sock.close()


def codes_begin_with_the_shard_letter(server):
    host, code = open_room(server)
    assert code[0] == "Q" and len(code) == 7, code
    host.close()


def a_sender_too_fast_is_closed(server):
    host, guest, _ = pair(server)
    for i in range(25):  # a burst of 20 at most
        host.send(f"ping {i}")
    assert ending(host) == (1008, "too many messages")
    # What fitted in the burst of 20 ("open" took one) was passed on before the host was closed.
    passed = [guest.recv() for _ in range(19)]
    assert passed == [f"ping {i}" for i in range(19)], passed
    assert guest.recv() == "away 60"
    guest.close()
    # The WebSocket's own pings count too.
    pinger, _ = open_room(server)
    for _ in range(25):
        pinger.ping()
    assert ending(pinger) == (1008, "too many messages")


def a_connection_that_asks_for_no_room_or_falls_silent_is_closed(server):
    start = time.monotonic()
    idle = server.connect()
    assert ending(idle)[0] == 1008
    assert 0.5 < time.monotonic() - start < WAIT
    idle.close()
    # A waiting host that pings stays past the silence limit, one that does not is closed.
    talker, _ = open_room(server)
    mute, _ = open_room(server)
    for i in range(8):
        talker.send(f"ping {i}")
        time.sleep(0.2)
    assert ending(mute)[0] == 1008
    talker.send("ping 99")
    talker.settimeout(0.3)
    try:
        got = talker.recv()
        raise AssertionError(f"a waiting host's ping came back: {got!r}")
    except websocket.WebSocketTimeoutException:
        pass
    talker.close()
    mute.close()


def a_room_nobody_joins_expires(server):
    host, code = open_room(server)
    host.settimeout(0.3)
    deadline = time.monotonic() + WAIT
    while True:
        assert time.monotonic() < deadline, "the room never expired"
        host.send("ping 1")
        try:
            got = host.recv()
            break
        except websocket.WebSocketTimeoutException:
            continue
    assert got == f"refused expired {code}", got
    host.settimeout(WAIT)
    assert ending(host) == (1000, "refused")
    host.close()


def rooms_expire_in_their_time(server):
    """On a server whose other limits are long, a short expiry is kept as closely: rooms opened
    a third of a second apart each close within a fifth of the expiry after it."""
    expiry = 1.0
    rooms = []
    for _ in range(3):
        host, code = open_room(server)
        rooms.append((host, code, time.monotonic()))
        time.sleep(expiry / 3)
    for host, code, opened in rooms:
        got = host.recv()
        took = time.monotonic() - opened
        assert got == f"refused expired {code}", got
        assert expiry <= took + 0.05 and took < expiry * 1.25, f"room {code} closed after {took:.2f} s, not {expiry}"
        host.close()


def a_silent_player_of_a_match_is_held_as_dropped(server):
    """A player of a match whose socket stays open but answers nothing (his program stopped) is
    taken as dropped within a few seconds: the other player, whose socket answers the server's
    pings, hears that his seat is held, and again each second with what is left of it; the
    token takes the seat back."""
    host, code = open_room(server)
    guest, token = join_with_token(server, code)
    assert host.recv() == "paired"
    paired = time.monotonic()
    assert host.recv() == "away 60"
    took = time.monotonic() - paired
    assert 2.5 < took < 5, f"the silent guest was taken as dropped after {took:.1f} s"
    assert host.recv() == "away 59"
    assert 0.7 < time.monotonic() - paired - took < 1.5, "the hold is told again a second later"
    assert ending(guest) == (1008, "silent too long")
    guest.close()
    back = server.connect(f"?room={code}")
    back.send(f"rejoin {code} {token}")
    assert back.recv() == "rejoined 2"
    assert back.recv() == "live"
    while (got := host.recv()) != "back":
        assert got.startswith("away "), got
    back.close()
    host.close()


def each_address_behind_the_proxy_has_its_own_limits(server):
    def at(address):
        return {"header": [f"X-Real-IP: {address}"]}

    players = [open_room(server, **at("10.0.0.1"))[0] for _ in range(4)]
    refused(server, "open", "refused busy", **at("10.0.0.1"))  # a fifth connection
    other, _ = open_room(server, **at("10.0.0.2"))
    for ws in players:
        ws.close()
    other.close()
    for _ in range(3):
        refused(server, "join ZZZZZZ", "refused unknown ZZZZZZ", **at("10.0.0.3"))
    refused(server, "join ZZZZZZ", "refused tries", **at("10.0.0.3"))
    refused(server, "join ZZZZZZ", "refused unknown ZZZZZZ", **at("10.0.0.4"))


def a_reader_too_slow_is_let_go(server):
    host, code = open_room(server)
    # The guest's kernel takes little, and the guest reads nothing.
    guest = server.connect(sockopt=[(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)])
    guest.send(f"join {code}")
    assert host.recv() == "paired"
    host.settimeout(0.05)
    got = None
    for _ in range(200):
        host.send_binary(b"z" * 16000)
        try:
            got = host.recv()
            break
        except websocket.WebSocketTimeoutException:
            pass
    assert got == "away 60", got
    host.close()
    guest.close()


# ---- The match kept (the third server: short waits, a small log) ----------------------------

def exchange(host, guest, rounds, size=8):
    """Each side sends in turn and the other reads it: the order the server got them is known."""
    sent = []
    for i in range(rounds):
        for sender, reader, seat in ((host, guest, 1), (guest, host, 2)):
            message = bytes([seat, i]) * (size // 2)
            sender.send_binary(message)
            assert reader.recv() == message, (seat, i)
            sent.append(bytes([seat]) + message)
    return sent


def cut_line(ws):
    """The connection's line drops: no close frame, no bye."""
    ws.sock.shutdown(socket.SHUT_RDWR)
    ws.sock.close()


def a_dropped_player_takes_his_seat_back_with_his_token(server):
    host, code = open_room(server)
    guest, token = join_with_token(server, code)
    assert host.recv() == "paired"
    log = exchange(host, guest, 5) + exchange(host, guest, 1, size=300)
    cut_line(guest)
    assert host.recv() == "away 2"
    # The host plays on alone: into the log, to no one.
    host.send_binary(b"alone")
    log.append(b"\x01alone")
    # Anyone else, with any other token, finds the room full.
    refused(server, f"rejoin {code} {'0' * 32}", f"refused full {code}")
    back = server.connect()
    back.send(f"rejoin {code} {token}")
    assert back.recv() == "rejoined 2"
    got = []
    while (frame := back.recv()) != "live":
        assert isinstance(frame, bytes), frame
        got.append(frame)
    assert got == log, got
    assert host.recv() == "back"
    # Then play goes on as before: the other's messages whole, without the seat.
    host.send_binary(b"again")
    assert back.recv() == b"again"
    back.send_binary(b"welcome")
    assert host.recv() == b"welcome"
    # Dropped again, and not back within the wait: the host plays alone, the token is void.
    cut_line(back)
    assert host.recv() == "away 2"
    host.settimeout(WAIT)
    assert host.recv() == "away 1"  # (told again a second later)
    assert host.recv() == "parted"
    refused(server, f"rejoin {code} {token}", f"refused late {code}")
    newcomer = join_room(server, code)  # the guest's seat is open again
    assert host.recv() == "paired"
    newcomer.close()
    host.close()


def watchers_follow_the_match_and_one_that_never_reads_is_let_go(server):
    host, guest, code = pair(server)
    log = exchange(host, guest, 2)
    # A watcher gets the match so far with each message's seat, then the rest as it comes.
    watcher = server.connect()
    watcher.send(f"watch {code}")
    assert watcher.recv() == f"watching {code}"
    assert [watcher.recv() for _ in log] == log
    assert watcher.recv() == "live"
    assert host.recv() == guest.recv() == "watchers 1"
    host.send_binary(b"seen")
    assert guest.recv() == b"seen" and watcher.recv() == b"\x01seen"
    # One that plays is let go.
    player = server.connect()
    player.send(f"watch {code}")
    while player.recv() != "live":
        pass
    assert host.recv() == guest.recv() == "watchers 2"
    refused(server, f"watch {code}", f"refused crowded {code}")  # two at most here
    player.send_binary(b"my move")
    assert player.recv() == "refused watcher"
    assert ending(player) == (1000, "refused")
    assert host.recv() == guest.recv() == "watchers 1"
    # One that never reads: its kernel takes little. The players play on at their pace
    # meanwhile, every message on time, until the server lets it go.
    sloth = server.connect(sockopt=[(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)])
    sloth.send(f"watch {code}")
    assert host.recv() == guest.recv() == "watchers 2"
    told = set()  # the players who heard that it is gone
    for i in range(2000):
        message = bytes([i % 256]) * 3000
        started = time.monotonic()
        host.send_binary(message)
        got = guest.recv()
        if got == "watchers 1":
            told.add("guest")
            got = guest.recv()
        assert got == message, i
        assert watcher.recv() == b"\x01" + message, i
        assert time.monotonic() - started < 2, f"message {i} held up"
        if select.select([host.sock], [], [], 0)[0]:
            got = host.recv()
            assert got == "watchers 1", got
            told.add("host")
            break
    assert "host" in told, "the watcher that never reads was never let go"
    if "guest" not in told:
        assert guest.recv() == "watchers 1"
    # Read now, it has whole frames, then why it was let go.
    said = []
    while not said or said[-1] in (f"watching {code}", "live"):
        if isinstance(frame := sloth.recv(), str):
            said.append(frame)
    assert said == [f"watching {code}", "live", "refused behind"], said
    assert ending(sloth) in ((1000, "refused"), None)  # (cut, if it had not read in time)
    guest.send_binary(b"still here")
    assert host.recv() == b"still here"
    # When the match ends the watchers are told, and let go.
    guest.send("bye")
    assert host.recv() == "parted"
    while isinstance(frame := watcher.recv(), bytes):
        pass
    assert frame == "ended", frame
    assert ending(watcher) == (1000, "the match is over")
    for ws in (host, guest, watcher, sloth):
        ws.close()


def output_nobody_reads_stops_no_room(server):
    # Two lines a room: the pipe is full long before the last of them.
    for _ in range(2000):
        host, _ = open_room(server)
        host.close()
    pair(server)


def shutdown_tells_every_player(server):
    host, guest, code = pair(server)
    waiting, _ = open_room(server)
    start = time.monotonic()
    server.process.send_signal(signal.SIGTERM)
    for ws in (host, guest, waiting):
        got = ws.recv()
        assert got == "refused shutdown", repr(got)
        assert ending(ws) == (1001, "refused")
    assert server.process.wait(timeout=WAIT) == 0
    assert time.monotonic() - start < 3, "the server took too long to shut down"
    server.expect_line(f"room {code} closed")


def main():
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, "site")
        os.makedirs(os.path.join(site, "assets"))
        os.makedirs(os.path.join(site, "fonts"))
        os.makedirs(os.path.join(work, "outside"))
        for path, text in (("site/index.html", "<p>the page</p>"), ("site/game.js", "let game;"),
                           ("site/assets/puck.png", "png"), ("site/fonts/Kristi.ttf", "ttf"),
                           ("site/fonts/Dancing.otf", "otf"), ("site/game.wasm", "wasm"), ("site/notes.md", "notes"),
                           ("site/.hidden.txt", "hidden"), ("outside/secret.txt", "secret")):
            with open(os.path.join(work, path), "w") as f:
                f.write(text)
        os.symlink(os.path.join(work, "outside", "secret.txt"), os.path.join(site, "escape.txt"))

        bad_options()
        servers = []
        try:
            plain = Server(f"--site={site}", "--origin=http://blixo.example")
            servers.append(plain)
            plain.site = site
            small = Server("--shard=Q", "--greeting-ms=700", "--silence-ms=1000", "--room-expiry-ms=2500",
                           "--rate=50", "--burst=20", "--max-message=16384", "--backlog=8192",
                           "--connections-per-address=4", "--tries-per-minute=3", "--trusted-proxy=127.0.0.1")
            servers.append(small)
            brief = Server("--room-expiry-ms=1000")
            servers.append(brief)
            unread = Server("--rooms-per-address=5000", "--connections-per-address=5000", read_lines=False)
            servers.append(unread)
            kept = Server("--rejoin-wait=2", "--log-bytes=16384", "--watchers=2", "--watcher-backlog=32768",
                          "--backlog=8192", "--max-message=4096", "--rate=1000", "--burst=2000")
            servers.append(kept)
            cases = [
                (rooms_are_opened_joined_played_and_left, plain),
                (the_host_lets_the_guest_go_and_a_new_guest_takes_the_seat, plain),
                (requests_out_of_place_close_with_a_reason, plain),
                (a_message_over_the_limit_closes_before_it_is_read, plain),
                (pages_of_other_sites_are_refused, plain),
                (the_site_serves_its_files_and_nothing_else, plain),
                (an_address_holds_no_more_half_open_sockets_than_connections, plain),
                (x_real_ip_is_believed_only_from_a_trusted_proxy, plain),
                (codes_begin_with_the_shard_letter, small),
                (a_socket_that_sends_nothing_is_closed_in_the_greeting_time, small),
                (a_sender_too_fast_is_closed, small),
                (a_connection_that_asks_for_no_room_or_falls_silent_is_closed, small),
                (a_room_nobody_joins_expires, small),
                (rooms_expire_in_their_time, brief),
                (a_silent_player_of_a_match_is_held_as_dropped, plain),
                (each_address_behind_the_proxy_has_its_own_limits, small),
                (a_reader_too_slow_is_let_go, small),
                (a_dropped_player_takes_his_seat_back_with_his_token, kept),
                (watchers_follow_the_match_and_one_that_never_reads_is_let_go, kept),
                (output_nobody_reads_stops_no_room, unread),
                (shutdown_tells_every_player, plain),
            ]
            for case, server in cases:
                started = time.monotonic()
                case(server)
                print(f"ok {case.__name__} ({time.monotonic() - started:.1f} s)")
                assert server.process.poll() is None or case is shutdown_tells_every_player, "the server died"
            # A clean exit of the other too (under the sanitizers, with nothing leaked).
            small.process.send_signal(signal.SIGTERM)
            assert small.process.wait(timeout=WAIT) == 0
        finally:
            for server in servers:
                server.stop()


if __name__ == "__main__":
    main()
