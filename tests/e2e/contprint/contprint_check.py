#!/usr/bin/env python3
"""Checks a rendered page of the continuous print-out by its pixels.

usage: contprint_check.py strip PAGE.bmp N
       contprint_check.py live PAGE.bmp

The pages are landscape: Ghostscript renders them (at 100 dpi) turned a
quarter to the left, so the paper runs from the bottom of the picture to its
top, and each band's edges are long vertical black lines. In a band the
scale end is on the left and the scale start on the right.

"strip" checks page N of the fixture recording STRIP.MDF printed at 30 mm/min
(0.5 mm/s) in two bands, every scale -3 V to 3 V: band 1 holds channel 1
(2.5 V sin(2 pi t / 240 s)), band 2 channel 2 (a ramp from -2.5 V at 0 s to
2.5 V at 599 s) and #A = channel 1 / 2. On page 1 the paper starts at the
margin line (t = 0); every 30 s a coloured trace pixel must lie at the row
of its time and the column its value gives. Page 2 must hold coloured traces
in both bands.

"live" checks the partial last page of a live print-out: coloured traces
that stop well before the end of the paper, in the colours of channel 1
(blue) and channel 2 (red).

"grid" checks page 1 of STRIP.MDF for the time grid's style: "lines" (option
5155) draws a full line across band 1 every minute of paper, "marks" none but
the margin line.

usage: contprint_check.py grid PAGE.bmp lines|marks

"labels" reads the texts of a PostScript print-out (each a moveto followed by
its glyphs) and checks that the value labels of a -3 V .. 3 V band are in
volts: "2" .. "-2", never thousandths.

usage: contprint_check.py labels PRINT.ps

"texts" prints the texts of a PostScript print-out, one a line.

usage: contprint_check.py texts PRINT.ps
"""
import math
import struct
import sys

DPI = 100
PX_PER_S = 0.5 / 25.4 * DPI  # 30 mm/min


