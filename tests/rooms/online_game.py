#!/usr/bin/env python3
"""Online rooms end to end: the room server on a free port of this machine, and the driver
playing the host who opens a room and the guest who joins it by its code.

    online_game.py path/to/blixo-rooms path/to/blixo-scenario

- A whole level-3 match through the server: both outputs agree line for line after their
  room and token lines, the host's copy shows the guest's name and mallet, and the match ends
  on the results screen. The guest types the code in lower case.
- Meanwhile a third player who joins the room is told "room CODE is full", a code no room has
  "there is no room CODE on SERVER", a server that is not there "cannot reach the room server",
  and a host no one joins gives up after 30 s: each one line and exit status 2.
- Over TLS, against a server whose certificate an authority made here signed for localhost:
  without that authority the certificate is not trusted, and with it, reached as 127.0.0.1, it
  is for another name; each refused in one line, exit status 2.
"""
import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "net"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from whole_match import Checks, Side, check_match, guest_script, host_script  # noqa: E402
from room_server import free_tcp_port, start_server, stop_server  # noqa: E402

check = Checks()


def refused(side, line):
    """A side that ends at once with one line on standard error and exit status 2."""
    side.finish(20)
    check(side.status == 2 and side.errors == f"blixo-scenario: {line}\n" and side.lines == [],
          f"the {side.name} is told {line!r}: status {side.status}, {side.errors!r}, {side.lines}")


def openssl(*words, folder):
    subprocess.run(["openssl", *words], cwd=folder, check=True, capture_output=True)


def tls_server(folder):
    """A TLS server (openssl's own) with a certificate for localhost, and the files of the
    authority that signed it and of another one."""
    for name in ("authority", "other"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem",
                "-days", "1", "-subj", f"/CN=Blixo test {name}", folder=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost", folder=folder)
    (folder / "names").write_text("subjectAltName=DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "authority.pem", "-CAkey", "authority.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "names", folder=folder)
    port = free_tcp_port()
    server = subprocess.Popen(["openssl", "s_server", "-quiet", "-accept", str(port), "-cert", "server.pem",
                               "-key", "server.key", "-WWW"], cwd=folder, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    end = time.monotonic() + 20
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return server, port
        except OSError:
            time.sleep(0.05)
    server.kill()
    server.wait()
    sys.exit("openssl s_server did not listen")


def refused_certificates(driver, folder):
    tls, port = tls_server(folder)
    try:
        def joiner(name, host, authority):
            env = dict(os.environ, SSL_CERT_FILE=str(folder / authority))
            return Side(driver, folder, name, ["--online=7K3QXM", f"--server=wss://{host}:{port}"], "", check, env)
        refused(joiner("untrusting", "localhost", "other.pem"),
                f"the certificate of localhost is not trusted: unable to get local issuer certificate; "
                f"the connection to wss://localhost:{port}/rooms is refused (a private authority is given by "
                f"SSL_CERT_FILE)")
        refused(joiner("misnamed", "127.0.0.1", "authority.pem"),
                f"the certificate of 127.0.0.1 is for another name: the connection to wss://127.0.0.1:{port}/rooms "
                f"is refused; check the server's address")
    finally:
        tls.kill()
        tls.wait()


def main(rooms, driver, folder):
    refused_certificates(driver, folder)
    server, log, url = start_server(rooms, folder)
    try:
        play(driver, folder, url)
    finally:
        stop_server(server, log, check)


def play(driver, folder, url):
    def side(name, online, script):
        return Side(driver, folder, name, [online, f"--server={url}"], script, check)

    host = side("host", "--online", host_script())
    alone = side("alone", "--online", "")
    opened = host.first_lines(2, 20)
    if not check(len(opened) == 2 and re.fullmatch(r"room [0-9A-HJKMNP-TV-Z]{6}", opened[0])
                 and re.fullmatch(r"token [0-9a-f]{32}", opened[1]),
                 f"the host's first lines are its room's code and its token: {opened}"):
        host.process.kill()
        host.finish(5)
        return
    code = opened[0].split()[1]
    guest = side("guest", f"--online={code.lower()}", guest_script())
    seated = guest.first_lines(1, 20)
    check(len(seated) == 1 and re.fullmatch(r"token [0-9a-f]{32}", seated[0]) and seated[0] != opened[1],
          f"the guest's first line is a token of his own: {seated}")

    refused(side("third", f"--online={code}", ""), f"room {code} is full")
    unknown = "ZZZZZZ" if code != "ZZZZZZ" else "YYYYYY"
    refused(side("stranger", f"--online={unknown}", ""), f"there is no room {unknown} on {url}/rooms")
    nowhere = f"ws://127.0.0.1:{free_tcp_port()}"
    refused(Side(driver, folder, "nowhere", ["--online=7K3QXM", f"--server={nowhere}"], "", check),
            f"cannot reach the room server at {nowhere}/rooms: connection refused")

    # (The host alone gives up before the match ends: his own time is measured.)
    alone.finish(45)
    print(f"alone: the host waits {alone.took():.1f} s")
    check(alone.status == 2 and alone.errors == "blixo-scenario: no one joined\n" and len(alone.lines) == 2,
          f"a host no one joins: status {alone.status}, {alone.errors!r}, {alone.lines}")
    check(29.5 <= alone.took() <= 33, f"the host waits 30 s, not {alone.took():.1f}")

    guest.finish(120)
    host.finish(130)
    print(f"match: guest {guest.took():.1f} s, host {host.took():.1f} s")
    for each in (host, guest):
        check(each.status == 0 and each.errors == "",
              f"the {each.name} plays through: status {each.status}, {each.errors!r}")
    check_match(check, host.lines[2:], guest.lines[1:])


if len(sys.argv) != 3:
    sys.exit(__doc__.split("\n\n")[1])
with tempfile.TemporaryDirectory() as work:
    main(sys.argv[1], sys.argv[2], pathlib.Path(work))
sys.exit(1 if check.failures else 0)
