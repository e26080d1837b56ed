#!/usr/bin/env python3
"""Checks a rendered page of a picture print-out by its pixels.

usage: picture_check.py page PAGE.bmp
       picture_check.py yt PAGE.bmp START END
       picture_check.py mono PAGE.bmp
       picture_check.py landscape PAGE.bmp
       picture_check.py margins PAGE.bmp

The page is a 24-bit BMP that Ghostscript rendered from the PostScript of a
picture print-out. The picture fills the page's width at 4:3 from the top
left corner: its first rows hold the title (dark text near the top), the
rest of the 4:3 area holds the status line and the view, and everything
below the area stays white.

"mono" checks that a page printed without colour holds only greys, and
some ink.

"landscape" checks a picture printed on a landscape page, which Ghostscript
renders upright on the portrait sheet with the picture turned a quarter to
the left: the picture's top (the title) runs along the sheet's left edge,
its height fills the sheet's width, and its width, 4:3 of that, rises from
the sheet's bottom; the sheet's top above it stays white.

"margins" checks a page of a text print-out (a listing): its lines keep the
quarter inch of white at the page's left and right edges (a line that runs
off the page inks its last columns).

"yt" checks the Y-t recorder's traces on the page (the sine and the ramp of
the recorder's fixture, START..END seconds across the plot). The page also
holds the full-width lines of the view's edge and of the panel below the
plot, so the plot is found by its frame alone: the black borders that begin
right of the view's edge, after the axis texts.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recorder"))
from trace_check import load, trace_misses  # noqa: E402


def raw_rows(path):
    """The page's rows as BGR bytes, top first, and the width: the page
    checks look at every pixel, so white rows are told by one comparison."""
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = h - 1 - y if h > 0 else y
        rows.append(data[offset + src * stride: offset + src * stride + w * 3])
    return rows, w


def row_ink(row, white):
    if row == white:
        return 0
    return sum(1 for x in range(0, len(row), 3) if row[x] + row[x + 1] + row[x + 2] < 600)


def black_runs(px, w, h, least):
    """(row, start, end) of each row's longest black run of at least LEAST."""
    runs = []
    for y in range(h):
        best, start = (0, 0), None
        for x in range(w + 1):
            black = x < w and px[y][x] == (0, 0, 0)
            if black and start is None:
                start = x
            if not black and start is not None:
                if x - start > best[1] - best[0]:
                    best = (start, x)
                start = None
        if best[1] - best[0] >= least:
            runs.append((y, best[0], best[1]))
    return runs


