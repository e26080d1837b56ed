#!/usr/bin/env python3
"""Reads the import tables of built programs and libraries and checks that
none of them imports the named libraries. The system loads every imported
library at the start of the program (or at the load of the library), so a
library that only a later command needs is found at that command's first
use (common/win/system_procs.h) and must stay out of the import table.

Usage: check_imports.py --absent NAME[,NAME...] FILE...
NAME is a library's file name, compared without regard to case.
"""

import argparse
import struct
import sys

from pe_image import PeImage


def imported_libraries(path):
    """The library names of a PE file's import table."""
    image = PeImage(path)
    import_rva, import_size = image.directory(1)
    names = []
    if import_rva == 0 or import_size == 0:
        return names
    descriptor = image.offset(import_rva)
    while True:
        lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", image.data, descriptor)
        if not (lookup or name_rva or thunks):
            return names
        names.append(image.text(name_rva))
        descriptor += 20


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--absent", required=True, help="comma-separated library names")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    absent = {name.strip().lower() for name in args.absent.split(",") if name.strip()}
    faults = 0
    for path in args.files:
        try:
            names = imported_libraries(path)
        except (OSError, ValueError, KeyError, struct.error) as error:
            print("FAIL %s: unreadable import table (%s)" % (path, error))
            faults += 1
            continue
        if not names:
            # Every program imports kernel32 at least: an empty table is a misread.
            print("FAIL %s: no imported library found" % path)
            faults += 1
            continue
        found = sorted(n for n in names if n.lower() in absent)
        if found:
            print("FAIL %s: imports %s" % (path, ", ".join(found)))
            faults += 1
        else:
            print("ok %s: imports %s" % (path, ", ".join(names)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
