"""The channel windows' monochrome bitmaps: "dig", "acdc", "mode", "events",
"frame" and "pointer".

Each is a 1-bit bitmap whose palette entry 0 is black (the ink) and entry 1
white (the paper): the program blits them with its text colour for ink and
white for paper, so the same strip prints dark green on colour displays and
black otherwise. Sizes and cell grids are the ones the channel windows cut
them by.
"""
import struct

# A 5 x 7 pixel font for the letters and symbols of the cells.
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "d": ["00001", "00001", "01101", "10011", "10001", "10011", "01101"],
    "z": ["00000", "00000", "11111", "00010", "00100", "01000", "11111"],
    "k": ["10000", "10000", "10010", "10100", "11000", "10100", "10010"],
    "m": ["00000", "00000", "11010", "10101", "10101", "10101", "10101"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "p": ["00000", "00000", "11110", "10001", "11110", "10000", "10000"],
    "u": ["00000", "00000", "10001", "10001", "10001", "10011", "01101"],
    "B": ["00000", "00000", "10001", "10001", "10011", "11101", "10000"],  # micro sign
    "%": ["11000", "11001", "00010", "00100", "01000", "10011", "00011"],
    "o": ["01100", "10010", "10010", "01100", "00000", "00000", "00000"],  # degree sign
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "Q": ["01110", "10001", "10001", "10001", "01010", "01010", "11011"],  # ohm sign
    ">": ["10000", "11000", "11100", "11110", "11100", "11000", "10000"],
    "|": ["00001", "00001", "00001", "00001", "00001", "00001", "00001"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "~": ["00000", "00000", "01000", "10101", "00010", "00000", "00000"],
    " ": ["00000"] * 7,
}


class Mono:
    """A 1-bit picture: True is ink."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[False] * w for _ in range(h)]

    def set(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = True

    def rect(self, x0, y0, x1, y1, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or y in (y0, y1) or x in (x0, x1):
                    self.set(x, y)

    def text(self, x, y, s, scale=1):
        for ch in s:
            glyph = FONT.get(ch, FONT[" "])
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                                  y + gy * scale + scale - 1)
            x += 6 * scale

    def centred_text(self, x0, y0, w, h, s, scale=1):
        tw = len(s) * 6 * scale - scale
        self.text(x0 + (w - tw) // 2, y0 + (h - 7 * scale) // 2, s, scale)

    def bmp(self):
        stride = (self.w + 31) // 32 * 4
        rows = b""
        for y in range(self.h - 1, -1, -1):
            bits = bytearray(stride)
            for x in range(self.w):
                if not self.px[y][x]:  # paper is palette entry 1
                    bits[x // 8] |= 0x80 >> (x % 8)
            rows += bytes(bits)
        palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 1, 0, len(rows), 2835, 2835, 2, 2)
        offset = 14 + len(info) + len(palette)
        head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
        return head + info + palette + rows


# Seven segments of a digit cell: a top, b top right, c bottom right, d bottom,
# e bottom left, f top left, g middle.
SEGMENTS = {
    0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc", 7: "abc",
    8: "abcdefg", 9: "abcdfg", 10: "", 11: "", 12: "g", 13: "fed", 14: "afged",
}


def segment_digit(pic, x0, y0, w, h, code, t):
    """A seven-segment glyph whose ink fills the columns x0 .. x0 + w - 1 and
    the rows y0 + t .. y0 + h - t - 1, strokes t thick."""
    l, r = x0, x0 + w - t
    top, mid, bot = y0 + t, y0 + h // 2 - t // 2, y0 + h - 2 * t
    segs = SEGMENTS.get(code, "")
    if "a" in segs: pic.rect(l + t, top, r - 1, top + t - 1)
    if "g" in segs: pic.rect(l + t, mid, r - 1, mid + t - 1)
    if "d" in segs: pic.rect(l + t, bot, r - 1, bot + t - 1)
    if "f" in segs: pic.rect(l, top + t, l + t - 1, mid - 1)
    if "b" in segs: pic.rect(r, top + t, r + t - 1, mid - 1)
    if "e" in segs: pic.rect(l, mid + t, l + t - 1, bot - 1)
    if "c" in segs: pic.rect(r, mid + t, r + t - 1, bot - 1)
    if code == 11:  # plus
        cx = (l + r + t) // 2
        pic.rect(l + t, mid, r - 1, mid + t - 1)
        pic.rect(cx - t // 2, mid - h // 5, cx - t // 2 + t - 1, mid + h // 5)


# The two rows of "dig": top, cell width and height, stroke, and the width of
# the decimal point's column, which stands left of the row's first cell.
# The channel windows copy that column, paper and all, over the last columns
# of the cell of the digit before the point. A glyph therefore keeps them
# free, and one column more, since a stretched copy may start the point a
# pixel early: its ink runs from column 1 to column width - point - 2. The
# point is a square dot of the stroke's size on the digits' baseline,
# centred in the gap between a glyph and the next one.
DIGIT_ROWS = ((0, 40, 50, 5, 8), (50, 18, 22, 2, 4))
LARGE_CODES, SMALL_CODES = 15, 24
SMALL_LETTERS = "pnBmkMGTu"  # codes 15 to 23: p n micro m k M G T u


def dig():
    pic = Mono(608, 72)
    for (top, cw, ch, t, point), codes in zip(DIGIT_ROWS, (LARGE_CODES, SMALL_CODES)):
        first, last = 1, cw - point - 2  # ink columns of a glyph
        for code in range(codes):
            x = point + cw * code + first
            if code < 15:
                segment_digit(pic, x, top, last - first + 1, ch, code, t)
            else:
                pic.centred_text(x, top, last - first + 1, ch, SMALL_LETTERS[code - 15], 2)
        # The glyphs' last and next ink columns, counted from the point's
        # column (it covers cell columns cw - point to cw - 1).
        before, after = last - (cw - point), point + first
        x = (before + after - t + 1) // 2
        bottom = top + ch - t - 1
        pic.rect(x, bottom - t + 1, x + t - 1, bottom)
    return pic


def strip(width, height, cells, cell_width):
    pic = Mono(width, height)
    for i, label in enumerate(cells):
        if label:
            pic.centred_text(i * cell_width, 0, cell_width, height, label)
    return pic


def mode():
    # Cell 0 none; then the units the measuring functions show by symbol.
    labels = ["", "mV", "V", "oC", "BA", "Hz", "kHz", "%", "V>|", "Q", "kQ", "MQ", "nF", "BF", "mA",
              "A", "dB", "oF", "m", "km", "kA"]
    pic = Mono(840, 30)
    for i, label in enumerate(labels):
        if label:
            pic.centred_text(i * 40, 0, 40, 30, label, 2 if len(label) <= 2 else 1)
    return pic


def frame():
    pic = Mono(307, 72)
    pic.rect(0, 0, 306, 71, fill=False)
    pic.rect(2, 2, 304, 69, fill=False)
    return pic


def pointer():
    # Each part is cut out around its tip at the marker's size on screen, so
    # the three shapes stay apart from each other.
    pic = Mono(121, 121)
    for y in range(46):  # upward marker, apex at the top centre
        half = y // 3
        pic.rect(60 - half, y, 60 + half, y)
    for x in range(46):  # left arrow, tip at the left middle
        half = x * 3 // 4
        pic.rect(x, 60 - half, x, 60 + half)
        pic.rect(120 - x, 60 - half, 120 - x, 60 + half)  # right arrow
    return pic


def write_all(folder, write):
    write(folder, "dig.bmp", dig().bmp())
    # The coupling reads as the program writes it elsewhere: the hint over the
    # window, the X-Y side panel and the print-outs say "ACDC".
    write(folder, "acdc.bmp", strip(160, 10, ["", "AC", "DC", "ACDC"], 40).bmp())
    write(folder, "mode.bmp", mode().bmp())
    write(folder, "events.bmp", strip(140, 10, ["", "E", "HV", "LO", "I"], 28).bmp())
    write(folder, "frame.bmp", frame().bmp())
    write(folder, "pointer.bmp", pointer().bmp())
