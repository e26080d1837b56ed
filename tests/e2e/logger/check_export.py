#!/usr/bin/env python3
"""Checks the logger's export text and measures its table picture.

usage: check_export.py file PATH RECORDS   the text file of the whole sine recording
       check_export.py clip PATH RECORDS   the clipboard text of rows 2.. of the first page
       check_export.py rowheight SHOT.bmp  prints the table's row height in pixels

The sine fixture has 2000 records at 0.1 s: channel 1 a 1 Hz sine of 2.5 V,
channel 2 a ramp from -2.5 V to 2.5 V, in the volt range (no exponent).
"""
import struct
import sys


def fail(message):
    print("check_export: " + message)
    sys.exit(1)


def lines_of(path):
    data = open(path, "rb").read()
    if not data.endswith(b"\r\n"):
        fail("the text does not end with CR LF")
    if data.replace(b"\r\n", b"").find(b"\n") >= 0 or data.replace(b"\r\n", b"").find(b"\r") >= 0:
        fail("a line break other than CR LF")
    return data[:-2].decode("latin-1").split("\r\n")


def number(cell):
    return float(cell.strip().replace(",", "."))


def check_text(lines, records, first_time):
    if len(lines) != 3 + records:
        fail("%d lines, expected %d" % (len(lines), 3 + records))
    tabs = lines[0].count("\t")
    if tabs < 1:
        fail("no columns")
    for i, line in enumerate(lines):
        if line.count("\t") != tabs:
            fail("line %d has %d tabs, not %d" % (i + 1, line.count("\t"), tabs))
        if line.endswith("\t"):
            fail("line %d ends with a tab" % (i + 1))
    for i in range(3):
        if not lines[i].startswith(" \t"):
            fail("header line %d does not start with a blank time cell" % (i + 1))
    if "V DC" not in lines[1].split("\t"):
        fail("no unit 'V DC' in %r" % lines[1])
    for k, line in enumerate(lines[3:]):
        cells = line.split("\t")
        t = first_time + k * 0.1
        whole = int(round(t * 10))
        want = "00:%02d:%02d" % (whole // 600, (whole // 10) % 60)
        if whole % 10:
            want += ".%d" % (whole % 10)
        if cells[0] != want:
            fail("record line %d has time %r, expected %r" % (k + 1, cells[0], want))
        values = [number(c) for c in cells[1:]]
        ramp = -2.5 + 5.0 * (whole) / 1999.0
        if not any(abs(v - ramp) < 0.0015 for v in values):
            fail("record line %d has no ramp value %.4f: %r" % (k + 1, ramp, line))


def row_height(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    size = bpp // 8
    stride = (w * size + 3) & ~3

    def dark(x, y):
        src = abs(h) - 1 - y if h > 0 else y
        p = offset + src * stride + x * size
        return data[p] + data[p + 1] + data[p + 2] < 300

    # Rows of pixels with text in the time column and nothing at the right
    # end (frame lines run across the whole width).
    text_rows = [y for y in range(abs(h))
                 if any(dark(x, y) for x in range(6, 60)) and not any(dark(x, y) for x in range(w - 12, w - 3))]
    starts = [y for y in text_rows if y - 1 not in text_rows]
    if len(starts) < 3:
        fail("no rows found in the picture")
    return min(b - a for a, b in zip(starts, starts[1:]))


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "rowheight":
        print(row_height(path))
        return
    records = int(sys.argv[3])
    lines = lines_of(path)
    check_text(lines, records, 0.0 if kind == "file" else 0.2)


main()
