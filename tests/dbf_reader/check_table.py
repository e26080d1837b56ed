#!/usr/bin/env python3
"""Reads a recording table with python3-dbf, an independent dBASE reader,
and compares its field names and every value with the expected listing."""
import sys

import dbf


def main(table_path, expected_path):
    names = ["Time", "File"]
    for ch in range(1, 11):
        names += ["Ch%d" % ch, "Unit%d" % ch]
    table = dbf.Table(table_path)
    table.open(dbf.READ_ONLY)
    fields = [f.lower() for f in table.field_names]
    if fields != [n.lower() for n in names]:
        print("field names differ:", fields)
        return 1
    with open(expected_path) as f:
        expected = [line.rstrip("\n").split("\t") for line in f]
    if len(table) != len(expected):
        print("records: table %d, expected %d" % (len(table), len(expected)))
        return 1
    bad = 0
    for i, (record, values) in enumerate(zip(table, expected)):
        got = [str(record[k]).strip() for k in range(22)]
        if got != values:
            bad += 1
            if bad < 5:
                print("record %d differs:\n  table    %r\n  expected %r" % (i, got, values))
    table.close()
    if bad:
        print("%d of %d records differ" % (bad, len(expected)))
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
