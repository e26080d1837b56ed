#!/usr/bin/env python3
"""Checks the shipped language files against the text-id headers.

usage: check_language_files.py TEXT_ID_FOLDER FILE.DLS...

Every constant of common/text_ids/*.h must resolve in every language file,
and a format text must take the same printf arguments in every language.
"""
import glob
import os
import re
import struct
import sys

CONST = re.compile(r"constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;")
CONVERSION = re.compile(r"%[-+ #0]*(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|L|z|j|t)?([diouxXeEfgGcspn%])")


def read_dls(path):
    data = open(path, "rb").read()
    if data[:8] != b"MKSTRING":
        raise SystemExit(f"{path}: not a language file")
    (count,) = struct.unpack_from("<I", data, 16)
    base = 20 + 8 * count
    texts = {}
    for k in range(count):
        ident, offset = struct.unpack_from("<iI", data, 20 + 8 * k)
        end = data.index(b"\0", base + offset)
        texts.setdefault(ident, data[base + offset:end].decode("cp1252"))
    return texts


def arguments(text):
    out = []
    for m in CONVERSION.finditer(text):
        width, precision, length, conv = m.groups()
        if conv == "%":
            continue
        if width == "*":
            out.append("*")
        if precision == "*":
            out.append("*")
        kind = {"i": "d", "u": "d", "o": "d", "x": "d", "X": "d", "E": "e", "f": "e", "g": "e", "G": "e"}.get(conv, conv)
        out.append((length or "") + kind)
    return out


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    ids = {}
    for header in sorted(glob.glob(os.path.join(sys.argv[1], "*.h"))):
        for name, value in CONST.findall(open(header, encoding="utf-8").read()):
            ids.setdefault(int(value), f"{os.path.basename(header)}:{name}")
    files = {os.path.basename(p): read_dls(p) for p in sys.argv[2:]}
    problems = []
    # Ids named "...Base" are the first of a numbered range and need not exist.
    for ident, where in sorted(ids.items()):
        if where.endswith("Base") or where.endswith("First"):
            continue
        for name, texts in files.items():
            if ident not in texts:
                problems.append(f"{where} ({ident}) missing in {name}")
    names = list(files)
    first = files[names[0]]
    for ident, text in first.items():
        for other in names[1:]:
            if ident in files[other] and arguments(text) != arguments(files[other][ident]):
                problems.append(f"{ident}: arguments {arguments(text)} in {names[0]} but "
                                f"{arguments(files[other][ident])} in {other}")
    for p in problems:
        print(p)
    print(f"{len(ids)} ids checked in {len(files)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
