#!/usr/bin/env python3
"""Checks pictures of the bar display of the family K fixture by their pixels.

usage: check_bars.py heights SHOT.bmp     pane 0's bars: the orders' heights
                                          in proportion to their values under
                                          the automatic scale, order 7 without
                                          a bar, the clipped fundamental hollow
       check_bars.py overlimit SHOT.bmp   pane 1: a red mark under order 5
                                          (above its limit), none under order 3
       check_bars.py marker SHOT.bmp N    the order marker under order N
       check_bars.py mono SHOT.bmp        no red anywhere, grey bar fill
       check_bars.py phase SHOT.bmp G     the phases fixture in phase G: order 2 + G
                                          the tallest harmonic of pane 0; in the
                                          last phase (3) pane 0 empty and pane 1
                                          without its fundamental, order 2 tallest
       check_bars.py count SHOT.bmp N [min]
                                          pane 0 holds N bars (with "min": at least N)
       check_bars.py empty SHOT.bmp       no bar in either pane, but the crosses of
                                          orders without a value
       check_bars.py bars SHOT.bmp        prints the bars found (for a look)
       check_bars.py batch LIST           the checks of LIST, one a line with its
                                          arguments split by tabs, in one start;
                                          the exit status counts the failed ones
Exit status 0 when the check holds.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402

WHITE, BLACK, RED = (255, 255, 255), (0, 0, 0), (255, 0, 0)


def load(path):
    """(width, height, px): px[y][x] is the (red, green, blue) of a pixel."""
    w, h, pixel = load_picture(path)
    return w, h, [[pixel(x, y) for x in range(w)] for y in range(h)]


def base_lines(w, h, px):
    """The panes' base lines: the rows with the longest black runs, top first."""
    runs = []
    for y in range(h):
        best = cur = 0
        for x in range(w):
            cur = cur + 1 if px[y][x] == BLACK else 0
            best = max(best, cur)
        runs.append((best, y))
    longest = max(r for r, _ in runs)
    # Pane separators span the whole width; base lines start at the bars.
    rows = [y for r, y in runs if r > w // 2 and r < w - 2]
    merged = []
    for y in rows:
        if not merged or y - merged[-1] > 3:
            merged.append(y)
    return merged


def bars(w, px, y0):
    """(left, right, height) of each filled bar resting on base line y0."""
    found = []
    x = 0
    while x < w:
        p = px[y0 - 2][x]
        if p not in (WHITE, BLACK):
            left = x
            while x < w and px[y0 - 2][x] not in (WHITE,):
                x += 1
            right = x - 1
            # Up the bar's left outline (its fill may be hollow above full scale).
            top = y0
            while top > 0 and px[top - 1][left - 1] != WHITE:
                top -= 1
            found.append((left, right, y0 - top))
        x += 1
    return found


GREY = (128, 128, 128)


def filled_bars(w, px, y0):
    """(left, right, height) of each bar resting on base line y0, found by its
    fill (neither white, black nor the grey of the limit lines) in the three
    rows above the base line, so that a limit line crossing there neither
    joins two bars nor makes one. Bars too low for a fill row are not found."""
    fill = [any(px[y0 - d][x] not in (WHITE, BLACK, GREY) for d in (1, 2, 3)) for x in range(w)]
    found = []
    x = 0
    while x < w:
        if fill[x]:
            left = x
            while x < w and fill[x]:
                x += 1
            mid = (left + x - 1) // 2
            top = y0
            while top > 0 and px[top - 1][mid] != WHITE:
                top -= 1
            found.append((left, x - 1, y0 - top))
        x += 1
    return found


def main():
    what, path = sys.argv[1], sys.argv[2]
    w, h, px = load(path)
    lines = base_lines(w, h, px)
    if len(lines) < 2:
        print("base lines not found: %s" % lines)
        return 1
    y0, y1 = lines[0], lines[1]
    if what == "bars":
        print(lines, bars(w, px, y0), bars(w, px, y1))
        return 0
    if what == "heights":
        b = bars(w, px, y0)
        if len(b) != 40:
            print("pane 0: %d bars, expected 40 (order 7 has none): %s" % (len(b), b))
            return 1
        order = [n for n in range(41) if n != 7]
        height = {n: b[i][2] for i, n in enumerate(order)}
        full = height[2]  # 0.5 A: the largest order but the fundamental
        bad = []
        for n in order:
            if n == 1:
                continue
            # The fixture's values in record 0, kept with two decimals.
            value = math.floor((0.5 if n == 0 else 1.0 / n) * 100 + 0.5) / 100
            want = value / 0.5 * full
            if abs(height[n] - want) > 1.5:
                bad.append((n, height[n], round(want, 1)))
        if height[0] != full:
            bad.append((0, height[0], full))
        if bad:
            print("heights off (order, got, want): %s" % bad)
            return 1
        left, right, hh = b[1]
        if hh <= full:
            print("the fundamental is not clipped above full scale: %d <= %d" % (hh, full))
            return 1
        mid = (left + right) // 2
        if px[y0 - hh + 2][mid] != WHITE:
            print("the clipped fundamental is not hollow above full scale")
            return 1
        print("ok: %d bars, full scale %d px, fundamental clipped at %d px" % (len(b), full, hh))
        return 0
    if what == "overlimit":
        b = bars(w, px, y1)
        def red_below(n):
            left, right, _ = b[n]
            return any(px[y][x] == RED for y in range(y1 + 1, y1 + 12) for x in range(left, right + 1))
        if len(b) < 6:
            print("pane 1: only %d bars" % len(b))
            return 1
        if not red_below(5) or red_below(3):
            print("red marks: order 5 %s, order 3 %s" % (red_below(5), red_below(3)))
            return 1
        print("ok: order 5 marked over its limit, order 3 not")
        return 0
    if what == "marker":
        n = int(sys.argv[3])
        b = bars(w, px, y0)
        order = [k for k in range(41) if k != 7]
        # The triangle lies between the order ticks and the readout line.
        got = [k for k, (l, r, _) in enumerate(b)
               if any(all(px[y][(l + r) // 2 + d] == BLACK for d in (-2, 0, 2)) for y in range(y0 + 4, y0 + 18))]
        if got != [order.index(n)]:
            print("marker under bars %s, expected under order %d" % ([order[k] for k in got], n))
            return 1
        print("ok: the marker stands under order %d" % n)
        return 0
    if what == "scaled":
        # Pane 0 at 50 % of its fundamental (10 A): order 2 (0.5 A) stands at
        # a tenth of the full-scale height of the automatic picture.
        full = bars(w, px, y0)[0][2]
        _, _, ref = load(sys.argv[3])
        full = bars(w, ref, base_lines(w, h, ref)[0])[2][2]
        b = bars(w, px, y0)
        got = b[2][2]
        if abs(got - full / 10.0) > 1.5:
            print("order 2 at 50 %%: %d px, want %.1f" % (got, full / 10.0))
            return 1
        print("ok: order 2 at a tenth of full scale under 50 %")
        return 0
    if what == "phase":
        g = int(sys.argv[3])
        b0, b1 = filled_bars(w, px, y0), filled_bars(w, px, y1)
        if g == 3:
            # Pane 1: order 0, then order 2 (no bar for the fixed fundamental).
            if b0 or len(b1) < 4:
                print("last phase: pane 0 %d bars (want none), pane 1 %d" % (len(b0), len(b1)))
                return 1
            step = b1[2][0] - b1[1][0]
            tallest = max(range(len(b1)), key=lambda i: b1[i][2])
            if tallest != 1 or abs((b1[1][0] - b1[0][0]) - 2 * step) > 2:
                print("last phase: pane 1 bars %s" % b1[:4])
                return 1
            print("ok: last phase, pane 0 empty, pane 1 without its fundamental")
            return 0
        if len(b0) < 6:
            print("phase %d: pane 0 %d bars" % (g, len(b0)))
            return 1
        tallest = max((n for n in range(6) if n != 1), key=lambda n: b0[n][2])
        if tallest != 2 + g:
            print("phase %d: tallest harmonic is order %d, want %d: %s" % (g, tallest, 2 + g, b0[:6]))
            return 1
        print("ok: phase %d, order %d the tallest" % (g, tallest))
        return 0
    if what == "count":
        n = len(filled_bars(w, px, y0))
        want = int(sys.argv[3])
        if n != want if len(sys.argv) < 5 else n < want:
            print("pane 0: %d bars, want %s%d" % (n, "" if len(sys.argv) < 5 else "at least ", want))
            return 1
        print("ok: %d bars" % n)
        return 0
    if what == "empty":
        b0, b1 = filled_bars(w, px, y0), filled_bars(w, px, y1)
        # Each cross runs through the row three pixels above the base line.
        crosses = [sum(1 for x in range(w // 8, w) if px[y - 3][x] == BLACK) for y in (y0, y1)]
        if b0 or b1 or min(crosses) < 41:
            print("bars %d and %d (want none), cross pixels %s (want 41 or more each)" % (len(b0), len(b1), crosses))
            return 1
        print("ok: no bars, crosses in both panes")
        return 0
    if what == "mono":
        reds = sum(1 for row in px for p in row if p[0] > 200 and p[1] < 80 and p[2] < 80)
        greys = sum(1 for row in px for p in row if p == (128, 128, 128))
        if reds or not greys:
            print("monochrome picture: %d red pixels, %d grey" % (reds, greys))
            return 1
        print("ok: no red, grey bars")
        return 0
    print(__doc__)
    return 2


def batch(path):
    failed = 0
    for line in open(path, encoding="utf-8"):
        args = line.rstrip("\n").split("\t")
        if not args[0]:
            continue
        sys.argv = [sys.argv[0]] + args
        if main() != 0:
            print("FAIL: check_bars %s" % " ".join(args))
            failed += 1
    return min(failed, 100)


sys.exit(batch(sys.argv[2]) if len(sys.argv) == 3 and sys.argv[1] == "batch" else main())
