#!/usr/bin/env python3
"""Fixtures and checks of the family K set-up runs.

  ksetup_check.py config FILE             the two loggers' registers for the
                                          bus simulator (VT_BUSK_CONFIG)
  ksetup_check.py send WRITES ADDRESS     the register writes of one "Send" to
                  [UR UG UN IS QS]        that logger equal what the loggers
                                          hold (with the edited values given)
  ksetup_check.py dbf FILE SETS           a parameter database of SETS sets
  ksetup_check.py self-test

The loggers hold values within every parameter's limits, so what the set-up
dialog reads in is what it sends back. Logger 5 has program version 165 and
takes 17 parameter rows, logger 7 has 164 and takes 16.
"""
import datetime
import json
import struct
import sys

PARAMETERS = [42, 43, 44, 45, 47, 48, 49, 50, 61, 62, 92, 93, 94, 95, 96, 97, 98]
RELAY = [608, 609, 610]
LCD = list(range(66, 76))
# LTYP .. PHSEL without ACT: the 86 memory-definition rows that are sent.
MEMORY = [517, 519, 520, 522, 523] + list(range(524, 564)) + list(range(568, 608)) + [611]
VERSIONS = {5: 165, 7: 164}
DAY_2026 = 726848 + (datetime.date(2026, 1, 1) - datetime.date(1990, 1, 1)).days


def registers(address):
    r = {
        42: 100, 43: 0, 44: 1, 45: 23000, 47: 10, 48: 100, 49: 0, 50: 1, 61: 100, 62: 100,
        92: 110, 93: 90, 94: 1100, 95: 900, 96: 20, 97: 1, 98: 5000,
        608: 1, 609: 0, 610: 30,
        517: 1, 519: 1, 520: 1, 522: 6, 523: 0, 611: 7,
        83: VERSIONS[address], 51: 0, 52: address, 53: 15,
        # The logger's clock: 1 January 2026, 12:00 (day 726848 is 1 January 1990).
        54: DAY_2026 >> 16, 55: DAY_2026 & 0xFFFF, 56: 43200000 >> 16, 57: 43200000 & 0xFFFF,
        516: 1, 77: 0, 63: 0, 64: 0, 65: 0,
    }
    # Interval slots: U1N in phases 1 and 2, then the end of the list.
    for i in range(40):
        r[524 + i] = 0
        r[568 + i] = 0
    r[524], r[568] = 4, 1
    r[525], r[569] = 4, 2
    for i, register in enumerate(LCD):
        r[register] = 4 + i
    return r


def config(path):
    devices = {str(a): {"registers": {str(k): v for k, v in registers(a).items()}} for a in VERSIONS}
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"devices": devices}, f)


def expected_send(address, edits=None):
    r = registers(address)
    r.update(edits or {})
    params = PARAMETERS if VERSIONS[address] > 164 else PARAMETERS[:-1]
    lines = [(516, 0), (77, 1)]
    lines += [(x, r[x]) for x in RELAY + params + MEMORY + LCD]
    return [f"{address} {reg} {value & 0xFFFF}" for reg, value in lines]


def check_send(path, address, edits):
    with open(path, encoding="ascii") as f:
        got = [line.strip() for line in f if line.strip()]
    got = [line for line in got if line.split()[0] == str(address)]
    want = expected_send(address, edits)
    if got != want:
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                print(f"write {i}: got '{g}', expected '{w}'")
                break
        print(f"{len(got)} writes, expected {len(want)}")
        return 1
    print(f"ok: the {len(want)} writes of logger {address}")
    return 0


def check_dbf(path, sets):
    with open(path, "rb") as f:
        data = f.read()
    count, header, record = struct.unpack_from("<IHH", data, 4)
    fields = (header - 1 - 32) // 32
    problems = []
    if fields != 7 or record != 226:
        problems.append(f"{fields} fields of record length {record}")
    if count != 636 * sets:
        problems.append(f"{count} records, expected {636 * sets}")
    for s in range(sets):
        first = data[header + s * 636 * record:header + (s * 636 + 1) * record]
        remark = first[1 + 75 + 15 + 15 + 15:1 + 75 + 15 + 15 + 15 + 75].decode("latin-1").strip()
        number = first[1 + 195:1 + 210].decode("latin-1").strip()
        if remark != "636" or number != str(s):
            problems.append(f"set {s}: first record REMARK '{remark}', RECORD_NUM '{number}'")
    for p in problems:
        print(p)
    if not problems:
        print(f"ok: {sets} set(s) of 636 records")
    return 1 if problems else 0


def self_test():
    assert len(MEMORY) == 86
    lines = expected_send(5)
    assert len(lines) == 2 + 3 + 17 + 86 + 10, len(lines)
    assert len(expected_send(7)) == 2 + 3 + 16 + 86 + 10
    assert lines[0] == "5 516 0" and lines[1] == "5 77 1"
    print("self-test passed")
    return 0


def main(argv):
    if argv[1] == "config":
        config(argv[2])
        return 0
    if argv[1] == "send":
        edits = {}
        extra = [int(x) for x in argv[4:]]
        for register, value in zip([42, 43, 45, 524, 568], extra):
            edits[register] = value
        return check_send(argv[2], int(argv[3]), edits)
    if argv[1] == "dbf":
        return check_dbf(argv[2], int(argv[3]))
    if argv[1] == "self-test":
        return self_test()
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
