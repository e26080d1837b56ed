#!/usr/bin/env python3
"""Reads the decimal separators off a picture of the logger's table.

usage: separator_marks.py SHOT.bmp     prints "commas N points M"

A decimal separator is a small mark that stands on the digits' baseline
between two characters: a point ends on the baseline, a comma reaches below
it. The lower dot of a colon (the time column) has its twin above it and is
no separator. The frame lines, which run across the whole table, and the
sides of the cursor's frame are left out before the marks are read.
"""
import os
import sys
from collections import Counter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp_picture import load_picture  # noqa: E402


def dark_pixels(path):
    w, h, px = load_picture(path)
    dark = {(x, y) for y in range(h) for x in range(3, w - 4) if sum(px(x, y)) < 300}
    # Frame lines run to the right end of the table, where no text stands.
    lines = {y for (x, y) in dark if x >= w - 12}
    return {(x, y) for (x, y) in dark if y not in lines}


def components(dark):
    """Groups of touching dark pixels (also corner to corner): (x0, y0, x1, y1)."""
    left = set(dark)
    boxes = []
    while left:
        stack = [left.pop()]
        x0 = x1 = stack[0][0]
        y0 = y1 = stack[0][1]
        while stack:
            x, y = stack.pop()
            x0, x1, y0, y1 = min(x0, x), max(x1, x), min(y0, y), max(y1, y)
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in left:
                        left.remove(n)
                        stack.append(n)
        boxes.append((x0, y0, x1, y1))
    return boxes


def text_lines(boxes):
    """The boxes grouped by the text line they stand on: boxes whose rows
    overlap belong to one line."""
    lines = []
    for b in sorted(boxes, key=lambda b: b[1]):
        for line in lines:
            if b[1] <= line["y1"] and b[3] >= line["y0"]:
                line["boxes"].append(b)
                line["y0"], line["y1"] = min(line["y0"], b[1]), max(line["y1"], b[3])
                break
        else:
            lines.append({"y0": b[1], "y1": b[3], "boxes": [b]})
    return lines


def marks(path):
    commas = points = 0
    for line in text_lines(components(dark_pixels(path))):
        boxes = line["boxes"]
        tall = max(b[3] - b[1] + 1 for b in boxes)
        if tall < 5:
            continue  # no characters on this line, only specks
        # The baseline: where most of the tall characters (digits) end.
        baseline = Counter(b[3] for b in boxes if b[3] - b[1] + 1 >= tall * 0.6).most_common(1)[0][0]
        top = baseline - tall + 1
        for b in boxes:
            x0, y0, x1, y1 = b
            small = x1 - x0 + 1 <= 2 and y1 - y0 + 1 <= tall * 0.4
            if not small or y0 < top + tall // 2:
                continue  # a character or a mark up in the line (a colon's upper dot, a minus)
            twin = any(o is not b and o[0] <= x1 and o[2] >= x0 and o[3] < y0 and o[3] - o[1] + 1 <= tall * 0.4
                       for o in boxes)
            if twin:
                continue  # a colon
            if y1 > baseline:
                commas += 1
            else:
                points += 1
    return commas, points


if __name__ == "__main__":
    print("commas %d points %d" % marks(sys.argv[1]))
