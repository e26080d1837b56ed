#!/usr/bin/env python3
"""Reads pictures of the X-Y plot window and its side panel that the UI
driver saved.

usage: xy_picture.py SHOT.bmp           (prints the plot frame: left right top bottom)
       xy_picture.py --cut PANEL.bmp    (prints the rows of text cut at the panel's right edge)

The checks of xy_e2e.sh import it for the pixels of a picture and the frame
of its plot.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402


def load(path):
    """(px, width, height): px(x, y) gives the (r, g, b) of a pixel."""
    w, h, px = load_picture(path)
    return px, w, h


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


def cut_at_right(px, w, h, edge=2):
    """Rows whose text reaches the picture's last `edge` columns: dark pixels
    there, in a row that is not one of the panel's rules across its width."""
    dark = lambda x, y: max(px(x, y)) < 100
    return [y for y in range(h)
            if any(dark(x, y) for x in range(w - edge, w)) and sum(dark(x, y) for x in range(w)) < 0.9 * w]


if __name__ == '__main__':
    if sys.argv[1] == '--cut':
        print(*cut_at_right(*load(sys.argv[2])))
    else:
        px, w, h = load(sys.argv[1])
        print(*frame(px, w, h))
