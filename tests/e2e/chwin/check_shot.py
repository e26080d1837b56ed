#!/usr/bin/env python3
"""Checks a picture of the channel windows by the pixels that the windows'
318 x 190 grid fixes, for the first channel window and a known value.

usage: check_shot.py STYLE SHOT.bmp RECTS VALUE_TEXT

VALUE_TEXT is the display text of CH1 while the picture was taken, with
no reading coming meanwhile (the measurement stopped): the pointer must
stand at the place of that value.

STYLE 0: the digits' area holds dark-green digit cells and the pointer
marker sits under the bar scale at the value's place. STYLES 1 and 2: the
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
