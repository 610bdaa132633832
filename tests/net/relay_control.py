"""Starting the relay of the network tests on this machine and reading what it did."""
import pathlib
import selectors
import signal
import subprocess
import sys

RELAY = pathlib.Path(__file__).resolve().parent / "relay.py"


def start_relay(host_port, *options):
    """The relay towards the host at host_port on this machine, and the port it listens on."""
    relay = subprocess.Popen([sys.executable, str(RELAY), "--listen", "0",
                              "--to", f"127.0.0.1:{host_port}", *options],
                             stdout=subprocess.PIPE, text=True)
    with selectors.DefaultSelector() as ready:
        ready.register(relay.stdout, selectors.EVENT_READ)
        line = relay.stdout.readline() if ready.select(5) else ""
    if not line.startswith("relay: listening on "):
        relay.kill()
        sys.exit(f"the relay did not start: {line!r}")
    return relay, int(line.split()[-1])


def stop_relay(relay):
    """Stops the relay: its exit status and what it did each way, as
    {"to host": {"forwarded": n, ...}, "to guests": {...}}."""
    relay.send_signal(signal.SIGTERM)
    out, _ = relay.communicate(timeout=5)
    summary = out.strip().removeprefix("relay: ")
    print("relay:", summary)
    counts = {}
    for way in summary.split("; "):
        name, numbers = way.split(": ")
        counts[name] = {what: int(n) for n, what in
                        (number.split(" ", 1) for number in numbers.split(", "))}
    return relay.returncode, counts