def load(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    stride = (w * 3 + 3) & ~3
    px = []
    for y in range(abs(h)):
        src = h - 1 - y if h > 0 else y
        row = data[offset + src * stride: offset + src * stride + w * 3]
        px.append([(row[x + 2], row[x + 1], row[x]) for x in range(0, w * 3, 3)])
    return px, w, abs(h)


def dark(p):
    return sum(p) < 200


def coloured(p):
    return max(p) - min(p) > 80


def band_edges(px, w, h):
    """The columns of long vertical black lines, merged into (left, right)
    band pairs."""
    def longest(x):
        best = run = 0
        for y in range(h):
            run = run + 1 if dark(px[y][x]) else 0
            best = max(best, run)
        return best
    # A partial last page has short edges; grid marks are shorter still.
    cols = [x for x in range(w) if sum(1 for y in range(h) if dark(px[y][x])) > h // 12 and longest(x) > h // 12]
    groups = []
    for x in cols:
        if groups and x - groups[-1][-1] <= 2:
            groups[-1].append(x)
        else:
            groups.append([x])
    edges = [(g[0], g[-1]) for g in groups]
    if len(edges) > 4:
        # Solid grid lines (option 5155) run as long as the band edges: the
        # bands are what lies either side of the widest gap, the one that
        # holds the texts between them.
        gaps = [edges[i + 1][0] - edges[i][1] for i in range(len(edges) - 1)]
        k = gaps.index(max(gaps))
        edges = [edges[0], edges[k], edges[k + 1], edges[-1]]
    return [(edges[i][1] + 1, edges[i + 1][0] - 1) for i in range(0, len(edges) - 1, 2)]


def value_x(band, v):
    left, right = band
    return right - (v + 3) / 6 * (right - left)


def trace_near(px, y, x, reach=4):
    for yy in range(y - 1, y + 2):
        for xx in range(int(x) - reach, int(x) + reach + 1):
            if 0 <= yy < len(px) and 0 <= xx < len(px[0]) and coloured(px[yy][xx]):
                return True
    return False


def reddish(p):
    return p[0] - max(p[1], p[2]) > 80


def bluish(p):
    return p[2] - max(p[0], p[1]) > 80


def full_rows(px, band):
    """Rows dark across nine tenths of the band: the margin line and, with
    option 5155, the grid's time lines."""
    left, right = band
    return [y for y in range(len(px)) if sum(1 for x in range(left, right) if dark(px[y][x])) > (right - left) * 0.9]


def colour_rows(px, band):
    return [y for y in range(len(px)) if any(coloured(px[y][x]) for x in range(band[0] + 2, band[1] - 1))]


def margin_row(px, band):
    """The paper's start on a page with a margin: the row of the black line
    across the band."""
    left, right = band
    for y in range(len(px) - 1, 0, -1):
        if sum(1 for x in range(left, right) if dark(px[y][x])) > (right - left) * 0.9:
            return y
    return None


GLYPHS = {"zero": "0", "one": "1", "two": "2", "three": "3", "four": "4", "five": "5", "six": "6",
          "seven": "7", "eight": "8", "nine": "9", "hyphen": "-", "minus": "-", "uni00AD": "-",
          "period": ".", "comma": ",", "space": " ", "uni00A0": " ", "colon": ":", "slash": "/"}


def ps_texts(path):
    texts, text = [], None
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        if line.endswith(" moveto"):
            if text:
                texts.append(text)
            text = ""
        elif line.endswith(" glyphshow") and text is not None:
            name = line.split()[0].lstrip("/")
            text += GLYPHS.get(name, name if len(name) == 1 else "?")
    if text:
        texts.append(text)
    return texts


def check_labels(path):
    texts = ps_texts(path)
    errors = [f"no value label {v!r}" for v in ("2", "1", "0", "-1", "-2") if v not in texts]
    errors += [f"value label {t!r} in thousandths" for t in texts if t.lstrip("-") in ("1000", "2000")]
    for e in errors:
        print(f"{path}: {e}")
    return 1 if errors else 0


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "labels":
        return check_labels(path)
    if kind == "texts":
        print("\n".join(ps_texts(path)))
        return 0
    px, w, h = load(path)
    errors = []
    if kind == "live":
        # A few millimetres of paper: the band edges are too short to find;
        # the traces must be there and stop well before the page's end.
        rows = colour_rows(px, (0, w - 1))
        if not rows:
            errors.append("no coloured trace")
        elif rows[-1] - rows[0] > h // 2:
            errors.append(f"the traces run over {rows[-1] - rows[0]} rows of a partial page")
        for name, test in (("channel 1 (blue)", bluish), ("channel 2 (red)", reddish)):
            if not any(test(p) for y in rows for p in px[y]):
                errors.append(f"no trace of {name}")
        for e in errors:
            print(f"{path}: {e}")
        return 1 if errors else 0
    bands = band_edges(px, w, h)
    if len(bands) != 2:
        print(f"{path}: {len(bands)} bands, expected 2 ({bands})")
        return 1
    for b in bands:
        if not colour_rows(px, b):
            errors.append(f"no coloured trace in band {b}")
    if kind == "grid":
        # Page 1 holds 9.3 minutes of paper: a line at every minute but the
        # first, which is the margin line.
        lines = full_rows(px, bands[0])
        groups = [y for i, y in enumerate(lines) if i == 0 or y - lines[i - 1] > 2]
        if sys.argv[3] == "lines" and len(groups) < 9:
            errors.append(f"{len(groups)} lines across band 1, expected a line a minute")
        if sys.argv[3] == "marks" and len(groups) > 1:
            errors.append(f"{len(groups)} lines across band 1 without option 5155")
    if kind == "strip" and sys.argv[3] == "1":
        y0 = margin_row(px, bands[0])
        if y0 is None:
            errors.append("no margin line")
        else:
            for t in range(0, 481, 30):
                y = round(y0 - t * PX_PER_S)
                sine = 2.5 * math.sin(2 * math.pi * t / 240)
                for name, band, v in (("channel 1", bands[0], sine), ("channel 2", bands[1], -2.5 + 5 * t / 599),
                                      ("#A", bands[1], sine / 2)):
                    if not trace_near(px, y, value_x(band, v)):
                        errors.append(f"{name} at {t} s: no trace at row {y}, column {value_x(band, v):.0f}")
    for e in errors[:10]:
        print(f"{path}: {e}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
