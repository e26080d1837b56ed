#!/usr/bin/env python3
"""Checks pictures of the main window's toolbar (24-bit BMP, its client
area) for the picture button at its right end.

usage: toolbar_shot.py WIDE.bmp [NARROW.bmp]

WIDE is the toolbar of a window wider than its buttons and the picture: the
buttons, then the toolbar's background, then the picture in the last 70
columns. With WIDE alone: the picture stands there, clear of the buttons.
With NARROW, the same toolbar (same buttons, same states) in a narrower
window: where the picture would stand, its last 70 columns, every column
that holds a button in WIDE shows it as WIDE does: nothing covers a
button.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402

PICTURE = 70


def buttons_right(w, h, px):
    """The column after the last button: the last one left of the picture's
    place that is not all background (the colour just left of the picture)."""
    background = px(w - PICTURE - 2, h // 2)
    for x in range(w - PICTURE - 1, -1, -1):
        if any(px(x, y) != background for y in range(h)):
            return x + 1, background
    return 0, background


def main():
    w, h, px = load_picture(sys.argv[1])
    right, background = buttons_right(w, h, px)
    if right < 200 or right > w - PICTURE - 2:
        print(f"FAIL: no toolbar with room for the picture in {sys.argv[1]} (buttons end at {right} of {w})")
        return 1
    drawn = sum(1 for x in range(w - PICTURE, w) for y in range(h) if px(x, y) != background)
    if len(sys.argv) == 2:
        if drawn < PICTURE * h // 10:
            print(f"FAIL: no picture at the end of a toolbar {w} wide ({drawn} pixels)")
            return 1
        print(f"ok: the picture stands clear of the buttons (they end at {right}, the toolbar at {w})")
        return 0
    nw, nh, npx = load_picture(sys.argv[2])
    if nh != h:
        print(f"FAIL: toolbars of different heights ({h}, {nh})")
        return 1
    first, last = max(0, nw - PICTURE), min(nw, right)
    covered = [x for x in range(first, last) if any(npx(x, y) != px(x, y) for y in range(h))]
    if covered:
        print(f"FAIL: buttons covered at columns {covered[0]} to {covered[-1]} of a toolbar {nw} wide")
        return 1
    print(f"ok: no button covered in a toolbar {nw} wide (columns {first} to {last} as without the picture)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
