#!/usr/bin/env python3
"""Checks the shipped language files against the text-id headers.

usage: check_language_files.py [--menu MENU_STATE.CPP] TEXT_ID_FOLDER FILE.DLS...

Every constant of common/text_ids/*.h must resolve in every language file,
and a format text must take the same printf arguments in every language.
With --menu, the About box's pointers to the menus (texts 23014 and 23015)
must name the menu that holds the support page (1111) and the update (1506).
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


# The About box's texts that send the user to a menu, by the command they mean.
MENU_POINTERS = {23014: "kSupportPage", 23015: "kUpdate"}


def top_menus(menu_source):
    """The text id of the main menu's top-level popup holding each command."""
    holder = {}
    stack = []
    in_main = False
    for line in open(menu_source, encoding="utf-8"):
        if "BuildMainTable" in line and "{" in line:
            in_main = True
        elif in_main and line.startswith("}"):
            break
        if not in_main:
            continue
        m = re.search(r"Popup\(t, (\d+)\)", line)
        if m:
            stack.append(int(m.group(1)))
        elif re.search(r"\bEnd\(t\)", line):
            if stack:
                stack.pop()
        else:
            m = re.search(r"Item\(t, \d+, cmd::(\w+)\)", line)
            if m and stack:
                holder[m.group(1)] = stack[0]
    return holder


def check_menu_pointers(menu_source, files):
    problems = []
    holder = top_menus(menu_source)
    for ident, command in MENU_POINTERS.items():
        if command not in holder:
            problems.append(f"{command} not found in the main menu of {menu_source}")
            continue
        for name, texts in files.items():
            menu = texts.get(holder[command], "").replace("&", "")
            if not menu or menu not in texts.get(ident, ""):
                problems.append(f"{ident} in {name} ('{texts.get(ident)}') does not name the menu '{menu}'")
    return problems


def main():
    args = sys.argv[1:]
    menu_source = None
    if args[:1] == ["--menu"]:
        menu_source = args[1]
        args = args[2:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    sys.argv = [sys.argv[0]] + args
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
    if menu_source:
        problems += check_menu_pointers(menu_source, files)
    for p in problems:
        print(p)
    print(f"{len(ids)} ids checked in {len(files)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
