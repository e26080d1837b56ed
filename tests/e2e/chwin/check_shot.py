#!/usr/bin/env python3
"""Checks a picture of the channel windows by the pixels that the windows'
318 x 190 grid fixes, for the first channel window and a known value.

usage: check_shot.py STYLE SHOT.bmp RECTS VALUE_TEXT

VALUE_TEXT is the display text of CH1 while the picture was taken, with
no reading coming meanwhile (the measurement stopped): the pointer must
stand at the place of that value.

STYLE 0: the digits' area holds dark-green digit cells and the pointer
marker sits under the bar scale at the value's place. Its seven-segment
digits read the value text, decimal point included, and in every window
each digit stands whole: every upright stroke is as wide as the others,
also that of the digit just left of the point. STYLES 1 and 2: the
needle runs through the points of the value's angle; style 2 also has dark
green digits in its small cell. The value's full scale follows from its
digits before the point (range base digit 3: 3, 30, 300 ...).
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402


class Cell:
    def __init__(self, x, y, w, h):
        self.l, self.t, self.w, self.h = x, y, w, h

    def gx(self, a): return a * self.w // 318 + self.l
    def gy(self, a): return a * self.h // 190 + self.t
    def gw(self, a): return a * self.w // 318
    def gh(self, a): return a * self.h // 190


def full_scale(text):
    t = text.strip().lstrip("+-")
    digits = len(t.split(".")[0]) if "." in t else len(t)
    return 3 * 10 ** (digits - 1)


def pointer_pos(value, f, reversed_scale=False):
    # A signed range turns its scale to 0 ... -full scale while the value is
    # negative enough; the left end then holds 0 and the right end -f.
    e = (value / (-f) if reversed_scale else value / f) * 30  # 30 divisions of 7 units, 5 over-range
    if e < -5: return 10001
    if e > 35: return 10002
    return int(e * 7 + 55)


def needle_point(cell, v, r):
    v = max(-0.5, min(1.5, v))
    a = max(40.0, min(140.0, math.degrees(3 * math.pi / 4 - v * math.pi / 2)))
    a = math.radians(a)
    px, py = cell.w / 318, cell.h / 190
    return (cell.gx(159) + int(math.cos(a) * r * px + 0.5), cell.gy(220) - int(math.sin(a) * r * py + 0.5))


NEEDLE_RADII = (60, 100)


def dark(p): return sum(p) < 200
def green(p): return p[1] >= 100 and p[0] < 60 and p[2] < 60


def near(px, x, y, test, radius=2):
    return any(test(px(x + dx, y + dy)) for dx in range(-radius, radius + 1) for dy in range(-radius, radius + 1))


def runs(flags):
    """(first, last) of each run of True in a list."""
    out, start = [], None
    for i, f in enumerate(flags + [False]):
        if f and start is None:
            start = i
        elif not f and start is not None:
            out.append((start, i - 1))
            start = None
    return out


# Seven-segment patterns: a top, b top right, c bottom right, d bottom,
# e bottom left, f top left, g middle.
SEVEN = {"abcdef": "0", "bc": "1", "abdeg": "2", "abcdg": "3", "bcfg": "4", "acdfg": "5", "acdefg": "6",
         "abc": "7", "abcdefg": "8", "abcdfg": "9", "g": "-", "def": "L", "adefg": "E"}


def read_digits(px, cell):
    """Reads the seven-segment digits of the digits' area of a style 0
    window: (text, widths of the upright strokes). The glyphs are told apart
    by the blank columns between them; a glyph lower than half the digits'
    height is the decimal point (at the bottom) or the minus sign."""
    x0, x1, y0, y1 = cell.gx(18), cell.gx(255), cell.gy(62), cell.gy(123) + 1
    ink = [[green(px(x, y)) for x in range(x0, x1)] for y in range(y0, y1)]
    glyphs = []
    for first, last in runs([any(row[x] for row in ink) for x in range(x1 - x0)]):
        rows = [y for y, row in enumerate(ink) if any(row[first:last + 1])]
        glyphs.append((first, last, rows[0], rows[-1]))
    if not glyphs:
        return "", []
    tallest = max(b - t for _, _, t, b in glyphs)
    digits = [g for g in glyphs if g[3] - g[2] > tallest // 2]
    top, bottom = min(g[2] for g in digits), max(g[3] for g in digits)
    height = bottom - top + 1
    widest = max(g[1] - g[0] for g in digits)
    text, strokes = "", []
    for first, last, t, b in glyphs:
        if b - t <= tallest // 2:
            text += "." if (t + b) // 2 > top + height * 3 // 4 else "-"
            continue
        segs = set()
        centre = (first + last) // 2
        narrow = last - first < widest // 2  # a "1": its two right strokes alone
        # The upright strokes, across the upper and the lower half.
        for y, left, right in ((top + height * 3 // 10, "f", "b"), (top + height * 7 // 10, "e", "c")):
            for a, z in runs(ink[y][first:last + 1]):
                strokes.append(z - a + 1)
                segs.add(right if narrow or first + (a + z) // 2 > centre else left)
        # The bars, down the glyph's middle column.
        for seg, lo, hi in (("a", 0, 12), ("g", 45, 57), ("d", 88, 100)):
            if not narrow and any(ink[y][centre] for y in range(top + height * lo // 100,
                                                                top + height * hi // 100 + 1)):
                segs.add(seg)
        text += SEVEN.get("".join(sorted(segs)), "?")
    return text, strokes


def main():
    style, shot, rects = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    _, _, px = load_picture(shot)
    boxes = sorted([tuple(int(v) for v in line.split()) for line in open(rects) if line.strip()],
                   key=lambda b: (b[1], b[0]))
    cell = Cell(*boxes[0])
    text = sys.argv[4]
    value = float(text.strip())
    f = full_scale(text)
    # A signed range turns its scale to 0 ... -f below -f/6 and keeps it so
    # up to +f/6; an unsigned one shows a negative value below the scale.
    # Every place that fits the value counts.
    places = [pointer_pos(value, f, rev) for rev in ((False, True) if value < f / 6 else (False,))]
    failures = []
    if style in (0, 2):
        dc = cell
        if style == 2:
            w, h = cell.w, cell.h
            dc = Cell(cell.l + w * 2 // 9, cell.t + cell.gh(60) + h * 2 // 9, w * 5 // 9, h * 5 // 9)
        greens = sum(1 for x in range(dc.gx(50), dc.gx(255)) for y in range(dc.gy(70), dc.gy(123)) if green(px(x, y)))
        if greens < 50:
            failures.append(f"no dark-green digit cells ({greens} pixels)")
    if style == 0:
        y = cell.gy(175) + (cell.gh(15) | 1) // 2
        xs = [cell.gx(p) if p < 10000 else cell.gx(20 if p == 10001 else 300) for p in places]
        if not any(near(px, x, y, dark, 1) for x in xs):
            failures.append(f"no pointer marker at x {xs}, y {y} for {value} (positions {places})")
        if not near(px, cell.gx(159), cell.gy(138), dark, 1):
            failures.append("no frame of the bar scale")
        wanted = text.strip().lstrip("+").replace(",", ".")
        for i, box in enumerate(boxes):
            shown, strokes = read_digits(px, Cell(*box))
            if i == 0 and shown != wanted:
                failures.append(f"the digits read '{shown}', not '{wanted}'")
            # A stretched stroke may come out a pixel wider or narrower than
            # another; one cut by the decimal point's column is far narrower.
            if strokes and min(strokes) < max(strokes) - 2:
                failures.append(f"window {i + 1} shows '{shown}' with a cut upright stroke:"
                                f" widths {sorted(strokes)} pixels")
    else:
        def needle_there(p):
            v = -1 if p == 10001 else 2 if p == 10002 else (p - 55) / 210
            # The pivot lies 30 grid rows below the window's bottom, so
            # only radii beyond that show the needle at every angle (40 to
            # 140 degrees): 60 and 100 lie inside the window.
            return all(near(px, *needle_point(cell, v, r), dark, 2) for r in NEEDLE_RADII)
        if not any(needle_there(p) for p in places):
            v = -1 if places[0] == 10001 else 2 if places[0] == 10002 else (places[0] - 55) / 210
            failures.append(f"needle for {value} misses {[needle_point(cell, v, r) for r in NEEDLE_RADII]}"
                            f" (positions {places})")
    for f_ in failures:
        print("FAIL:", f_)
    if not failures:
        print(f"ok: style {style} pixels for {text} (positions {places})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
