#!/usr/bin/env python3
"""Prints how many pixels two uncompressed BMP pictures of the same size differ
in; -1 when the sizes or formats differ."""
import struct
import sys


def pixels(path):
    data = open(path, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    bpp = struct.unpack("<H", data[28:30])[0]
    return (width, height, bpp), data[offset:], (width * bpp // 8 + 3) // 4 * 4, bpp // 8


def main():
    (shape_a, a, row, size), (shape_b, b, _, _) = pixels(sys.argv[1]), pixels(sys.argv[2])
    if shape_a != shape_b or size < 1:
        print(-1)
        return
    width, height, _ = shape_a
    count = 0
    for y in range(abs(height)):
        base = y * row
        for x in range(width):
            i = base + x * size
            if a[i:i + size] != b[i:i + size]:
                count += 1
    print(count)


main()
