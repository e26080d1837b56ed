#!/usr/bin/env python3
"""Share (percent) of pure white pixels in the main window's picture (24-bit
BMP) below the channel windows: the band from 62 % to 85 % of the height and
from 10 pixels to the middle of the width, left of the show popup. Family R's
two channel windows fill the upper half of the client area; the main window's
own background there is the system's button face, never pure white."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
bits = struct.unpack_from("<H", data, 28)[0]
step = bits // 8
stride = (width * step + 3) & ~3
rows = abs(height)
white = total = 0
for y in range(int(rows * 0.62), int(rows * 0.85)):
    line = y if height < 0 else rows - 1 - y
    start = offset + line * stride
    for x in range(10, width // 2 - 20):
        total += 1
        if data[start + x * step:start + x * step + 3] == b"\xff\xff\xff":
            white += 1
print(white * 100 // total if total else 0)
