#!/usr/bin/env python3
"""The built manuals read back by an independent reader (poppler's pdfinfo
and pdftotext): each is a valid PDF whose first page holds its title and
whose text holds every chapter and section heading of its source, in its
language; a German manual's umlauts and ß come back intact.

usage: manual_pdf_test.py BIN_FOLDER"""
import os
import re
import subprocess
import sys
import unicodedata
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "manual_check"))
from check_manual import groff_text  # noqa: E402

NAMES = ["MULTIENG", "MULTIGER"] + [f"MUL_{f}{code}" for f in "AIKOR" for code in ("ENG", "GER")]
BIN = None


def source_text_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def plain(line):
    """A text line of the source as printed: escapes resolved, font changes gone."""
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
    line = re.sub(r"\\s[-+]?\d", "", line)
    return groff_text(line).strip()


def title_and_headings(path):
    """The .TL text and the text after each .NH line."""
    lines = source_text_lines(path)
    title, headings = [], []
    i = 0
    while i < len(lines):
        if lines[i].startswith(".TL"):
            i += 1
            while i < len(lines) and not lines[i].startswith("."):
                title.append(plain(lines[i]))
                i += 1
            continue
        if lines[i].startswith(".NH"):
            i += 1
            text = []
            while i < len(lines) and not lines[i].startswith("."):
                text.append(plain(lines[i]))
                i += 1
            headings.append(" ".join(text))
            continue
        i += 1
    return " ".join(title), headings


def squeeze(text):
    """The text without blanks, with typeset quotes and ligatures as written."""
    text = unicodedata.normalize("NFKC", text)
    for typeset, written in (("\u2019", "'"), ("\u2018", "'"), ("\u201c", '"'), ("\u201d", '"'),
                             ("\u201e", '"'), ("\u2212", "-"), ("\u2010", "-")):
        text = text.replace(typeset, written)
    return "".join(text.split())


def pdftotext(pdf, *pages):
    done = subprocess.run(["pdftotext", "-enc", "UTF-8", *pages, pdf, "-"], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"pdftotext cannot read {pdf}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


class ManualPdfTest(unittest.TestCase):
    def test_each_manual(self):
        for name in NAMES:
            with self.subTest(manual=name):
                pdf = os.path.join(BIN, name + ".PDF")
                self.assertTrue(os.path.isfile(pdf), f"{pdf} was not built")
                with open(pdf, "rb") as f:
                    self.assertEqual(f.read(5), b"%PDF-")
                info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60)
                self.assertEqual(info.returncode, 0, info.stderr)
                self.assertNotIn("Syntax Error", info.stderr)
                pages = int(re.search(r"^Pages:\s+(\d+)", info.stdout, re.M).group(1))
                self.assertGreaterEqual(pages, 2)

                title, headings = title_and_headings(os.path.join(ROOT, "doc", "manual", name + ".ms"))
                self.assertTrue(title, "the source has no .TL title")
                self.assertTrue(headings, "the source has no .NH chapter")
                first_page = squeeze(pdftotext(pdf, "-f", "1", "-l", "1"))
                self.assertTrue(squeeze(title) in first_page, f"title {title!r} not on the first page")
                # Headings may break over lines (and be hyphenated there).
                text = squeeze(pdftotext(pdf).replace("-\n", ""))
                for heading in headings:
                    self.assertTrue(squeeze(heading) in text, f"heading {heading!r} not in the text")

                if name.endswith("GER"):
                    source = "".join(source_text_lines(os.path.join(ROOT, "doc", "manual", name + ".ms")))
                    for letter in "äöüß":
                        if letter in source:
                            self.assertTrue(letter in text, f"{letter} of the source lost in the PDF")
                    self.assertTrue(any(letter in text for letter in "äöüß"))


if __name__ == "__main__":
    BIN = sys.argv.pop(1)
    unittest.main()
