#!/usr/bin/env python3
"""Prints the first and last column of the plot that hold a pixel of either
trace, as fractions of the plot's width: "0.00 1.00" when the traces fill
the plot from its left to its right border.

usage: trace_extent.py SHOT.bmp   (a Y-t recorder's client area)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recorder"))
from trace_check import RAMP, SINE, frame, load  # noqa: E402


def main():
    px, w, h = load(sys.argv[1])
    left, right, top, bottom = frame(px, w, h)
    columns = [x for x in range(left + 1, right + 1)
               if any(px[y][x] in (SINE, RAMP) for y in range(top + 1, bottom))]
    if not columns:
        print("none")
        return
    width = float(right - left)
    print("%.2f %.2f" % ((columns[0] - left) / width, (columns[-1] - left) / width))


main()
