#!/usr/bin/env python3
"""Checks or writes a checksummed text, from the rule alone.

usage: checksum.py check FILE           prints the text's lines without the
                                        checksum line; exit 1 when it is wrong
       checksum.py write FILE LINE...   writes the lines, each ended by CR LF,
                                        then their checksum line

The sum starts at 10314; each byte that is no line break adds its signed value
times its column (counted from 1, restarting after each line break).
"""
import sys


def checksum(data):
    total, column = 10314, 1
    for byte in data:
        if byte in (10, 13):
            column = 1
            continue
        total = (total + (byte - 256 if byte > 127 else byte) * column) & 0xFFFF
        column += 1
    return total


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
