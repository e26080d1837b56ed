#!/usr/bin/env python3
"""Counts the pixels of the show popup's two background colours (light green
and light yellow) in a 24-bit BMP picture of the screen."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
colours = {bytes((128, 255, 128)), bytes((128, 255, 255))}  # blue, green, red order
count = 0
for y in range(abs(height)):
    row = data[offset + y * stride: offset + y * stride + width * 3]
    for x in range(0, width * 3, 3):
        if row[x:x + 3] in colours:
            count += 1
print(count)
