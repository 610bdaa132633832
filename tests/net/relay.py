#!/usr/bin/env python3
"""A UDP relay between guests and a host that plays a bad network, for the network game's tests.

    relay.py --listen PORT --to HOST:PORT [--delay MS] [--jitter MS] [--drop P] [--dup P]
             [--blackout-after S] [--seed N] [--garbage-to-host N]

Guests send to PORT. Each guest address gets a socket of its own towards the host, so the host
sees one peer per guest, and the host's answers on that socket go back to that guest. Each way a
datagram is held for delay ± uniform jitter (so close datagrams change order), lost with
probability --drop and sent twice with probability --dup (the copy held for a delay of its own).
From --blackout-after seconds after the first datagram, nothing passes. --garbage-to-host sends
that many made-up datagrams from each guest's socket before its first real one, to try the
host's decoder. Prints "relay: listening on PORT" when ready (PORT 0 picks a free one) and, on
SIGTERM or SIGINT, what it did each way.
"""
import argparse
import asyncio
import random
import signal
import socket
import sys

MAX_DATAGRAM = 65535
MAX_GARBAGE_LENGTH = 1400


class Link:
    """One way of one guest: its own random draws, so that the fate of its n-th datagram
    depends only on the seed, whatever the other ways do meanwhile."""

    def __init__(self, relay, way, guest, send):
        self.relay = relay
        self.rng = random.Random(f"{relay.args.seed}/{way}/{guest}")
        self.send = send
        self.counts = relay.counts[way]

    def carry(self, data):
        args = self.relay.args
        if self.relay.blacked_out():
            self.counts["blacked out"] += 1
            return
        # Every draw is made whatever the outcome, so that one datagram's fate never shifts
        # the draws of the next.
        lost = self.rng.random() < args.drop
        doubled = self.rng.random() < args.dup
        holds = [self.hold(), self.hold()]
        if lost:
            self.counts["dropped"] += 1
            return
        if doubled:
            self.counts["duplicated"] += 1
        for hold in holds[: 1 + doubled]:
            asyncio.get_running_loop().call_later(hold, self.deliver, data)

    def hold(self):
        args = self.relay.args
        return max(0.0, args.delay + self.rng.uniform(-args.jitter, args.jitter)) / 1000

    def deliver(self, data):
        # Datagrams still in flight when the blackout begins are lost with it.
        if self.relay.blacked_out():
            self.counts["blacked out"] += 1
            return
        try:
            self.send(data)
            self.counts["forwarded"] += 1
        except OSError:
            pass  # The other end is not up (yet): a lost datagram, as on a real network.


class Guest:
    """A guest address, its socket towards the host, and the two ways between them."""

    def __init__(self, relay, address, number):
        self.relay = relay
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setblocking(False)
        self.sock.connect(relay.host)
        self.to_host = Link(relay, "to host", number, self.sock.send)
        self.to_guest = Link(relay, "to guests", number,
                             lambda data: relay.sock.sendto(data, address))
        self.garbage = random.Random(f"{relay.args.seed}/garbage/{number}")
        self.garbage_left = relay.args.garbage_to_host
        self.seen = []
        asyncio.get_running_loop().add_reader(self.sock, self.from_host)

    def from_guest(self, data):
        if self.garbage_left:
            self.seen.append(data)
            self.send_garbage()
        self.to_host.carry(data)

    def send_garbage(self):
        # Sent at once, so it reaches the host before the real datagram, which is held.
        for _ in range(self.garbage_left):
            rng = self.garbage
            if rng.random() < 0.2:
                real = rng.choice(self.seen)
                junk = real[: rng.randrange(len(real) + 1)] if rng.random() < 0.5 else real
            else:
                junk = rng.randbytes(rng.randint(0, MAX_GARBAGE_LENGTH))
            try:
                self.sock.send(junk)
                self.relay.counts["to host"]["garbage"] += 1
            except OSError:
                pass
        self.garbage_left = 0

    def from_host(self):
        for data in receive_all(self.sock):
            self.to_guest.carry(data[0])


def receive_all(sock):
    """The datagrams waiting on a socket, as (data, address); a refusal (the other end's port
    is closed) is a lost datagram, not an end."""
    while True:
        try:
            yield sock.recvfrom(MAX_DATAGRAM)
        except BlockingIOError:
            return
        except OSError:
            continue


class Relay:
    def __init__(self, args):
        self.args = args
        self.host = args.to
        self.counts = {way: dict.fromkeys(
            ["forwarded", "dropped", "duplicated", "blacked out", "garbage"], 0)
            for way in ("to host", "to guests")}
        self.guests = {}
        self.first_datagram = None
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("0.0.0.0", args.listen))
        self.sock.setblocking(False)

    def blacked_out(self):
        if self.args.blackout_after is None:
            return False
        return asyncio.get_running_loop().time() >= self.first_datagram + self.args.blackout_after

    def from_guests(self):
        for data, address in receive_all(self.sock):
            if self.first_datagram is None:
                self.first_datagram = asyncio.get_running_loop().time()
            if address not in self.guests:
                self.guests[address] = Guest(self, address, len(self.guests))
            self.guests[address].from_guest(data)

    def summary(self):
        ways = []
        for way, counts in self.counts.items():
            ways.append(way + ": " + ", ".join(f"{n} {what}" for what, n in counts.items()
                                               if n or what != "garbage"))
        return "relay: " + "; ".join(ways)

    async def run(self):
        loop = asyncio.get_running_loop()
        stop = asyncio.Event()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        loop.add_reader(self.sock, self.from_guests)
        print(f"relay: listening on {self.sock.getsockname()[1]}", flush=True)
        await stop.wait()
        print(self.summary(), flush=True)


def host_and_port(text):
    host, sep, port = text.rpartition(":")
    if not sep or not port.isdigit():
        raise argparse.ArgumentTypeError(f"'{text}' is not HOST:PORT")
    try:
        return socket.gethostbyname(host), int(port)
    except OSError:
        raise argparse.ArgumentTypeError(f"cannot find the host '{host}'")


def chance(text):
    p = float(text)
    if not 0 <= p <= 1:
        raise argparse.ArgumentTypeError(f"{text} is not a probability between 0 and 1")
    return p


def not_negative(text):
    x = float(text)
    if x < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative")
    return x


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--listen", type=int, required=True, metavar="PORT")
    parser.add_argument("--to", type=host_and_port, required=True, metavar="HOST:PORT")
    parser.add_argument("--delay", type=not_negative, default=0, metavar="MS")
    parser.add_argument("--jitter", type=not_negative, default=0, metavar="MS")
    parser.add_argument("--drop", type=chance, default=0, metavar="P")
    parser.add_argument("--dup", type=chance, default=0, metavar="P")
    parser.add_argument("--blackout-after", type=not_negative, metavar="S")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--garbage-to-host", type=lambda text: int(not_negative(text)), default=0,
                        metavar="N")
    args = parser.parse_args()
    try:
        relay = Relay(args)
    except OSError as error:
        sys.exit(f"relay: cannot listen on port {args.listen}: {error.strerror}; "
                 "choose another with --listen")
    asyncio.run(relay.run())


if __name__ == "__main__":
    main()