def plot_frame(px, w, h):
    """(left, right, top, bottom) of the Y-t plot on a page, or None."""
    runs = black_runs(px, w, h, w // 3)
    if not runs:
        return None
    edge = min(r[1] for r in runs)
    inner = [r for r in runs if r[1] > edge + 10]
    if len(inner) < 2:
        return None
    top, bottom = inner[0], inner[-1]
    # The borders reach 5 screen pixels (6 on the page) past the last time.
    return top[1], top[2] - 1 - 6, top[0], bottom[0]


def check_yt(path, start, end):
    px, w, h = load(path)
    plot = plot_frame(px, w, h)
    if not plot or plot[3] - plot[2] < 40:
        print(f"FAIL: no plot frame on the page ({plot})")
        return 1
    misses, checked = trace_misses(px, plot, start, end)
    print(f"plot {plot}, {checked} points checked")
    if misses:
        print("FAIL: " + "; ".join(misses))
        return 1
    print("ok: the traces pass through their rows")
    return 0


def check_mono(path):
    rows, w = raw_rows(path)
    white = b"\xff" * (3 * w)
    coloured = sum(1 for row in rows if row != white
                   for x in range(0, len(row), 3) if not (row[x] == row[x + 1] == row[x + 2]))
    ink = sum(row_ink(row, white) for row in rows)
    print(f"{coloured} coloured pixels, {ink} inked")
    if coloured or not ink:
        print("FAIL: not a black and white picture")
        return 1
    print("ok: black and white")
    return 0


def check_landscape(path):
    rows, w = raw_rows(path)
    h = len(rows)
    white = b"\xff" * (3 * w)
    ink_rows = [row_ink(r, white) for r in rows]
    # Ink per column, over the rows that hold any.
    columns = [0] * w
    for row in rows:
        if row == white:
            continue
        for x in range(w):
            if row[3 * x] + row[3 * x + 1] + row[3 * x + 2] < 600:
                columns[x] += 1
    left = next((x for x in range(w) if columns[x]), None)
    top = next((y for y in range(h) if ink_rows[y]), None)
    span = w * 4 // 3  # the picture's width, in sheet rows from the bottom
    problems = []
    if left is None or left > w // 8:
        problems.append(f"no title along the left edge (first ink in column {left})")
    bands = [sum(columns[w * k // 10: w * (k + 1) // 10]) for k in range(10)]
    empty = [k for k in range(1, 9) if bands[k] == 0]
    if len(empty) > 2:
        problems.append(f"the view leaves bands {empty} of the picture empty")
    if top is None or top < h - span - 4:
        problems.append(f"ink at row {top}, above the picture's {span} rows at the bottom")
    elif top > h - span * 3 // 4:
        problems.append(f"the picture reaches only row {top}, not most of its {span} rows")
    print(f"sheet {w} x {h}: picture rows {h - span}..{h}, first ink at column {left}, row {top}, bands {bands}")
    if problems:
        print("FAIL: " + "; ".join(problems))
        return 1
    print("ok: a landscape picture")
    return 0


def check_margins(path):
    rows, w = raw_rows(path)
    white = b"\xff" * (3 * w)
    margin = w * 25 // 827  # a quarter inch of the 8.27 inch page
    inked = [x // 3 for r in rows if r != white for x in range(0, len(r), 3) if r[x] + r[x + 1] + r[x + 2] < 600]
    if not inked:
        print("FAIL: an empty page")
        return 1
    left, right = min(inked), max(inked)
    print(f"page {w} wide: ink from column {left} to {right}, margins {margin}")
    if left < margin or right >= w - margin:
        print("FAIL: the text reaches into the page's edge")
        return 1
    print("ok: the text keeps inside the margins")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "margins":
        return check_margins(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == "mono":
        return check_mono(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == "landscape":
        return check_landscape(sys.argv[2])
    if len(sys.argv) == 5 and sys.argv[1] == "yt":
        return check_yt(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    if len(sys.argv) != 3 or sys.argv[1] != "page":
        print(__doc__)
        return 2
    rows, w = raw_rows(sys.argv[2])
    h = len(rows)
    white = b"\xff" * (3 * w)
    area = w * 3 // 4  # rows of the 4:3 picture area
    ink = [row_ink(r, white) for r in rows]
    top = next((y for y in range(h) if ink[y]), None)
    problems = []
    # The title: the first inked rows lie in the picture's top margin, the
    # tenth of its height that the 1.2 times larger bitmap leaves around.
    if top is None or top > area // 8:
        problems.append(f"no title near the top (first ink at row {top})")
    # The view: ink spread over most of the area's height.
    bands = [sum(ink[y] for y in range(area * k // 10, area * (k + 1) // 10)) for k in range(10)]
    empty = [k for k in range(1, 9) if bands[k] == 0]
    if len(empty) > 2:
        problems.append(f"the view leaves bands {empty} of the picture empty")
    below = sum(ink[area + 4:])
    if below:
        problems.append(f"{below} inked pixels below the picture area (rows {area}..{h})")
    print(f"page {w} x {h}: picture rows 0..{area}, first ink at row {top}, bands {bands}")
    if problems:
        print("FAIL: " + "; ".join(problems))
        return 1
    print("ok: title, view and blank rest")
    return 0


if __name__ == "__main__":
    sys.exit(main())
