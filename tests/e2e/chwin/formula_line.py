#!/usr/bin/env python3
"""Checks the formula lines of calculated channels in a picture of the
channel windows.

usage: formula_line.py SHOT.bmp RECTS [ready]

RECTS holds "x y w h" of each channel window's client area in the picture
(chwin_dde_client rects). The four windows, in their slots' order (the top
row first, left before right), show calculated channels of the formulas
CH1, CH1+CH2, CH1+CH2+CH3+CH4 and one that begins with the third and is too
long for a window.

With "ready" it exits 0 when every window shows a value with a decimal point
in its small digits (grid rows 101 to 123): a window writes its formula line
before its digits, so a picture with the digits holds the line as well.

Otherwise a window's formula line is the ink of the digits' colour (dark
green) between grid rows 62 and 93, above the digits and the unit. It must
stand at grid (18, 69): its first column at most 3 pixels right of column
18, its rows in the text line from row 69 (18 grid rows, the value lines'
spacing) and none above; and it must end by column 295. Each line's pixels,
taken from (18, 69), are those of the line before over the columns that
that line inks, since "f()=CH1", "f()=CH1+CH2", "f()=CH1+CH2+CH3+CH4" and
the long formula's line each begin with the text before. The third line's
added "+CH3+CH4" is twice as wide as the second one's "+CH2" (within 3
pixels), and the long line ends in three dots after a character: it is
shortened. The small digits are read as check_shot.py reads the large ones:
every upright stroke as wide as the others, that of the digit next to the
decimal point included.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402
from check_shot import Cell, green, read_digits, runs  # noqa: E402

WHITE = (255, 255, 255)


def digits_top(cell):
    # Eleven digits take the small glyphs, 22 grid rows high above row 123.
    return cell.gy(123) - cell.gh(22)


def digits(px, cell):
    """The small digits' reading and upright strokes. Above the digits'
    top all ink is the formula line's: it is left out."""
    top = digits_top(cell)
    return read_digits(lambda x, y: px(x, y) if y >= top else WHITE, cell)


def line_ink(px, cell):
    """The ink between rows 62 and 93 as (x, y) from grid (18, 69)."""
    x0, y0 = cell.gx(18), cell.gy(69)
    return {(x - x0, y - y0) for y in range(cell.gy(62), cell.gy(93))
            for x in range(x0 - 3, cell.l + cell.w) if green(px(x, y))}


def check_line(n, ink, cell):
    failures = []
    if not ink:
        return [f"window {n + 1} shows no formula line"]
    xs, ys = [p[0] for p in ink], [p[1] for p in ink]
    if min(ys) < 0 or max(ys) >= cell.gh(18):
        failures.append(f"window {n + 1}: the line's rows {min(ys)} to {max(ys)} from row 69 leave the line"
                        f" of {cell.gh(18)} rows")
    if not 0 <= min(xs) <= 3:
        failures.append(f"window {n + 1}: the line starts {min(xs)} pixels from column 18")
    room = cell.gx(295) - cell.gx(18)
    if max(xs) >= room:
        failures.append(f"window {n + 1}: the line ends {max(xs)} pixels from column 18, beyond column 295"
                        f" ({room})")
    return failures


def ends_in_dots(ink):
    """Whether the ink's last three glyphs are dots (narrow, in the lowest
    rows, evenly spaced) after a glyph that is none."""
    xs = [p[0] for p in ink]
    left = min(xs)
    columns = [[y for (x, y) in ink if x == c] for c in range(left, max(xs) + 1)]
    glyphs = runs([bool(c) for c in columns])
    if len(glyphs) < 4:
        return False
    top, bottom = min(p[1] for p in ink), max(p[1] for p in ink)
    low = bottom - (bottom - top) // 4

    def dot(g):
        rows = [y for c in columns[g[0]:g[1] + 1] for y in c]
        return g[1] - g[0] < 3 and min(rows) >= low
    *_, before, a, b, c = glyphs
    return dot(a) and dot(b) and dot(c) and not dot(before) and abs((b[0] - a[0]) - (c[0] - b[0])) <= 1


def main():
    _, _, px = load_picture(sys.argv[1])
    cells = sorted([Cell(*(int(v) for v in line.split())) for line in open(sys.argv[2]) if line.strip()],
                   key=lambda c: (c.t, c.l))
    if len(sys.argv) > 3 and sys.argv[3] == "ready":
        shown = [digits(px, c)[0] for c in cells]
        return 0 if len(cells) == 4 and all("." in t and any(d.isdigit() for d in t) for t in shown) else 1
    failures = []
    if len(cells) != 4:
        failures.append(f"{len(cells)} channel windows, not 4")
    lines = [line_ink(px, c) for c in cells[:4]]
    for n, (ink, cell) in enumerate(zip(lines, cells)):
        failures += check_line(n, ink, cell)
        width = max(p[0] for p in ink) + 1 if ink else 0
        print(f"window {n + 1}: formula line {width} pixels wide")
        shown, strokes = digits(px, cell)
        print(f"window {n + 1}: digits '{shown}', upright strokes {sorted(set(strokes))} pixels wide")
        if strokes and min(strokes) < max(strokes) - 2:
            failures.append(f"window {n + 1} shows '{shown}' with a cut upright stroke: widths {sorted(strokes)}")
    if len(lines) == 4 and all(lines):
        widths = [max(p[0] for p in ink) + 1 for ink in lines]
        for n in range(3):
            shorter, longer = lines[n], lines[n + 1]
            if {p for p in longer if p[0] < widths[n]} != shorter or widths[n + 1] <= widths[n]:
                failures.append(f"window {n + 2}'s line does not begin with window {n + 1}'s")
        if abs((widths[2] - widths[1]) - 2 * (widths[1] - widths[0])) > 3:
            failures.append(f"widths {widths[:3]}: '+CH3+CH4' adds {widths[2] - widths[1]} pixels,"
                            f" '+CH2' {widths[1] - widths[0]}")
        if not ends_in_dots(lines[3]):
            failures.append("the long formula's line does not end in '...'")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: the formula lines of the four calculated channels")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
