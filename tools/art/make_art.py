#!/usr/bin/env python3
"""Draws the program's bitmaps, cursors and icon into a folder.

usage: make_art.py OUTPUT_FOLDER

Everything is drawn from simple shapes on a small palette, so the pictures
stay crisp at 16 and 32 pixels. Purple (128, 0, 128) marks the background of
the status-line lamps, which the program replaces by its background colour.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import channel_art  # noqa: E402
import recorder_art  # noqa: E402

PAL = {
    "k": (0, 0, 0), "w": (255, 255, 255), "g": (128, 128, 128), "l": (192, 192, 192),
    "r": (255, 0, 0), "R": (128, 0, 0), "G": (0, 200, 0), "D": (0, 96, 0),
    "b": (0, 0, 255), "B": (0, 0, 128), "y": (255, 255, 0), "Y": (128, 128, 0),
    "c": (0, 200, 200), "p": (128, 0, 128), "o": (255, 160, 0), "s": (230, 230, 230),
}
KEYS = list(PAL)


class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or y in (y0, y1) or x in (x0, x1):
                    self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c, half=None):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx + 0.5) ** 2 + (y - cy + 0.5) ** 2 <= r * r:
                    if half == "L" and x >= cx:
                        continue
                    if half == "R" and x < cx:
                        continue
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx + 0.5) ** 2 + (y - cy + 0.5) ** 2) ** 0.5
                if r - 1 <= d <= r:
                    self.set(x, y, c)


def bmp8(canvases):
    """One 8-bit bitmap of the canvases side by side."""
    w = sum(c.w for c in canvases)
    h = canvases[0].h
    stride = (w + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for c in canvases:
            row += bytes(KEYS.index(k) for k in c.px[y])
        row += b"\0" * (stride - w)
        rows.append(bytes(row))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PAL.values())
    palette += b"\0" * (4 * (256 - len(PAL)))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, stride * h, 2835, 2835, 256, 0)
    data = b"".join(rows)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def mask_of(canvases, transparent):
    out = []
    for c in canvases:
        m = Canvas(c.w, c.h, "k")
        for y in range(c.h):
            for x in range(c.w):
                if c.px[y][x] == transparent:
                    m.set(x, y, "w")
        out.append(m)
    return out


def blacken(canvases, transparent):
    for c in canvases:
        for y in range(c.h):
            for x in range(c.w):
                if c.px[y][x] == transparent:
                    c.px[y][x] = "k"


def icon_or_cursor(canvas, transparent, kind, hotspot=(0, 0)):
    """A 32 x 32 .ico (kind 1) or .cur (kind 2) with an 8-bit image."""
    w, h = canvas.w, canvas.h
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        xor += bytes(KEYS.index("k" if canvas.px[y][x] == transparent else canvas.px[y][x]) for x in range(w))
    andmask = bytearray()
    for y in range(h - 1, -1, -1):
        bits = 0
        row = bytearray()
        for x in range(w):
            bits = (bits << 1) | (1 if canvas.px[y][x] == transparent else 0)
            if x % 8 == 7:
                row.append(bits)
                bits = 0
        row += b"\0" * ((4 - len(row) % 4) % 4)
        andmask += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PAL.values())
    palette += b"\0" * (4 * (256 - len(PAL)))
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 8, 0, len(xor) + len(andmask), 0, 0, 256, 0)
    image = info + palette + bytes(xor) + bytes(andmask)
    a, b = (1, 8) if kind == 1 else hotspot
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, a, b, len(image), 22)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def lamp(kind):
    c = Canvas(32, 32, "p")
    if kind == "closed":
        c.disc(16, 16, 11, "g")
        c.ring(16, 16, 12, "k")
    elif kind in ("idle", "tx", "rx", "both"):
        c.disc(16, 16, 11, "D")
        if kind in ("tx", "both"):
            c.disc(16, 16, 11, "o", "L")
        if kind in ("rx", "both"):
            c.disc(16, 16, 11, "G", "R")
        c.line(16, 5, 16, 27, "k")
        c.ring(16, 16, 12, "k")
    elif kind.startswith("flag"):
        level = int(kind[4])
        c.line(16, 4, 4, 27, "k")
        c.line(16, 4, 28, 27, "k")
        c.line(4, 27, 28, 27, "k")
        for y in range(6, 27):
            half = (y - 4) * 12 // 23
            c.line(16 - half + 1, y, 16 + half - 1, y, "y" if level != 2 else "o")
        c.rect(15, 10, 16, 20, "k")
        c.rect(15, 23, 16, 24, "k")
    elif kind == "modem":
        c.rect(4, 12, 27, 24, "l")
        c.rect(4, 12, 27, 24, "k", False)
        c.rect(8, 6, 23, 11, "k")
        c.rect(9, 16, 11, 18, "G")
    elif kind.startswith("net"):
        colour = {"net0": "B", "net1": "b", "net2": "c", "net3": "R"}[kind]
        c.disc(16, 16, 12, colour)
        c.ring(16, 16, 12, "k")
        c.line(4, 16, 28, 16, "w")
        c.line(16, 4, 16, 28, "w")
        c.ring(16, 16, 7, "w")
        if kind == "net3":
            c.line(7, 7, 25, 25, "y")
            c.line(25, 7, 7, 25, "y")
    return c


def tool(i):
    c = Canvas(16, 16, "l")
    if i == 0:  # open
        c.rect(1, 5, 13, 13, "Y")
        c.rect(1, 4, 6, 5, "Y")
        c.rect(3, 7, 15, 13, "y")
    elif i in (1, 17, 24):  # save, save settings, load settings
        c.rect(2, 2, 13, 13, "B")
        c.rect(4, 2, 11, 6, "w")
        c.rect(5, 9, 10, 13, "g")
        if i == 24:
            c.line(12, 8, 15, 11, "r")
            c.line(15, 11, 12, 14, "r")
    elif i == 2:  # start
        for y in range(3, 13):
            c.line(4, y, 4 + (5 - abs(y - 8)) * 2, y, "D")
    elif i == 3:  # read memory
        c.rect(3, 3, 12, 12, "k")
        for k in range(4, 12, 2):
            c.set(1, k, "k"); c.set(2, k, "k"); c.set(13, k, "k"); c.set(14, k, "k")
        c.rect(5, 5, 10, 10, "g")
    elif i == 4:  # close
        c.line(3, 3, 12, 12, "R"); c.line(4, 3, 12, 11, "R")
        c.line(12, 3, 3, 12, "R"); c.line(11, 3, 3, 11, "R")
    elif i in (5, 6):  # zoom
        c.ring(6, 6, 5, "k")
        c.line(9, 9, 14, 14, "k"); c.line(10, 9, 14, 13, "k")
        if i == 5:
            c.rect(4, 6, 8, 6, "k")
        else:
            c.rect(4, 6, 8, 6, "k"); c.rect(6, 4, 6, 8, "k")
    elif i in (7, 8):  # print
        c.rect(2, 7, 13, 12, "g")
        c.rect(4, 2, 11, 7, "w")
        c.rect(4, 11, 11, 15, "w")
        if i == 8:
            for y in (12, 14):
                c.line(5, y, 10, y, "k")
    elif i == 9:  # channel windows
        c.rect(1, 2, 14, 13, "k", False)
        c.rect(3, 5, 12, 10, "c")
        c.rect(4, 7, 5, 8, "k"); c.rect(7, 7, 8, 8, "k"); c.rect(10, 7, 11, 8, "k")
    elif i == 10:  # Y-t recorder
        c.rect(1, 1, 14, 14, "w")
        c.rect(1, 1, 14, 14, "k", False)
        pts = [(2, 10), (4, 6), (6, 9), (8, 4), (10, 11), (13, 5)]
        for a, b in zip(pts, pts[1:]):
            c.line(*a, *b, "R")
    elif i == 11:  # X-Y recorder
        c.line(2, 1, 2, 13, "k"); c.line(2, 13, 14, 13, "k")
        for k in range(10):
            c.set(4 + k, 11 - (k * k) // 10, "b")
    elif i == 12:  # logger
        c.rect(1, 1, 14, 14, "w")
        c.rect(1, 1, 14, 14, "k", False)
        for y in (4, 7, 10):
            c.line(1, y, 14, y, "g")
        c.line(6, 1, 6, 14, "g")
    elif i == 13:  # channels
        for k, col in enumerate("rGb"):
            c.rect(2, 2 + k * 4, 13, 4 + k * 4, col)
    elif i == 15:  # labels
        c.rect(3, 4, 12, 11, "y")
        c.rect(3, 4, 12, 11, "k", False)
        c.set(5, 7, "k"); c.set(5, 8, "k")
    elif i == 16:  # stop recording
        c.rect(4, 4, 11, 11, "R")
    elif i in (18, 20, 21):  # interval, clock time, durations
        c.disc(8, 8, 7, "w")
        c.ring(8, 8, 7, "k")
        c.line(8, 8, 8, 3, "k")
        c.line(8, 8, 11 if i != 21 else 5, 10, "k")
    elif i == 19:  # recording size
        c.rect(2, 3, 13, 12, "w")
        c.rect(2, 3, 13, 12, "k", False)
        c.line(4, 8, 11, 8, "k"); c.line(4, 8, 6, 6, "k"); c.line(4, 8, 6, 10, "k")
        c.line(11, 8, 9, 6, "k"); c.line(11, 8, 9, 10, "k")
    elif i == 22:  # instrument set-up
        c.rect(3, 1, 12, 14, "Y")
        c.rect(5, 3, 10, 6, "c")
        c.disc(8, 11, 2, "k")
    elif i == 23:  # display set-up
        c.rect(1, 2, 14, 11, "k")
        c.rect(2, 3, 13, 10, "c")
        c.rect(6, 12, 9, 14, "g")
    elif i == 25:  # calculated channels
        c.line(3, 3, 12, 3, "k"); c.line(3, 3, 8, 8, "k"); c.line(8, 8, 3, 13, "k"); c.line(3, 13, 12, 13, "k")
    elif i == 26:  # bar display
        for k, hgt in enumerate((9, 4, 7, 2, 5)):
            c.rect(2 + k * 2 + k, 14 - hgt, 3 + k * 2 + k, 14, "b")
    elif i == 14:
        c.rect(5, 5, 10, 10, "g")
    return c


def about_picture(n):
    c = Canvas(64, 26, "w")  # white marks the transparent part
    if n == 1:
        c.rect(0, 0, 63, 25, "B")
        pts = [(2, 18), (10, 8), (18, 18), (26, 8), (34, 18), (42, 8), (50, 18), (61, 8)]
        for a, b in zip(pts, pts[1:]):
            c.line(*a, *b, "y")
            c.line(a[0], a[1] + 1, b[0], b[1] + 1, "y")
    else:
        c.rect(18, 0, 45, 25, "Y")
        c.rect(21, 3, 42, 10, "c")
        for x in (24, 29, 34, 39):
            c.rect(x, 5, x + 2, 8, "k")
        c.disc(32, 18, 5, "k")
        c.disc(32, 18, 3, "g")
    return c


def cursor(n):
    c = Canvas(32, 32, "p")
    if n in (5, 6):  # selection cross
        c.line(15, 2, 15, 28, "k"); c.line(2, 15, 28, 15, "k")
        c.line(16, 2, 16, 28, "w"); c.line(2, 16, 28, 16, "w")
        return c, (15, 15)
    if n == 7:  # dragging box corner
        c.rect(4, 4, 20, 20, "k", False)
        c.rect(5, 5, 19, 19, "w", False)
        return c, (4, 4)
    # arrows
    for y in range(0, 16):
        c.line(0, y, y // 2, y, "k")
    for y in range(2, 13):
        c.line(1, y, max(1, y // 2 - 1), y, "w")
    c.line(6, 14, 10, 22, "k")
    return c, (0, 0)


def storing_indicator(storing):
    """The family R set-up's 16 x 16 storing indicator: a red lamp while the
    meter stores, a grey one while it does not."""
    c = Canvas(16, 16, "p")
    c.disc(8, 8, 6, "r" if storing else "l")
    c.ring(8, 8, 7, "k")
    if storing:
        c.disc(6, 6, 2, "w")
    return c


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    kinds = {100: "closed", 101: "flag1", 102: "flag2", 103: "flag3", 105: "modem", 106: "idle", 107: "tx",
             108: "rx", 109: "both", 110: "net0", 111: "net1", 112: "net2", 113: "net3"}
    for number, kind in kinds.items():
        write(out, f"lamp{number}.bmp", bmp8([lamp(kind)]))
    tools = [tool(i) for i in range(27)]
    write(out, "tools200.bmp", bmp8(tools[:20]))
    masks = mask_of(tools, "l")
    write(out, "tools202.bmp", bmp8(masks))
    blacken(tools, "l")
    write(out, "tools201.bmp", bmp8(tools))
    for n in (1, 2):
        pic = about_picture(n)
        write(out, f"about{n + 2}.bmp", bmp8(mask_of([pic], "w")))
        blacken([pic], "w")
        write(out, f"about{n}.bmp", bmp8([pic]))
    for n in range(1, 9):
        canvas, hot = cursor(n)
        write(out, f"cursor{n}.cur", icon_or_cursor(canvas, "p", 2, hot))
    icon = Canvas(32, 32, "p")
    icon.rect(6, 1, 25, 30, "Y")
    icon.rect(6, 1, 25, 30, "k", False)
    icon.rect(9, 4, 22, 11, "c")
    icon.rect(10, 6, 11, 9, "k"); icon.rect(14, 6, 15, 9, "k"); icon.rect(18, 6, 19, 9, "k")
    icon.disc(16, 20, 5, "k")
    icon.disc(16, 20, 3, "g")
    icon.line(16, 20, 19, 17, "w")
    write(out, "veltrano.ico", icon_or_cursor(icon, "p", 1))
    for name, storing in (("vxl_recon", True), ("vxl_recoff", False)):
        write(out, f"{name}.cur", icon_or_cursor(storing_indicator(storing), "p", 2, (8, 8)))
    channel_art.write_all(out, write)
    # The driver libraries' pictures (start panel, demonstration show).
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import demo_art
    demo_art.write_demo_art(out, Canvas, bmp8, icon_or_cursor, write)
    recorder_art.draw(write, out)


if __name__ == "__main__":
    main()
