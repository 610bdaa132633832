#!/usr/bin/env python3
"""A TCP relay between players and a room server that plays a slow network, for the online
game's benchmarks.

    tcp_relay.py --listen PORT --to HOST:PORT [--delay MS] [--jitter MS] [--loss P] [--stall MS]
                 [--seed N]

Each connection to PORT gets a connection of its own to HOST:PORT. Each way, whatever arrives
is held for delay ± uniform jitter, but never passes what came before it: TCP keeps order, so
a late segment holds up everything behind it. With --loss, each piece read is, with
probability P, taken for a segment lost on the way: it and everything behind it wait --stall ms
more, as a TCP stream waits for the segment to be sent again. By default that is 33 ms, until
the game's next message shows the receiver the gap, and one and a half of the connection's
round trips (3 × delay) for the sender to hear of it and send it again, as fast recovery does;
a segment with nothing behind it would wait for the retransmission timer, 200 ms at least.
Prints "tcp relay: listening on PORT" when ready (PORT 0 picks a free one) and, on SIGTERM or
SIGINT, what it carried each way.
"""
import argparse
import asyncio
import os
import random
import signal
import socket
import sys

from relay import chance, not_negative

PIECE = 65536


class Way:
    """One direction of one connection: what it read, held and passed on, in order."""

    def __init__(self, relay, name, reader, writer, number):
        self.relay = relay
        self.counts = relay.counts[name]
        self.rng = random.Random(f"{relay.args.seed}/{name}/{number}")
        self.reader, self.writer = reader, writer
        self.queue = asyncio.Queue()
        self.last_due = 0.0

    def due(self, now):
        args = self.relay.args
        # Every draw is made whatever the outcome, so that one piece's fate never shifts the
        # draws of the next.
        lost = self.rng.random() < args.loss
        hold = max(0.0, args.delay + self.rng.uniform(-args.jitter, args.jitter))
        if lost:
            hold += self.relay.stall_ms
            self.counts["stalls"] += 1
        self.last_due = max(self.last_due, now + hold / 1000)
        return self.last_due

    async def read(self):
        loop = asyncio.get_running_loop()
        try:
            while data := await self.reader.read(PIECE):
                self.counts["bytes"] += len(data)
                self.counts["pieces"] += 1
                self.queue.put_nowait((self.due(loop.time()), data))
        except OSError:
            pass
        self.queue.put_nowait((self.due(loop.time()), None))

    async def write(self):
        loop = asyncio.get_running_loop()
        try:
            while True:
                due, data = await self.queue.get()
                if due > loop.time():
                    await asyncio.sleep(due - loop.time())
                if data is None:
                    if self.writer.can_write_eof():
                        self.writer.write_eof()
                    return
                self.writer.write(data)
                await self.writer.drain()
        except OSError:
            pass


class Relay:
    def __init__(self, args):
        self.args = args
        self.stall_ms = args.stall if args.stall is not None else 33 + 3 * args.delay
        self.counts = {way: {"bytes": 0, "pieces": 0, "stalls": 0} for way in ("to server", "to players")}
        self.connections = 0

    async def connection(self, player_reader, player_writer):
        number = self.connections
        self.connections += 1
        try:
            server_reader, server_writer = await asyncio.open_connection(*self.args.to)
        except OSError:
            player_writer.close()
            return
        for writer in (player_writer, server_writer):
            writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        ways = [Way(self, "to server", player_reader, server_writer, number),
                Way(self, "to players", server_reader, player_writer, number)]
        await asyncio.gather(*(task for way in ways for task in (way.read(), way.write())))
        for writer in (player_writer, server_writer):
            writer.close()

    def summary(self):
        return "tcp relay: " + f"{self.connections} connections; " + "; ".join(
            f"{way}: {c['bytes']} bytes in {c['pieces']} pieces, {c['stalls']} stalled"
            for way, c in self.counts.items())

    async def run(self):
        loop = asyncio.get_running_loop()
        stop = asyncio.Event()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        try:
            server = await asyncio.start_server(self.connection, "127.0.0.1", self.args.listen)
        except OSError as error:
            sys.exit(f"tcp relay: cannot listen on port {self.args.listen}: {error.strerror}; "
                     "choose another with --listen")
        print(f"tcp relay: listening on {server.sockets[0].getsockname()[1]}", flush=True)
        await stop.wait()
        print(self.summary(), flush=True)
        # Connections still open end with the process, untidily: nothing is left to tell.
        os._exit(0)


def host_and_port(text):
    host, sep, port = text.rpartition(":")
    if not sep or not port.isdigit():
        raise argparse.ArgumentTypeError(f"'{text}' is not HOST:PORT")
    return host, int(port)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--listen", type=int, required=True, metavar="PORT")
    parser.add_argument("--to", type=host_and_port, required=True, metavar="HOST:PORT")
    parser.add_argument("--delay", type=not_negative, default=0, metavar="MS")
    parser.add_argument("--jitter", type=not_negative, default=0, metavar="MS")
    parser.add_argument("--loss", type=chance, default=0, metavar="P")
    parser.add_argument("--stall", type=not_negative, metavar="MS")
    parser.add_argument("--seed", type=int, default=1)
    asyncio.run(Relay(parser.parse_args()).run())


if __name__ == "__main__":
    main()
