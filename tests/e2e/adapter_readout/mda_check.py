#!/usr/bin/env python3
"""Compares an adapter image file (".MDA") with the expected one, byte for
byte except each image's 110-byte unit record, of which only the source
type, the unit number and the memory pointers are compared (the rest holds
the unit's settings and the PC clock of the read-out).

    mda_check.py GOT.MDA EXPECTED.MDA
"""
import struct
import sys


def images(data):
    if data[:4] != b"MDAF":
        raise ValueError("no MDAF magic")
    count = data[8]
    out = []
    for m in range(count):
        offset, index = struct.unpack_from("<IH", data, 10 + 6 * m)
        length = struct.unpack_from("<I", data, offset)[0]
        out.append((offset, index, length))
    return out


def masked(data):
    b = bytearray(data)
    for offset, _, _ in images(data):
        record = offset + 4
        keep = {0: b[record], 16: b[record + 16]}
        pointers = bytes(b[record + 101:record + 110])
        b[record:record + 110] = bytes(110)
        for k, v in keep.items():
            b[record + k] = v
        b[record + 101:record + 110] = pointers
    return bytes(b)


def main():
    got = open(sys.argv[1], "rb").read()
    want = open(sys.argv[2], "rb").read()
    if len(got) != len(want):
        print("length %d, expected %d" % (len(got), len(want)))
        return 1
    g, w = masked(got), masked(want)
    if g != w:
        first = next(i for i in range(len(g)) if g[i] != w[i])
        print("first difference at byte %d: %02x, expected %02x" % (first, g[first], w[first]))
        return 1
    print("ok: the image file equals the expected one (%d bytes, %d units)" % (len(got), len(images(got))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
