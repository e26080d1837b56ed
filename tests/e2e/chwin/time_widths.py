#!/usr/bin/env python3
"""Measures the times of the channel windows' value lines in a picture.

usage: time_widths.py SHOT.bmp RECTS

RECTS holds "x y w h" of each channel window's client area in the picture
(chwin_dde_client rects). Each value line i (0 to 2) lies at grid row
18 i + 9 of the window's 318 x 190 grid; its value text starts at column
130 or 135 and its time ends by column 317. In the line's band the dark
columns form runs; a gap of more than 8 pixels parts the value from the
time, so a line with a time holds two runs or more and the time is the last.
Prints "window line width right" for each line with a time: the time's ink
width and the pixels from its right end to column 317.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402


def main():
    px = load_picture(sys.argv[1])[2]
    rects = [list(map(int, line.split())) for line in open(sys.argv[2]) if line.strip()]
    for n, (left, top, width, height) in enumerate(rects):
        gx = lambda a: a * width // 318 + left
        gy = lambda a: a * height // 190 + top
        for i in range(3):
            y0 = gy(18 * i + 9)
            band = min(16, gy(18 * i + 27) - y0 - 2)
            x0, x1 = gx(130), gx(317) + 1
            ink = [x for x in range(x0, x1)
                   if any(sum(px(x, y)) < 384 for y in range(y0, y0 + band))]
            runs = []
            for x in ink:
                if runs and x - runs[-1][1] <= 9:
                    runs[-1][1] = x
                else:
                    runs.append([x, x])
            if len(runs) >= 2:
                first, last = runs[-1]
                print(n, i, last - first + 1, gx(317) - last)


main()
