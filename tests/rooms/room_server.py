"""The room server on a free port of this machine, for the tests that play through it."""
import re
import signal
import socket
import subprocess
import sys
import time

LISTENING = re.compile(r"blixo-rooms: listening on http://([0-9.]+):([0-9]+)$")


def free_tcp_port():
    """A TCP port no one listens on now."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def start_server(rooms, folder, *options):
    """The room server on a free port, and its address for the players."""
    log = open(folder / "rooms.out", "w+")
    server = subprocess.Popen([rooms, "--port=0", "--listen=127.0.0.1", *options], stdout=log, stderr=subprocess.STDOUT)
    end = time.monotonic() + 20
    while time.monotonic() < end and server.poll() is None:
        log.seek(0)
        first = log.readline().strip()
        if match := LISTENING.match(first):
            return server, log, f"ws://{match.group(1)}:{match.group(2)}"
        time.sleep(0.05)
    server.kill()
    server.wait()
    log.seek(0)
    sys.exit(f"the room server did not start: {log.read()!r}")


def stop_server(server, log, check):
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
        check(False, "the room server ends within 10 s of SIGTERM")
    log.close()
