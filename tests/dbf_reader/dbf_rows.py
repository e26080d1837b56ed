#!/usr/bin/env python3
"""Reads dBASE tables with python3-dbf, an independent dBASE reader, and
prints each as JSON: {"TABLE": {"fields": [names], "rows": [[values]]}},
every value as the text the reader gives, blanks at its end removed.

    dbf_rows.py [--codepage NAME] TABLE...     (NAME: cp437 by default)

Exits 77 when python3-dbf is not installed (Debian package python3-dbf),
1 when a table cannot be read (the reader's complaint on standard error).
"""
import json
import sys


def rows_of(dbf, path, codepage):
    table = dbf.Table(path, codepage=codepage)
    table.open(dbf.READ_ONLY)
    try:
        fields = list(table.field_names)
        rows = [[str(record[k]).rstrip() for k in range(len(fields))] for record in table]
    finally:
        table.close()
    return {"fields": fields, "rows": rows}


def main(args):
    try:
        import dbf
    except ImportError:
        print("python3-dbf is not installed (Debian package python3-dbf)", file=sys.stderr)
        return 77
    codepage = "cp437"
    if args[:1] == ["--codepage"]:
        codepage, args = args[1], args[2:]
    out = {}
    for path in args:
        try:
            out[path] = rows_of(dbf, path, codepage)
        except Exception as e:  # the reader's own complaint names the fault
            print(f"{path}: {type(e).__name__}: {e}", file=sys.stderr)
            return 1
    json.dump(out, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
