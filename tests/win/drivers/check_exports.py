#!/usr/bin/env python3
"""Reads the export tables of built libraries and checks them against their
export lists: every listed entry point is exported under its plain name, no
exported name carries stdcall decoration ("Name@N", "_Name"), and the library
is built for the expected processor. The main program and the instruments'
host programs bind these entry points by their plain names only.

Usage: check_exports.py --machine i686|x86_64 LIBRARY=LIST[,LIST...] ...
A LIST is an export list as in the .def files ("  Name=Name@N" lines).
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from pe_image import PeImage  # noqa: E402

MACHINES = {"i686": 0x14C, "x86_64": 0x8664}


def listed_names(path):
    names = []
    with open(path, encoding="ascii") as f:
        for line in f:
            word = line.strip()
            if not word or word.startswith(";") or word.upper() in ("EXPORTS",) or word.upper().startswith("LIBRARY"):
                continue
            names.append(word.split("=", 1)[0].split()[0])
    return names


def export_table(path):
    """Returns (machine, [exported names]) of a PE file."""
    image = PeImage(path)
    export_rva, export_size = image.directory(0)
    if export_rva == 0 or export_size == 0:
        return image.machine, []
    directory = image.offset(export_rva)
    count, names_rva = struct.unpack_from("<I4xI", image.data, directory + 24)
    names = [image.text(struct.unpack_from("<I", image.data, image.offset(names_rva) + 4 * i)[0])
             for i in range(count)]
    return image.machine, names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", required=True, choices=sorted(MACHINES))
    parser.add_argument("libraries", nargs="+", metavar="LIBRARY=LIST[,LIST...]")
    args = parser.parse_args()
    faults = 0
    for spec in args.libraries:
        library, lists = spec.split("=", 1)
        expected = [name for path in lists.split(",") if path for name in listed_names(path)]
        try:
            machine, names = export_table(library)
        except (OSError, ValueError, KeyError, struct.error) as error:
            print("FAIL %s: unreadable export table (%s)" % (library, error))
            faults += 1
            continue
        problems = []
        if machine != MACHINES[args.machine]:
            problems.append("built for machine 0x%x, expected 0x%x" % (machine, MACHINES[args.machine]))
        decorated = [n for n in names if "@" in n or n.startswith("_")]
        if decorated:
            problems.append("decorated export names: " + ", ".join(decorated))
        missing = [n for n in expected if n not in names]
        if missing:
            problems.append("not exported under the plain name: " + ", ".join(missing))
        if problems:
            faults += 1
            for p in problems:
                print("FAIL %s: %s" % (library, p))
        else:
            print("ok %s: %d exports, all plain" % (library, len(names)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
