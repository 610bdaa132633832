#!/usr/bin/env python3
"""The network tests' relay, between guests on this machine and an echo in the host's place.

- Through a slow, lossy network: each way loses and doubles about its share of 500 datagrams,
  holds each for the delay within the jitter, changes their order, and its summary counts what
  really passed.
- Two guests with made-up datagrams and a blackout: the host sees each guest as a peer of its
  own, gets the made-up datagrams before the guest's first real one, answers reach the guest
  who asked, and from the blackout on nothing passes either way.
"""
import socket
import struct
import sys
import threading
import time

import relay_control
from relay_control import start_relay

# A real datagram: a mark no made-up datagram is likely to have, its guest, number and moment.
REAL = struct.Struct("!8sBId")
MARK = b"relaychk"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def real(data):
    """(guest, number, moment sent) of a real datagram, or None for a made-up one."""
    if len(data) != REAL.size or not data.startswith(MARK):
        return None
    return REAL.unpack(data)[1:]


class Listener:
    """A socket whose arrivals a thread keeps as (moment, sender, data), answering each with
    the same datagram when it plays the host."""

    def __init__(self, sock, echo):
        self.sock, self.echo = sock, echo
        self.arrivals = []
        self.sock.settimeout(0.05)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.listen)
        self.thread.start()

    def listen(self):
        while not self.done.is_set():
            try:
                data, sender = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            self.arrivals.append((time.monotonic(), sender, data))
            if self.echo:
                self.sock.sendto(data, sender)

    def stop(self):
        self.done.set()
        self.thread.join()

    def reals(self):
        return [(moment, real(data)) for moment, _, data in self.arrivals if real(data)]


def udp_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    return sock


def stop_relay(relay):
    """The relay's counts each way, as {"to host": {"forwarded": n, ...}, ...}."""
    status, counts = relay_control.stop_relay(relay)
    check(status == 0, f"the relay exits 0 on SIGTERM, not {status}")
    return counts


def send(guests, count, spacing):
    """Sends count datagrams from each guest (alternately), one every spacing seconds."""
    start = time.monotonic()
    for number in range(count):
        for guest, (sock, relay_port) in enumerate(guests):
            moment = start + (number * len(guests) + guest) * spacing
            time.sleep(max(0.0, moment - time.monotonic()))
            sock.sendto(REAL.pack(MARK, guest, number, time.monotonic()), ("127.0.0.1", relay_port))
    return start


def within(share, expected, what):
    check(abs(share - expected) <= 0.04, f"{what}: {share:.3f}, expected {expected} ± 0.04")


def bad_network():
    count, delay, jitter, p = 500, 0.040, 0.020, 0.1
    host = Listener(udp_socket(), echo=True)
    relay, port = start_relay(host.sock.getsockname()[1], "--delay", "40", "--jitter", "20",
                              "--drop", str(p), "--dup", str(p), "--seed", "7")
    guest = Listener(udp_socket(), echo=False)
    send([(guest.sock, port)], count, 0.002)
    time.sleep(2 * (delay + jitter) + 0.1)
    counts = stop_relay(relay)
    host.stop()
    guest.stop()

    at_host = host.reals()
    numbers = [number for _, (_, number, _) in at_host]
    distinct = len(set(numbers))
    within(1 - distinct / count, p, "share lost on the way to the host")
    within((len(numbers) - distinct) / distinct, p, "share doubled on the way to the host")
    check(counts["to host"] == {"forwarded": len(numbers), "dropped": count - distinct,
                                "duplicated": len(numbers) - distinct, "blacked out": 0},
          f"the summary to the host {counts['to host']} tells what the host got")
    arrivals = {}
    for moment, (_, number, _) in at_host:
        arrivals.setdefault(number, []).append(moment)
    gaps = [abs(a - b) for a, b in (pair for pair in arrivals.values() if len(pair) == 2)]
    check(sum(gap > 0.003 for gap in gaps) > len(gaps) // 2,
          "each copy of a doubled datagram is held for a time of its own")
    later_first = sum(a > b for a, b in zip(numbers, numbers[1:]))
    check(later_first > count // 10, f"jitter changes the order ({later_first} times)")
    held = [moment - sent for moment, (_, _, sent) in at_host]
    check(delay - jitter - 0.001 <= min(held) < delay - jitter + 0.005,
          f"shortest hold {min(held) * 1000:.1f} ms, expected just above 20 ms")
    check(delay + jitter - 0.005 < max(held) <= delay + jitter + 0.015,
          f"longest hold {max(held) * 1000:.1f} ms, expected about 60 ms")

    answers = guest.reals()
    back = counts["to guests"]
    check(back["forwarded"] == len(answers), f"the summary back {back} tells what the guest got")
    sent_back = back["forwarded"] + back["dropped"] - back["duplicated"]
    check(sent_back == len(numbers), "every answer of the host is counted on its way back")
    within(back["dropped"] / sent_back, p, "share lost on the way back")
    within(back["duplicated"] / (sent_back - back["dropped"]), p, "share doubled on the way back")
    round_trips = [moment - sent for moment, (_, _, sent) in answers]
    check(2 * (delay - jitter) - 0.001 <= min(round_trips)
          and max(round_trips) <= 2 * (delay + jitter) + 0.03,
          f"round trips {min(round_trips) * 1000:.1f}..{max(round_trips) * 1000:.1f} ms")


def garbage_and_blackout():
    garbage, blackout, delay = 20, 0.35, 0.050
    host = Listener(udp_socket(), echo=True)
    relay, port = start_relay(host.sock.getsockname()[1], "--delay", "50", "--seed", "3",
                              "--garbage-to-host", str(garbage), "--blackout-after", str(blackout))
    guests = [Listener(udp_socket(), echo=False) for _ in range(2)]
    start = send([(guest.sock, port) for guest in guests], 60, 0.005)
    time.sleep(2 * delay + 0.05)
    counts = stop_relay(relay)
    host.stop()
    for guest in guests:
        guest.stop()

    peers = {}
    for _, sender, data in host.arrivals:
        peers.setdefault(sender, []).append(data)
    check(len(peers) == 2 and port not in [address[1] for address in peers],
          f"the host sees each guest as a peer of its own: {list(peers)}")
    for sender, arrivals in peers.items():
        made_up = arrivals[:garbage]
        check(sum(real(data) is None for data in made_up) >= garbage // 2
              and max(map(len, made_up)) > 100,
              f"{sender} begins with {garbage} made-up datagrams of all lengths")
        guests_seen = {real(data)[0] if real(data) else None for data in arrivals[garbage:]}
        check(len(guests_seen) == 1 and None not in guests_seen,
              f"after them {sender} carries one guest's real datagrams only: {guests_seen}")
    check(counts["to host"].get("garbage") == 2 * garbage, "the summary counts the made-up datagrams")

    end = start + blackout
    for number, guest in enumerate(guests):
        answers = guest.reals()
        check(all(who == number for _, (who, _, _) in answers),
              f"guest {number} gets answers to its own datagrams only")
        check(answers and all(moment < end + 0.02 for moment, _ in answers),
              f"guest {number} gets answers until the blackout only")
        check(len(answers) >= (blackout - 2 * delay - 0.05) / 0.010,
              f"guest {number} gets every answer before the blackout ({len(answers)})")
    check(all(moment < end + 0.02 for moment, _ in host.reals()),
          "nothing reaches the host after the blackout")
    check(counts["to host"]["blacked out"] > 0, "the summary counts what the blackout stopped")


bad_network()
garbage_and_blackout()
sys.exit(1 if failures else 0)
