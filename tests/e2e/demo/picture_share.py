#!/usr/bin/env python3
"""Prints the share, in whole percent, of the pixels of a 24-bit BMP picture
that are not white (a start panel whose family picture is drawn: most)."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
painted = 0
for y in range(abs(height)):
    row = data[offset + y * stride: offset + y * stride + width * 3]
    painted += sum(1 for x in range(0, width * 3, 3) if row[x:x + 3] != b"\xff\xff\xff")
print(painted * 100 // max(1, width * abs(height)))
