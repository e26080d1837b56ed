#!/usr/bin/env python3
"""Checks the start panel's picture (a 24- or 32-bit BMP of the panel): the
frame around the family's instrument stands whole, the instrument inside it.
The frame is a black rectangle of 150 to 260 pixels' width; its top and bottom
edges are unbroken black rows over the same columns, and its two sides
unbroken black columns between them. An instrument drawn over an edge breaks
that edge. Prints what it found; exit 1 when no whole frame is there."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
step = struct.unpack_from("<H", data, 28)[0] // 8
stride = (width * step + 3) & ~3
rows = abs(height)


def black(x, y):
    line = y if height < 0 else rows - 1 - y
    at = offset + line * stride + x * step
    b, g, r = data[at:at + 3]
    return r < 40 and g < 40 and b < 40


# Runs of black pixels per row that are as wide as the frame.
runs = {}
for y in range(rows):
    x = 0
    while x < width:
        if not black(x, y):
            x += 1
            continue
        start = x
        while x < width and black(x, y):
            x += 1
        if 150 <= x - start <= 260:
            runs.setdefault((start, x - 1), []).append(y)

for (left, right), ys in sorted(runs.items()):
    top, bottom = min(ys), max(ys)
    if bottom - top < 60:
        continue
    sides = all(black(left, y) and black(right, y) for y in range(top, bottom + 1))
    if sides:
        print(f"frame x {left} to {right}, y {top} to {bottom}")
        sys.exit(0)
rows_seen = (f"x {l}-{r} at y {min(ys)}..{max(ys)} ({len(ys)} rows)" for (l, r), ys in sorted(runs.items()))
print("no whole frame; black rows as wide as a frame: " + "; ".join(rows_seen))
sys.exit(1)
