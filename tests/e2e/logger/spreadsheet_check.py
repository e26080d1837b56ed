#!/usr/bin/env python3
"""Has a spreadsheet read the logger's text export and checks its numbers.

usage: spreadsheet_check.py TEXT OUTDIR

LibreOffice Calc converts TEXT (tab-separated, three header lines) to a csv
file in OUTDIR, with its own settings folder there and a time limit. Every
value cell must come back as the number the text holds, in the spreadsheet's
own form: "123.45E-3" as "0.12345", "-2.5000" as "-2.5". A cell the
spreadsheet took as text would come back unchanged.
"""
import csv
import os
import shutil
import subprocess
import sys

LIMIT = 120  # seconds; the first start makes the settings folder


def fail(message):
    print("spreadsheet_check: " + message)
    sys.exit(1)


def shown(value):
    # A number in the General format, as the csv export writes it.
    text = "%.10g" % value
    return "0" if text == "-0" else text


def main():
    text, out = sys.argv[1], os.path.abspath(sys.argv[2])
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        fail("no soffice (Debian package libreoffice-calc)")
    os.makedirs(out, exist_ok=True)
    profile = os.path.join(out, "lo-profile")
    # Import: tab separated, '"' quotes, UTF-8, from line 1, language
    # English (US) so that "." is the decimal separator whatever the locale.
    # Export: comma separated, the cells' values (not as shown).
    command = [soffice, "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
               '--infilter=Text - txt - csv (StarCalc):9,34,76,1,,1033',
               "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false",
               "--outdir", out, os.path.abspath(text)]
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        fail("no conversion within %d s" % LIMIT)
    sheet = os.path.join(out, os.path.splitext(os.path.basename(text))[0] + ".csv")
    if run.returncode != 0 or not os.path.exists(sheet):
        fail("conversion failed: %s" % run.stdout.decode("utf-8", "replace").strip())

    lines = open(text, "rb").read().decode("latin-1").split("\r\n")[:-1]
    rows = list(csv.reader(open(sheet, newline="", encoding="utf-8")))
    if len(rows) != len(lines):
        fail("%d rows in the sheet, %d lines in the text" % (len(rows), len(lines)))
    checked = 0
    for i, (line, row) in enumerate(zip(lines, rows)):
        cells = line.split("\t")
        if i < 3:
            continue
        if len(row) < len(cells):
            fail("row %d has %d cells: %r" % (i + 1, len(row), row))
        if not row[0].strip():
            fail("row %d has no time" % (i + 1))
        for cell, got in zip(cells[1:], row[1:]):
            if not cell.strip():
                if got.strip():
                    fail("row %d: an empty cell came back as %r" % (i + 1, got))
                continue
            want = shown(float(cell))
            if got != want:
                fail("row %d: %r came back as %r, not the number %r" % (i + 1, cell, got, want))
            checked += 1
    if checked == 0:
        fail("no value cells")
    print("spreadsheet read %d numbers" % checked)


main()
