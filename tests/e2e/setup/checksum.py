#!/usr/bin/env python3
"""Checks or writes a checksummed text, from the rule alone.

usage: checksum.py check FILE           prints the text's lines without the
                                        checksum line; exit 1 when it is wrong
       checksum.py write FILE LINE...   writes the lines, each ended by CR LF,
                                        then their checksum line

The sum is the one the distribution's own record is written with (the
distribution script's, written from the rule and not from the installer).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "outside",
                                "distribution"))
from make_distribution import text_checksum as checksum  # noqa: E402


def main():
    if sys.argv[1] == "write":
        body = "".join(line + "\r\n" for line in sys.argv[3:]).encode("cp1252")
        with open(sys.argv[2], "wb") as f:
            f.write(body + b"%4X" % checksum(body))
        return 0
    data = open(sys.argv[2], "rb").read()
    cut = max(data.rfind(b"\r"), data.rfind(b"\n"))
    if cut < 0:
        print("no checksum line")
        return 1
    body, line = data[:cut + 1], data[cut + 1:]
    if len(line) != 4 or int(line, 16) != checksum(body):
        print(f"checksum line {line!r}, sum {checksum(body):4X}")
        return 1
    sys.stdout.write(body.decode("cp1252"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
