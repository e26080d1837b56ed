#!/usr/bin/env python3
"""Runs the family K memory test program against the simulated loggers on
COM1 and checks what it wrote against the generator of their memory:

- the memory data file equals the golden file built from the generator
  (the readout time of each record masked), and so does the file of the
  logger read again by pages after bad fast blocks;
- the items, the harmonic tables and the event count equal the generator's;
- the event text file equals the golden ".HUE" file;
- an independent dBASE reader (python3-dbf) reads both dBASE tables, and
  their rows are the expected ones;
- the stored daily values and statistics were shown (pictures) and printed
  (PostScript pages).

    run_memory_test.py <source root> <test program> <bin folder> <output folder>
"""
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
LIMIT = 60  # seconds for the dBASE reader of both tables
NO_READER = "no dBASE reader"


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


def table_rows(tables):
    """Each table as the independent dBASE reader (python3-dbf, through
    tests/dbf_reader/dbf_rows.py) reads it: {table: (fields, rows, problem)};
    fields and rows are None when the reader is missing or refuses a table."""
    reader = os.path.join(HERE, "..", "..", "dbf_reader", "dbf_rows.py")
    # Debian's package installs into the system Python, which another Python
    # on the PATH may hide.
    run = None
    for python in dict.fromkeys((sys.executable, "/usr/bin/python3")):
        if not os.path.exists(python):
            continue
        try:
            run = subprocess.run([python, reader] + list(tables), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=LIMIT)
        except subprocess.TimeoutExpired:
            return {t: (None, None, "the dBASE reader did not end within %d s" % LIMIT) for t in tables}
        if run.returncode != 77:
            break
    if run is None or run.returncode == 77:
        return {t: (None, None, NO_READER + " (Debian package python3-dbf)") for t in tables}
    if run.returncode != 0:
        problem = "the dBASE reader refuses the tables: " + run.stderr.decode("utf-8", "replace").strip()
        return {t: (None, None, problem) for t in tables}
    read = json.loads(run.stdout)
    return {t: (read[t]["fields"], read[t]["rows"], None) for t in tables}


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

    tables = (("E5.DBF", EVENT_ROWS, 4), ("S5.DBF", expected_interval_rows(gen), 41))
    read = table_rows([os.path.join(out, table) for table, _, _ in tables])
    for table, expected, columns in tables:
        fields, rows, problem = read[os.path.join(out, table)]
        if problem and problem.startswith(NO_READER) and os.environ.get("VT_IN_GUEST"):
            # The test guest has no dBASE reader; the host's runs read the tables.
            print("family_k_memory_tests: %s not read in the guest: %s" % (table, problem), file=sys.stderr)
            continue
        if problem:
            faults.append(problem)
            continue
        if len(fields) != columns:
            faults.append("%s has %d fields, %d expected" % (table, len(fields), columns))
        body = [row[:len(expected[0])] for row in rows]
        if body != expected:
            faults.append("%s as the dBASE reader reads it: %d rows, %d expected, first differing %s" % (
                table, len(body), len(expected), next(((b, e) for b, e in zip(body, expected) if b != e), None)))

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
