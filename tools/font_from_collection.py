#!/usr/bin/env python3
"""Writes the first font of a TrueType collection (.ttc) as a font file of its own (.ttf):
browsers load single fonts only. The tables are copied as they are, each on a 4-byte
boundary; only their places in the file change.

usage: font_from_collection.py COLLECTION.ttc OUT.ttf
"""
import struct
import sys


def main(source, target):
    data = open(source, "rb").read()
    if data[:4] != b"ttcf":
        sys.exit(f"{source}: not a font collection")
    (first,) = struct.unpack_from(">I", data, 12)
    version, count = struct.unpack_from(">IH", data, first)
    records = [struct.unpack_from(">4sIII", data, first + 12 + 16 * i) for i in range(count)]
    header = bytearray(data[first:first + 12])
    body = bytearray()
    place = 12 + 16 * count
    directory = bytearray()
    for tag, checksum, offset, length in records:
        directory += struct.pack(">4sIII", tag, checksum, place + len(body), length)
        body += data[offset:offset + length]
        body += b"\0" * (-len(body) % 4)
    open(target, "wb").write(bytes(header + directory + body))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
