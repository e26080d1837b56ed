#!/usr/bin/env python3
"""Reads pictures of the X-Y plot window that the UI driver saved.

usage: xy_picture.py SHOT.bmp   (prints the plot frame: left right top bottom)

The checks of xy_e2e.sh import it for the pixels of a picture and the frame
of its plot.
"""
import struct
import sys


def load(path):
    """(px, width, height): px(x, y) gives the (r, g, b) of a pixel."""
    d = open(path, 'rb').read()
    off, = struct.unpack_from('<I', d, 10)
    w, h = struct.unpack_from('<ii', d, 18)
    bpp, = struct.unpack_from('<H', d, 28)
    row = (w * bpp // 8 + 3) & ~3

    def px(x, y):
        yy = abs(h) - 1 - y if h > 0 else y
        p = off + yy * row + x * (bpp // 8)
        return d[p + 2], d[p + 1], d[p]
    return px, w, abs(h)


def frame(px, w, h):
    """(left, right, top, bottom) of the plot's frame: the frame and the zero
    lines are the columns and rows with the most black pixels (the crosshair
    takes at most one from each), the frame the outermost of them."""
    black = lambda x, y: px(x, y) == (0, 0, 0)
    cols = [sum(black(x, y) for y in range(h)) for x in range(w)]
    rows = [sum(black(x, y) for x in range(w)) for y in range(h)]

    def ends(lengths):
        top = max(lengths)
        near = [i for i, n in enumerate(lengths) if n >= 0.9 * top]
        return near[0], near[-1]
    return ends(cols) + ends(rows)


if __name__ == '__main__':
    px, w, h = load(sys.argv[1])
    print(*frame(px, w, h))
