#!/usr/bin/env python3
"""Draws the installer's picture (the bitmap "IDB_BITMAP1" of setup.exe).

usage: setup_art.py OUTPUT.bmp

A handheld meter above an open box from which the program's files fall into
a folder, with the product's name below, on the shared small palette.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_art import Canvas, bmp8  # noqa: E402
import demo_art  # noqa: E402

# Glyphs the product name needs beyond the shared ones.
MORE_GLYPHS = {
    "Z": "11111000010001000100010001000011111",
    "1": "00100011000010000100001000010001110",
    "0": "01110100011001110101110011000101110",
}


def text(c, words, x, y, colour, size):
    demo_art.GLYPHS.update(MORE_GLYPHS)
    demo_art.title(c, words, x, y, colour, size)


def meter(c, x0, y0):
    """A meter of 56 x 92 pixels with a lit display, keys and a rotary switch."""
    c.rect(x0, y0, x0 + 55, y0 + 91, "Y")
    c.rect(x0, y0, x0 + 55, y0 + 91, "k", False)
    c.rect(x0 + 6, y0 + 6, x0 + 49, y0 + 27, "k")
    c.rect(x0 + 8, y0 + 8, x0 + 47, y0 + 25, "c")
    for d in range(3):
        x = x0 + 11 + d * 12
        c.rect(x, y0 + 11, x + 6, y0 + 11, "k"); c.rect(x, y0 + 16, x + 6, y0 + 16, "k")
        c.rect(x, y0 + 21, x + 6, y0 + 21, "k")
        c.rect(x, y0 + 11, x, y0 + 21, "k"); c.rect(x + 6, y0 + 11, x + 6, y0 + 21, "k")
    c.disc(x0 + 28, y0 + 54, 14, "k")
    c.disc(x0 + 28, y0 + 54, 11, "g")
    c.line(x0 + 28, y0 + 54, x0 + 36, y0 + 45, "w")
    for i in range(3):
        c.rect(x0 + 8 + i * 15, y0 + 76, x0 + 17 + i * 15, y0 + 83, "r" if i == 1 else "s")
        c.rect(x0 + 8 + i * 15, y0 + 76, x0 + 17 + i * 15, y0 + 83, "k", False)


def picture():
    c = Canvas(140, 260, "w")
    # A blue band at the top with the maker's initial stripes.
    c.rect(0, 0, 139, 34, "B")
    for i in range(4):
        c.rect(8 + i * 10, 8, 13 + i * 10, 26, "b" if i % 2 else "c")
    meter(c, 70, 6)
    # The open box with the files going down into the folder.
    c.rect(24, 112, 84, 150, "o")
    c.rect(24, 112, 84, 150, "k", False)
    c.line(24, 112, 12, 100, "k"); c.line(84, 112, 96, 100, "k")
    c.line(12, 100, 36, 100, "k"); c.line(96, 100, 72, 100, "k")
    for i, colour in enumerate(("w", "s", "w")):
        x, y = 34 + i * 14, 158 + i * 8
        c.rect(x, y, x + 10, y + 13, colour)
        c.rect(x, y, x + 10, y + 13, "k", False)
    # An arrow down into the folder.
    c.rect(53, 182, 57, 190, "G")
    for k in range(6):
        c.line(50 + k, 190 + k, 60 - k, 190 + k, "G")
    # The folder.
    c.rect(20, 200, 44, 206, "y")
    c.rect(20, 204, 100, 232, "y")
    c.rect(20, 204, 100, 232, "Y", False)
    c.rect(20, 200, 44, 206, "Y", False)
    text(c, "ZENTAVIS", 16, 240, "B", 1)
    text(c, "10", 70 + 10, 240, "r", 1)
    return c


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(bmp8([picture()]))


if __name__ == "__main__":
    main()
