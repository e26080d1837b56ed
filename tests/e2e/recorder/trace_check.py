#!/usr/bin/env python3
"""Checks the traces of a Y-t recorder picture by their pixels.

usage: trace_check.py SHOT.bmp START END [flat]
       trace_check.py SHOT.bmp frame   (prints left right top bottom)

The picture is the recorder's client area. The plot is found by its frame:
the two long black horizontal borders and the black axis on their left.
With the sine fixture (2.5 V, 1 Hz, channel 1) and the ramp (-2.5 V to
2.5 V over 2000 records at 0.1 s, channel 2) on a bipolar 3 V axis, the
value at a column's time gives the row the trace must pass through; the
check looks for a pixel of the trace's colour within a few rows of it at
columns spread over the plot. "flat" checks only that the picture has a
frame and no trace pixels (a recording without values).
"""
import math
import struct
import sys

SINE = (0, 0, 255)  # colour 12 of the colour table: the first channel's
RAMP = (255, 0, 0)  # colour 9: the second channel's


def load(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 24, bpp
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = h - 1 - y if h > 0 else y
        line = data[offset + src * stride: offset + src * stride + w * 3]
        rows.append([(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(w)])
    return rows, w, abs(h)


def frame(px, w, h):
    """(left, right, top, bottom) of the plot from its black borders."""
    runs = []
    for y in range(h):
        best = (0, 0)
        start = None
        for x in range(w + 1):
            black = x < w and px[y][x] == (0, 0, 0)
            if black and start is None:
                start = x
            if not black and start is not None:
                if x - start > best[1] - best[0]:
                    best = (start, x)
                start = None
        runs.append((best[1] - best[0], y, best))
    runs.sort(reverse=True)
    longest = runs[0][0]
    borders = sorted(r for r in runs if r[0] >= longest - 8)
    ys = sorted(r[1] for r in borders)
    top, bottom = ys[0], ys[-1]
    left = min(r[2][0] for r in borders)
    right = max(r[2][1] for r in borders) - 1 - 5
    return left, right, top, bottom


def near(px, x, y, colour, rows=3):
    for dy in range(-rows, rows + 1):
        for dx in (-1, 0, 1):
            yy, xx = y + dy, x + dx
            if 0 <= yy < len(px) and 0 <= xx < len(px[0]):
                p = px[yy][xx]
                if all(abs(p[i] - colour[i]) < 40 for i in range(3)):
                    return True
    return False


def trace_misses(px, plot, start, end):
    """The points where a trace misses its row in the plot (left, right, top,
    bottom) spanning START..END seconds; and the number of points checked."""
    left, right, top, bottom = plot
    mid, half = (top + bottom) // 2, (bottom - top) // 2
    misses = []
    checked = 0
    for k in range(1, 20):
        x = left + 1 + (right - left - 2) * k // 20
        t = start + (x - left - 1) / (right - left - 2) * (end - start)
        # The traces are lines through the records (every 0.1 s).
        k = int(t / 0.1)
        f = t / 0.1 - k
        sine = 2.5 * ((1 - f) * math.sin(2 * math.pi * k * 0.1) + f * math.sin(2 * math.pi * (k + 1) * 0.1))
        ramp = -2.5 + 5.0 * (t / 0.1) / 1999.0
        for name, value, colour in (("ramp", ramp, RAMP), ("sine", sine, SINE)):
            # Over more than 400 records a point stands for several records:
            # the sine is then sampled, not drawn; steep parts are skipped.
            if name == "sine" and ((end - start) > 40 or ((end - start) > 3 and abs(sine) < 2.0)):
                continue
            y = round(mid - value / 3.0 * half)
            checked += 1
            if not near(px, x, y, colour, 3 if name == "ramp" else 6):
                misses.append(f"{name} at x={x} t={t:.2f} row {y}")
    return misses, checked


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "frame":
        px, w, h = load(sys.argv[1])
        print(*frame(px, w, h))
        return 0
    path, start, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    px, w, h = load(path)
    left, right, top, bottom = frame(px, w, h)
    mid, half = (top + bottom) // 2, (bottom - top) // 2
    if bottom - top < 40 or right - left < 40:
        print(f"FAIL: no plot frame found ({left}, {right}, {top}, {bottom})")
        return 1
    if len(sys.argv) > 4 and sys.argv[4] == "flat":
        hits = sum(1 for y in range(top + 2, bottom - 1) for x in range(left + 2, right)
                   if px[y][x] in (SINE, RAMP))
        print(("ok" if hits == 0 else "FAIL") + f": {hits} trace pixels in a plot without values")
        return 0 if hits == 0 else 1
    misses, checked = trace_misses(px, (left, right, top, bottom), start, end)
    print(f"plot {left}..{right} x {top}..{bottom}, {checked} points checked")
    if misses:
        print("FAIL: " + "; ".join(misses))
        return 1
    print("ok: the traces pass through their rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
