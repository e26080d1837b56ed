#!/usr/bin/env python3
"""Compiles language sources (one "id<TAB>text" per line) into a .DLS file.

Several sources, one per area of the program, make up one language; an id
may appear in only one of them.

The .DLS layout: "MKSTRING", 8 bytes not interpreted, the entry count n
(1..5000), n entries {id, offset} and the zero-terminated texts; all numbers
are 32-bit little-endian and each offset counts from the first text byte.
In the source, lines starting with '#' and empty lines are skipped, and the
escapes \\t, \\r, \\n and \\\\ stand for tab, carriage return, line feed and a
backslash. Texts are stored in the Windows-1252 code page.
"""
import struct
import sys

MAX_TEXT = 249
MAX_ENTRIES = 5000


def unescape(text, where):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            mapped = {"t": "\t", "r": "\r", "n": "\n", "\\": "\\"}.get(nxt)
            if mapped is None:
                raise SystemExit(f"{where}: unknown escape \\{nxt}")
            out.append(mapped)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_source(path, entries):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            key, sep, text = line.partition("\t")
            # Id -1 is the file's own label (the language's name as the file
            # calls itself); all other ids are positive.
            if not sep or not (key.strip().isdigit() or key.strip() == "-1"):
                raise SystemExit(f"{where}: expected 'id<TAB>text'")
            ident = int(key)
            if ident in entries:
                raise SystemExit(f"{where}: id {ident} given twice in this language")
            data = unescape(text, where).encode("cp1252")
            if len(data) > MAX_TEXT:
                raise SystemExit(f"{where}: text longer than {MAX_TEXT} bytes")
            entries[ident] = data
    return entries


def build(entries):
    table, texts = [], bytearray()
    for ident in sorted(entries):
        table.append(struct.pack("<iI", ident, len(texts)))
        texts += entries[ident] + b"\0"
    header = b"MKSTRING" + b"VELTRANO" + struct.pack("<I", len(entries))
    return header + b"".join(table) + bytes(texts)


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: dlsc.py OUTPUT.DLS SOURCE.txt...")
    entries = {}
    for source in sys.argv[2:]:
        read_source(source, entries)
    if not 1 <= len(entries) <= MAX_ENTRIES:
        raise SystemExit(f"{len(entries)} entries, 1 to {MAX_ENTRIES} allowed")
    data = build(entries)
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
