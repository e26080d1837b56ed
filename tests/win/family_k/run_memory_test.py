#!/usr/bin/env python3
"""Runs the family K memory test program against the simulated loggers on
COM1 and checks what it wrote against the generator of their memory:

- the memory data file equals the golden file built from the generator
  (the readout time of each record masked), and so does the file of the
  logger read again by pages after bad fast blocks;
- the items, the harmonic tables and the event count equal the generator's;
- the event text file equals the golden ".HUE" file;
- a spreadsheet (LibreOffice, headless) reads both dBASE tables, and their
  rows are the expected ones;
- the stored daily values and statistics were shown (pictures) and printed
  (PostScript pages).

    run_memory_test.py <source root> <test program> <bin folder> <output folder>
"""
import csv
import glob
import importlib.util
import json
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT = 180  # seconds for the spreadsheet's first start and both conversions


def load_generator():
    spec = importlib.util.spec_from_file_location("logger_memory", os.path.join(HERE, "logger_memory.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def masked(data):
    """The memory data file with each record's readout time zeroed."""
    out = bytearray(data)
    at = 10
    while at + 4 <= len(out):
        length = struct.unpack_from("<I", out, at)[0]
        out[at + 4 + 2:at + 4 + 6] = b"\0\0\0\0"
        at += 4 + length
    return bytes(out)


def compare_items(got_path, expected, faults):
    got = [line.split() for line in open(got_path, encoding="ascii").read().splitlines()]
    want = [line.split() for line in expected]
    if len(got) != len(want):
        faults.append("items: %d lines, %d expected" % (len(got), len(want)))
    for n, (g, w) in enumerate(zip(got, want)):
        same = len(g) == len(w) and g[0] == w[0]
        for a, b in zip(g[1:], w[1:]) if same else []:
            try:
                same = same and abs(float(a) - float(b)) < 0.006
            except ValueError:
                same = same and a == b
        if not same:
            faults.append("item %d: %s, expected %s" % (n, " ".join(g), " ".join(w)))
            if len(faults) > 10:
                return


def spreadsheet_rows(tables, out):
    """The rows of each table as the spreadsheet reads them, all converted by
    one start of the spreadsheet program: {table: (rows, problem)}."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        return {t: (None, "no soffice (Debian packages libreoffice-calc, libreoffice-base-drivers)") for t in tables}
    profile = os.path.join(out, "lo-profile")
    command = [soffice, "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
               "--infilter=dBase:IBM_437",
               "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false",
               "--outdir", out] + list(tables)
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return {t: (None, "no conversion of %s within %d s" % (t, LIMIT)) for t in tables}
    result = {}
    for table in tables:
        sheet = os.path.splitext(table)[0] + ".csv"
        if run.returncode != 0 or not os.path.exists(sheet):
            result[table] = (None, "%s not converted: %s" % (table, run.stdout.decode("utf-8", "replace").strip()))
        else:
            result[table] = (list(csv.reader(open(sheet, newline="", encoding="utf-8"))), None)
    return result


def expected_interval_rows(gen):
    """Heading rows, then the rows from the oldest on: time, U1N, WP, I1."""
    rows = [["5/4711", "U1N/U12 T28679", "WP T28679", "I1 T28680"],
            ["", "4", "28", "10"], ["", "u2", "u8", "u3"], ["", "T28675", "T28675", "T28676"]]
    for when, _, code, groups in reversed(gen.logger5_groups()):
        for g in reversed(range(len(groups))):
            u, wp, i = groups[g]
            t = gen.EPOCH_1990 + when - g * gen.SECONDS[code]
            stamp = time.strftime("%d.%m.%Y %H:%M:%S", time.gmtime(t))
            rows.append([stamp, "%.2f" % (u / 100.0), "%.1f" % (wp / 10.0), "%.2f" % (i / 100.0)])
    return rows


EVENT_ROWS = [
    ["5/4711", "", "%", "s"],
    ["18.05.2024 09:54:00", "N13 2", "110.0", "0.01"],
    ["18.05.2024 09:55:00", "N2 3", "50.0", "0.2"],
    ["18.05.2024 09:56:00", "N20 2", "12.34", ""],
    ["18.05.2024 09:57:00", "N5 2", "85.0", "0.01"],
    ["18.05.2024 09:59:00", "N15 3", "96.0", "1.5"],
    ["18.05.2024 10:00:02", "N5 1", "3.0", "2.5"],
]


def main():
    root, program, bindir, out = sys.argv[1:5]
    gen = load_generator()
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    config = os.path.join(out, "config.json")
    cfg = gen.config(time.gmtime())
    with open(config, "w", encoding="utf-8") as f:
        json.dump(cfg, f)
    env = dict(os.environ, VT_BUSK_CONFIG=config, VT_FAMK_OUT=os.path.abspath(out),
               VT_FAMK_CUTOFF=repr(gen.CUTOFF))
    command = [sys.executable, os.path.join(root, "tools/ptycom/bus_k_devices.py"), "--com", "COM1", "--device",
               "busk", "--", os.path.join(root, "tools/wine/wine-run.sh"), program, "--gtest_brief=1"]
    code = subprocess.run(command, env=env, cwd=bindir).returncode
    if code != 0:
        return code

    faults = []
    golden = gen.golden(cfg)
    with open(os.path.join(out, "golden.mdv"), "wb") as f:
        f.write(golden)
    got = open(os.path.join(out, "memory.mdv"), "rb").read()
    if masked(got) != masked(golden):
        faults.append("memory.mdv (%d bytes) differs from the golden file (%d bytes)" % (len(got), len(golden)))
    fast_only = golden[:10] + golden[10 + 4 + struct.unpack_from("<I", golden, 10)[0]:]
    got = open(os.path.join(out, "fastcheck.mdv"), "rb").read()
    if masked(got) != masked(fast_only):
        faults.append("fastcheck.mdv differs from logger 7's golden record")
    compare_items(os.path.join(out, "items.txt"), gen.items(), faults)
    hue = open(os.path.join(out, "EVENTS.HUE"), "rb").read()
    if hue != open(os.path.join(HERE, "golden", "EVENTS.HUE"), "rb").read():
        faults.append("EVENTS.HUE differs from the golden file:\n" + hue.decode("latin-1"))

    tables = (("E5.DBF", EVENT_ROWS, 4), ("S5.DBF", expected_interval_rows(gen), 4))
    sheets = spreadsheet_rows([os.path.join(out, table) for table, _, _ in tables], out)
    for table, expected, columns in tables:
        rows, problem = sheets[os.path.join(out, table)]
        if problem and os.environ.get("VT_IN_GUEST") and not shutil.which("soffice"):
            # The test guest has no spreadsheet program; the host's runs read the tables.
            print("family_k_memory_tests: %s not read by a spreadsheet in the guest" % table, file=sys.stderr)
            continue
        if problem:
            faults.append(problem)
            continue
        body = [row[:columns] for row in rows[1:]]
        if body != expected:
            faults.append("%s as the spreadsheet reads it: %d rows, first differing %s" % (
                table, len(body), next(((b, e) for b, e in zip(body, expected) if b != e), None)))
        if table == "S5.DBF" and len(rows[0]) != 41:
            faults.append("S5.DBF has %d columns" % len(rows[0]))

    for picture in ("display_daily", "display_stat"):
        bmp = os.path.join(out, picture + ".bmp")
        if not os.path.exists(bmp):
            faults.append("no picture " + picture)
        elif shutil.which("convert"):
            subprocess.run(["convert", bmp, os.path.join(out, picture + ".png")], check=False)
        ps = bmp + ".ps"
        if not os.path.exists(ps) or b"%%Page:" not in open(ps, "rb").read():
            faults.append("no printed page of " + picture)

    for fault in faults:
        print("family_k_memory_tests:", fault, file=sys.stderr)
    print("checked %s" % ", ".join(sorted(os.path.basename(p) for p in glob.glob(os.path.join(out, "*.*")))),
          file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
