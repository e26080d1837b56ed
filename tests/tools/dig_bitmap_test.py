#!/usr/bin/env python3
"""The channel windows' digit strip "dig" as the build draws it.

    dig_bitmap_test.py MAKE_ART_PY

The windows copy each digit's cell of the strip into its place, and where a
value has a decimal point they copy the point's column over the last columns
of the cell of the digit before it. A glyph that reaches into those columns
loses its right strokes there ("1.953" kept a sliver of its "1"). So: every
glyph leaves its cell's last 8 (large) or 4 (small) columns free, has ink
elsewhere (all but the blank), and the point's column holds one dot, clear
of both edges of the column, standing on the glyphs' baseline.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

# (name, top, cell width, cell height, x of the first cell, codes, point's
# column width)
ROWS = [("large", 0, 40, 50, 8, 15, 8), ("small", 50, 18, 22, 4, 24, 4)]
BLANK = 10


def read_mono_bmp(path):
    """(width, height, ink(x, y)) of a 1-bit BMP; ink is a dark palette colour."""
    d = pathlib.Path(path).read_bytes()
    assert d[:2] == b"BM", "not a BMP file"
    offset = struct.unpack_from("<I", d, 10)[0]
    header = struct.unpack_from("<I", d, 14)[0]
    w, h = struct.unpack_from("<ii", d, 18)
    bits = struct.unpack_from("<H", d, 28)[0]
    assert bits == 1, f"{bits} bits a pixel, not 1"
    palette = [d[14 + header + 4 * i:14 + header + 4 * i + 3] for i in range(2)]
    dark = [sum(c) < 384 for c in palette]
    stride = (w + 31) // 32 * 4

    def ink(x, y):
        row = h - 1 - y if h > 0 else y
        byte = d[offset + row * stride + x // 8]
        return dark[(byte >> (7 - x % 8)) & 1]
    return w, abs(h), ink


def ink_box(ink, x0, y0, x1, y1):
    """(left, top, right, bottom) of the ink in the columns x0..x1 - 1 and
    rows y0..y1 - 1, or None."""
    spots = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if ink(x, y)]
    if not spots:
        return None
    xs, ys = [x for x, _ in spots], [y for _, y in spots]
    return min(xs), min(ys), max(xs), max(ys)


def main():
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, sys.argv[1], out], check=True, stdout=subprocess.DEVNULL)
        w, h, ink = read_mono_bmp(pathlib.Path(out) / "dig.bmp")
    failures = []
    if (w, h) != (608, 72):
        failures.append(f"size {w} x {h}, not 608 x 72")
        w, h = 608, 72  # the cells below are read as the windows cut them
    for name, top, cw, ch, first, codes, point in ROWS:
        baseline = None
        for code in range(codes):
            x = first + cw * code
            covered = ink_box(ink, x + cw - point, top, x + cw, top + ch)
            if covered:
                failures.append(f"{name} glyph {code} has ink at x {covered[0]}..{covered[2]}, in the last"
                                f" {point} columns of its cell, which the decimal point covers")
            glyph = ink_box(ink, x, top, x + cw, top + ch)
            if (glyph is None) != (code == BLANK):
                failures.append(f"{name} glyph {code} is {'blank' if glyph is None else 'not blank'}")
            if code == 8:
                baseline = glyph[3] if glyph else None
        dot = ink_box(ink, 0, top, point, top + ch)
        if dot is None:
            failures.append(f"the {name} decimal point's column is blank")
            continue
        left, dot_top, right, bottom = dot
        if left == 0 or right == point - 1:
            failures.append(f"the {name} decimal point (x {left}..{right}) touches its column's edge and joins"
                            " the digit beside it")
        if bottom != baseline or bottom - dot_top + 1 > ch // 4:
            failures.append(f"the {name} decimal point (rows {dot_top}..{bottom}) is not a dot on the"
                            f" baseline of the digits (row {baseline})")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: every glyph of the digit strip leaves the decimal point's columns free")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
