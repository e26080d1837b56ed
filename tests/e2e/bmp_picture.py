"""The pixels of a BMP picture as the UI driver saves its shots (24 or 32
bits a pixel, rows bottom-up or top-down), for the end-to-end checks'
picture scripts."""
import struct


def load_picture(path):
    """(width, height, px): px(x, y) is the (red, green, blue) of the pixel
    at x, y counted from the top left, white outside the picture."""
    d = open(path, "rb").read()
    off = struct.unpack_from("<I", d, 10)[0]
    w, h = struct.unpack_from("<ii", d, 18)
    bpp = struct.unpack_from("<H", d, 28)[0]
    stride = (w * bpp // 8 + 3) // 4 * 4

    def px(x, y):
        if not (0 <= x < w and 0 <= y < abs(h)):
            return (255, 255, 255)
        yy = abs(h) - 1 - y if h > 0 else y
        o = off + yy * stride + x * bpp // 8
        return (d[o + 2], d[o + 1], d[o])
    return w, abs(h), px
