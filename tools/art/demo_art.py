"""Pictures the driver libraries carry for the start panel and the
demonstration show: per family letter the start-panel picture (1000), the
family's instrument (1010) and its animation frames (1011 to 1013), and the
big pointer "BIG" that the guided tours flash.

Called from make_art.py with the output folder; the files are
demo_<letter>_<id>.bmp and demo_big.cur.
"""

FAMILIES = {
    # letter: (body colour, display colour, accent colour); the family's name
    # under the band is the program's text in the user's language, drawn by
    # the start panel itself.
    "A": ("l", "c", "b"),
    "I": ("Y", "G", "r"),
    "K": ("B", "y", "o"),
    "O": ("g", "c", "G"),
    "R": ("D", "y", "r"),
}

# A 5 x 7 pixel font for the titles (capitals and a blank).
GLYPHS = {
    "A": "01110100011000111111100011000110001", "B": "11110100011000111110100011000111110",
    "C": "01110100011000010000100001000101110", "D": "11110100011000110001100011000111110",
    "E": "11111100001000011110100001000011111", "G": "01110100011000010111100011000101111",
    "I": "01110001000010000100001000010001110", "L": "10000100001000010000100001000011111",
    "M": "10001110111010110001100011000110001", "O": "01110100011000110001100011000101110",
    "P": "11110100011000111110100001000010000", "R": "11110100011000111110101001001010001",
    "S": "01111100001000001110000010000111110", "T": "11111001000010000100001000010000100",
    "U": "10001100011000110001100011000101110", "W": "10001100011000110101101011101110001",
    "Y": "10001100010101000100001000010000100", "V": "10001100011000110001100010101000100", "N": "10001110011010110011100011000110001",
    " ": "0" * 35,
}


def title(c, text, x, y, colour, size):
    for ch in text:
        bits = GLYPHS.get(ch, GLYPHS[" "])
        for row in range(7):
            for col in range(5):
                if bits[row * 5 + col] == "1":
                    c.rect(x + col * size, y + row * size, x + col * size + size - 1, y + row * size + size - 1,
                           colour)
        x += 6 * size


def instrument(Canvas, letter, frame):
    """The family's instrument, 185 x 100: a handheld meter with its display,
    keys and probe lead. Frames 1 to 3 light the display step by step."""
    body, display, accent = FAMILIES[letter]
    c = Canvas(185, 100, "w")
    c.rect(20, 6, 92, 94, body)
    c.rect(20, 6, 92, 94, "k", False)
    c.rect(28, 14, 84, 40, "k")
    lit = display if frame != 1 else "g"
    c.rect(30, 16, 82, 38, lit)
    # Seven-segment style digits on the display.
    for d in range(3 if frame != 2 else 2):
        x = 34 + d * 16
        c.rect(x, 19, x + 9, 20, "k"); c.rect(x, 26, x + 9, 27, "k"); c.rect(x, 33, x + 9, 34, "k")
        c.rect(x, 19, x + 1, 34, "k"); c.rect(x + 8, 19, x + 9, 34, "k")
    for row in range(3):
        for col in range(3):
            x, y = 30 + col * 18, 48 + row * 14
            c.rect(x, y, x + 13, y + 9, "s" if (row + col) % 2 else accent)
            c.rect(x, y, x + 13, y + 9, "k", False)
    # The lead to the probe.
    pts = [(92, 80), (115, 88), (140, 70), (160, 40), (172, 20)]
    for a, b in zip(pts, pts[1:]):
        c.line(*a, *b, "k")
        c.line(a[0], a[1] + 1, b[0], b[1] + 1, accent)
    c.rect(168, 8, 176, 22, "R")
    return c


def start_picture(Canvas, letter):
    """The start panel, 640 x 410: the product's name over a band (the
    family's name below it is left free for the panel's text), the
    instrument framed on the right where the panel animates it, a band at
    the foot below the frame."""
    body, display, accent = FAMILIES[letter]
    c = Canvas(640, 410, "w")
    c.rect(0, 0, 639, 90, body)
    c.rect(0, 86, 639, 90, accent)
    title(c, "VELTRANO", 24, 20, "w", 6)
    c.rect(0, 390, 639, 409, body)
    for x in range(0, 640, 40):
        c.line(x, 390, x + 19, 409, accent)
    # The instrument's frame: the panel draws the instrument (185 x 100)
    # centred 198 pixels right of and 123 below its own centre, which is
    # the picture's centre (320, 205): x 426 to 610, y 278 to 377.
    c.rect(418, 270, 618, 385, "s")
    c.rect(418, 270, 618, 385, "k", False)
    # Measured curve across the left part.
    prev = None
    for x in range(20, 380, 4):
        y = 260 + int(40 * ((x // 4) % 20 - 10) ** 2 / 100) - 20
        if prev:
            c.line(prev[0], prev[1], x, y, accent)
        prev = (x, y)
    c.line(20, 330, 380, 330, "k")
    c.line(20, 200, 20, 330, "k")
    return c


def big_pointer(Canvas):
    """A large arrow with a white edge, the hot spot at its tip."""
    c = Canvas(32, 32, "p")
    for y in range(0, 28):
        c.line(0, y, min(y, 20) * 2 // 3, y, "k")
    for y in range(2, 24):
        c.line(1, y, max(1, min(y, 20) * 2 // 3 - 2), y, "y")
    c.line(10, 20, 18, 31, "k")
    c.line(11, 20, 19, 31, "k")
    return c, (0, 0)


def write_demo_art(out, Canvas, bmp8, icon_or_cursor, write):
    for letter in FAMILIES:
        write(out, f"demo_{letter}_1000.bmp", bmp8([start_picture(Canvas, letter)]))
        write(out, f"demo_{letter}_1010.bmp", bmp8([instrument(Canvas, letter, 0)]))
        for frame in (1, 2, 3):
            write(out, f"demo_{letter}_{1010 + frame}.bmp", bmp8([instrument(Canvas, letter, frame)]))
    canvas, hot = big_pointer(Canvas)
    write(out, "demo_big.cur", icon_or_cursor(canvas, "p", 2, hot))
