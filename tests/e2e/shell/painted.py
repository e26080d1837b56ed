#!/usr/bin/env python3
"""Prints 1 when a 24-bit BMP picture holds any pixel that is not white,
else 0 (a window whose first paint has not come yet)."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
white = b"\xff" * (width * 3)
painted = any(data[offset + y * stride: offset + y * stride + width * 3] != white for y in range(abs(height)))
print(1 if painted else 0)
