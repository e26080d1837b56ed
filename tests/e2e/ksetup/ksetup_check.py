#!/usr/bin/env python3
"""Fixtures and checks of the family K set-up runs.

  ksetup_check.py config FILE             the two loggers' registers for the
                                          bus simulator (VT_BUSK_CONFIG)
  ksetup_check.py send WRITES ADDRESS     the register writes of one "Send" to
                  [REGISTER=VALUE...]     that logger equal what the loggers
                                          hold, with the edited values given
  ksetup_check.py dbf FILE SETS           a parameter database of SETS sets
  ksetup_check.py tsl FILE GOLDEN         a parameter set file holds the
                                          golden file's sections, keys and
                                          values (the layout of the profile
                                          file is Windows' own)
  ksetup_check.py sheet FILE SETS OUTDIR  LibreOffice reads the database and
                                          finds 636 records a set (skipped
                                          where no spreadsheet is installed)
  ksetup_check.py self-test

The loggers hold values within every parameter's limits, so what the set-up
dialog reads in is what it sends back. Logger 5 has program version 165 and
takes 17 parameter rows, logger 7 has 164 and takes 16.
"""
import configparser
import csv
import datetime
import json
import os
import shutil
import struct
import subprocess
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


def check_sheet(path, sets, outdir):
    office = shutil.which("soffice")
    if not office:
        print("skipped: no spreadsheet program")
        return 0
    os.makedirs(outdir, exist_ok=True)
    profile_dir = "file://" + os.path.abspath(os.path.join(outdir, "profile"))
    try:
        subprocess.run([office, "-env:UserInstallation=" + profile_dir, "--headless", "--convert-to", "csv",
                        "--outdir", outdir, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120, check=False)
    except subprocess.TimeoutExpired:
        print("the spreadsheet program did not finish in 120 s")
        return 1
    csv_path = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".csv")
    if not os.path.exists(csv_path):
        print("the spreadsheet program wrote no csv file")
        return 1
    with open(csv_path, encoding="latin-1", newline="") as f:
        rows = list(csv.reader(f))
    header, records = rows[0], rows[1:]
    if [h.split(",")[0] for h in header] != ["DESCR", "NAME", "VALUE", "UNIT", "REMARK", "RECORD_NUM", "DATAPOINT"]:
        print(f"the spreadsheet's columns: {header}")
        return 1
    counts = [sum(1 for r in records if r[5].strip() == str(k)) for k in range(sets)]
    if counts != [636] * sets or len(records) != 636 * sets:
        print(f"the spreadsheet read {len(records)} records, {counts} by set")
        return 1
    print(f"ok: the spreadsheet reads {sets} set(s) of 636 records")
    return 0


def profile(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, encoding="latin-1") as f:
        parser.read_file(f)
    return {name: dict(parser[name]) for name in parser.sections()}


def check_tsl(path, golden):
    got, want = profile(path), profile(golden)
    if list(got) != list(want):
        print(f"sections {list(got)}, expected {list(want)}")
        return 1
    for section, keys in want.items():
        if list(got[section].items()) != list(keys.items()):
            for (gk, gv), (wk, wv) in zip(got[section].items(), keys.items()):
                if (gk, gv) != (wk, wv):
                    print(f"[{section}] {gk}={gv}, expected {wk}={wv}")
                    break
            print(f"[{section}]: {len(got[section])} keys, expected {len(keys)}")
            return 1
    print("ok: the parameter set file equals its golden file")
    return 0


def self_test():
    assert len(MEMORY) == 86
    lines = expected_send(5)
    assert len(lines) == 2 + 3 + 17 + 86 + 10, len(lines)
    assert len(expected_send(7)) == 2 + 3 + 16 + 86 + 10
    assert lines[0] == "5 516 0" and lines[1] == "5 77 1"
    here = __file__.rsplit("/", 1)[0]
    golden = profile(here + "/golden_logger7.tsl")
    assert [len(keys) for keys in golden.values()] == [17, 87, 10, 3]
    assert golden["Tessilo Parameters"]["UN"] == str(registers(7)[45])
    print("self-test passed")
    return 0


def main(argv):
    if argv[1] == "config":
        config(argv[2])
        return 0
    if argv[1] == "send":
        edits = {int(r): int(v) for r, v in (x.split("=") for x in argv[4:])}
        return check_send(argv[2], int(argv[3]), edits)
    if argv[1] == "sheet":
        return check_sheet(argv[2], int(argv[3]), argv[4])
    if argv[1] == "tsl":
        return check_tsl(argv[2], argv[3])
    if argv[1] == "dbf":
        return check_dbf(argv[2], int(argv[3]))
    if argv[1] == "self-test":
        return self_test()
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
