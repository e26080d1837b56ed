#!/usr/bin/env python3
"""Assembles the distribution folder that setup.exe installs from.

usage: make_distribution.py BIN_FOLDER OUTPUT_FOLDER [STRIP]

BIN_FOLDER holds the built programs and libraries (setup.exe, uninst.exe,
scrubo.exe, veltxls.dll, veltrano.exe, MULTI*.DLS, LANCAB.DLL and the
VELTD_?.DLL drivers) and the manuals (MULTI*.PDF, MUL_?*.PDF). The output
receives:
  setup.exe, uninst.exe, scrubo.exe, veltxls.dll
  set_ENG.dls, set_GER.dls   the installer's texts (lang/setup_en, lang/setup_de)
  lic_ENG.txt, lic_GER.txt   the agreements with their checksum line
  veltrano.zip               the program, its language files, LANCAB.DLL and
                             the program's manuals
  veltd_X.zip, veltd_Xd.zip  each driver with the family's manuals (both go
                             into the program folder), and its data folder's files
  veltrano.id                the distribution record with its checksum line
Packages are zip files of stored entries, which is what veltxls.dll unpacks.
The output folder is emptied first. With STRIP (the tool chain's strip
program) the programs and libraries go in without their debugging symbols:
the built ones carry several megabytes of them, and the update download takes
a package of less than 10,000,000 bytes only.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "dlsc"))
import dlsc  # noqa: E402

LANGUAGES = {"ENG": "setup_en", "GER": "setup_de"}
FAMILIES = "aikor"
PROGRAM_FILES = ["veltrano.exe", "MULTIENG.DLS", "MULTIGER.DLS", "LANCAB.DLL", "MULTIENG.PDF", "MULTIGER.PDF"]
# Each family's manuals, named as Help > Instrument manual forms them from the
# language file's name: the fourth character '_', the fifth the family letter.
MANUAL_LANGUAGES = ["ENG", "GER"]
TOOLS = ["setup.exe", "uninst.exe", "scrubo.exe", "veltxls.dll"]
PRODUCT_LINE = '"Zentavis 10" measuring software for handheld instruments'


def text_checksum(data):
    """The installer's checksum: 10314 plus each byte (signed) times its column."""
    total, column = 10314, 1
    for byte in data:
        if byte in (10, 13):
            column = 1
            continue
        total = (total + (byte - 256 if byte > 127 else byte) * column) & 0xFFFF
        column += 1
    return total


def protect(data):
    """The text, ending in a line break, then the "%4X" checksum line."""
    if not data.endswith(b"\r\n"):
        data = data.rstrip(b"\r\n") + b"\r\n"
    return data + b"%4X" % text_checksum(data)


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def stored_zip(path, members):
    """members: list of (name in the package, bytes)."""
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def binary(path, strip):
    """A program's or library's bytes, without debugging symbols when strip is given."""
    if not strip:
        return read(path)
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(path))
        subprocess.run([strip, "--strip-debug", "-o", copy, path], check=True)
        return read(copy)


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    bin_dir, out = sys.argv[1], sys.argv[2]
    strip = sys.argv[3] if len(sys.argv) == 4 else ""
    is_binary = lambda name: name.lower().endswith((".exe", ".dll"))  # noqa: E731
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    for name in TOOLS:
        write(os.path.join(out, name), binary(os.path.join(bin_dir, name), strip))
    for code, folder in LANGUAGES.items():
        source = os.path.join(ROOT, "lang", folder)
        entries = {}
        for name in sorted(os.listdir(source)):
            if name.endswith(".txt"):
                dlsc.read_source(os.path.join(source, name), entries)
        write(os.path.join(out, f"set_{code}.dls"), dlsc.build(entries))
        agreement = read(os.path.join(HERE, f"lic_{code}.txt")).decode("utf-8")
        write(os.path.join(out, f"lic_{code}.txt"), protect(crlf(agreement).encode("cp1252")))
    stored_zip(os.path.join(out, "veltrano.zip"),
               [(name, binary(os.path.join(bin_dir, name), strip if is_binary(name) else ""))
                for name in PROGRAM_FILES])
    for letter in FAMILIES:
        driver = f"VELTD_{letter.upper()}.DLL"
        manuals = [f"MUL_{letter.upper()}{code}.PDF" for code in MANUAL_LANGUAGES]
        stored_zip(os.path.join(out, f"veltd_{letter}.zip"),
                   [(driver, binary(os.path.join(bin_dir, driver), strip))] +
                   [(name, read(os.path.join(bin_dir, name))) for name in manuals])
        note = read(os.path.join(HERE, "data_folder.txt")).decode("utf-8").replace("%c", letter.upper())
        stored_zip(os.path.join(out, f"veltd_{letter}d.zip"),
                   [(f"VELTD_{letter.upper()}.TXT", crlf(note).encode("cp1252"))])
    write(os.path.join(out, "veltrano.id"), protect((PRODUCT_LINE + "\r\n").encode("cp1252")))


if __name__ == "__main__":
    main()
