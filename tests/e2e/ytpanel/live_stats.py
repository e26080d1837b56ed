"""Checks the live statistics of the Y-t readout panel, as read from the
panel's window text a number of times: in every row that shows all three,
the minimum is not above the mean and the mean not above the maximum.

Usage: live_stats.py FILE   (the reads, each ended by a line "--")
Prints one line per row that breaks the order and a summary; exits 1 when a
row breaks it or no row showed three values."""

import re
import sys

PREFIX = {"p": 1e-12, "n": 1e-9, "\xb5": 1e-6, "u": 1e-6, "m": 1e-3, "k": 1e3, "M": 1e6, "G": 1e9, "T": 1e12}
NUMBER = re.compile(r"^\s*(-?\d+(?:[.,]\d*)?)\s*(\S?)\s*$")


def value(cell):
    """The cell's number in base units, None for no number (empty, overload)."""
    m = NUMBER.match(cell)
    if not m or (m.group(2) and m.group(2) not in PREFIX):
        return None
    return float(m.group(1).replace(",", ".")) * PREFIX.get(m.group(2), 1.0)


def main(path):
    with open(path, encoding="latin-1") as f:
        reads = f.read().replace("\r", "").split("--\n")
    checked = broken = 0
    for n, read in enumerate(reads):
        for line in read.splitlines():
            cells = line.split("\t")
            if len(cells) < 4:
                continue
            low, mean, high = (value(c) for c in cells[1:4])
            if None in (low, mean, high):
                continue
            checked += 1
            if not low <= mean <= high:
                broken += 1
                print(f"read {n}, channel {cells[0]}: {' / '.join(c.strip() for c in cells[1:4])}")
    print(f"{checked} rows with three values in {len(reads)} reads, {broken} out of order")
    return 0 if checked and not broken else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
