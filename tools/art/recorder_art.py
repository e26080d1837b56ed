"""The Y-t recorder's coupling symbols: one 40 x 10 monochrome bitmap of four
10 x 10 cells (no coupling, AC, DC, AC+DC), black on white."""
import math
import struct


def _cells():
    w, h = 40, 10
    px = [[1] * w for _ in range(h)]  # 1 white, 0 black

    def put(x, y):
        if 0 <= x < w and 0 <= y < h:
            px[y][x] = 0

    def wave(x0, mid, amp):
        for i in range(9):
            put(x0 + i, mid - round(amp * math.sin(i / 8 * 2 * math.pi)))

    # Cell 1, AC: a full sine period.
    wave(10, 4, 3)
    # Cell 2, DC: a solid line over a dashed one.
    for i in range(1, 9):
        put(20 + i, 3)
    for i in (1, 2, 4, 5, 7, 8):
        put(20 + i, 6)
    # Cell 3, AC+DC: the line with a small sine below it.
    for i in range(1, 9):
        put(30 + i, 2)
    wave(30, 6, 2)
    return px, w, h


def symb_bitmap():
    px, w, h = _cells()
    stride = ((w + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if px[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    palette = struct.pack("<BBBB", 0, 0, 0, 0) + struct.pack("<BBBB", 255, 255, 255, 0)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, stride * h, 2835, 2835, 2, 0)
    data = b"".join(rows)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def draw(write, out):
    write(out, "symb.bmp", symb_bitmap())
