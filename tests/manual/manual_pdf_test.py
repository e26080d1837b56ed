#!/usr/bin/env python3
"""The built manuals read back by an independent reader (poppler's pdfinfo,
pdftotext and pdftohtml): each is a valid PDF whose first page holds its
title and whose text holds every chapter and section heading of its source,
in its language; a German manual's umlauts and ß come back intact. Its
document information holds the title and the maker; its bookmarks are its
headings, numbered and nested, each on the heading's page; its contents list
at the front gives each heading with the page it stands on. Every text that
a source sets whole (.UI, each element of .MENU, .FILE, .WHOLE: program
texts, file names, paths, commands, links, formulas, date forms) stands
whole on one line, never broken at a blank, after a hyphen or by
hyphenation; no word of a message (.MSG) is hyphenated; no number stands at
a line end with its unit on the next line, and none after a word at a line's
start, where it would read as a list's number. Names (the program's, the
maker's, those of the systems it runs on) are never broken or hyphenated,
the views' names Y-t-Schreiber and X-Y-Schreiber only at their own hyphens.
A heading keeps its first lines of text on its page. What a reader copies
out of the PDF to type it (commands, paths, formulas) comes out as the
ASCII characters that the source writes.

usage: manual_pdf_test.py BIN_FOLDER"""
import os
import re
import subprocess
import sys
import unicodedata
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "manual_check"))
from check_manual import groff_text, macro_arguments  # noqa: E402
import wording  # noqa: E402

NAMES = ["MULTIENG", "MULTIGER"] + [f"MUL_{f}{code}" for f in "AIKOR" for code in ("ENG", "GER")]
BIN = None
# The maker's name as the installer shows it (its default folder and program
# group), the author of every manual.
AUTHOR = "Pelvik-Dransholm"
CONTENTS = {"ENG": "Contents", "GER": "Inhalt"}
# A line of the contents list: number, title, leader dots, page.
CONTENTS_LINE = re.compile(r"^\s*(\d+(?:\.\d+)*\.)\s+(.*?)\s*\.{3,}\s*(\d+)\s*$")


def source_text_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def plain(line):
    """A text line of the source as printed: escapes resolved, font changes gone."""
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
    line = re.sub(r"\\s[-+]?\d", "", line)
    return groff_text(line).strip()


def numbered_headings(path):
    """Each .NH heading as (level, number as ms prints it, text)."""
    counters, result = [], []
    headings = iter(title_and_headings(path)[1])
    for line in source_text_lines(path):
        head = re.match(r"\.NH(?:\s+(\d+))?\s*$", line)
        if not head:
            continue
        level = max(int(head.group(1) or 1), 1)
        counters = (counters + [0] * level)[:level]
        counters[-1] += 1
        result.append((level, ".".join(map(str, counters)) + ".", next(headings)))
    return result


def outline(pdf):
    """The PDF's bookmarks as (depth, title, page), in order (pdftohtml)."""
    done = subprocess.run(["pdftohtml", "-xml", "-i", "-q", "-stdout", pdf], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"pdftohtml cannot read {pdf}: {done.stderr.decode(errors='replace')}")
    items = []

    def walk(element, depth):
        for child in element:
            if child.tag == "item":
                items.append((depth, " ".join("".join(child.itertext()).split()), int(child.get("page"))))
            elif child.tag == "outline":
                walk(child, depth + 1)

    top = ElementTree.fromstring(done.stdout).find("outline")
    if top is not None:
        walk(top, 0)
    return items


def pdfinfo(pdf):
    done = subprocess.run(["pdfinfo", "-enc", "UTF-8", pdf], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"pdfinfo cannot read {pdf}: {done.stderr.decode(errors='replace')}")
    fields = {}
    for line in done.stdout.decode("utf-8").splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return fields


def title_and_headings(path):
    """The .TL text and the text after each .NH line."""
    lines = source_text_lines(path)
    title, headings = [], []
    i = 0
    while i < len(lines):
        if lines[i].startswith(".TL"):
            i += 1
            # The title's lines, also those after a line break (.br).
            while i < len(lines) and (not lines[i].startswith(".") or lines[i].strip() == ".br"):
                if lines[i].strip() != ".br":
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


def typeset_as_written(text):
    """The text with typeset quotes, dashes and ligatures as written."""
    text = unicodedata.normalize("NFKC", text)
    for typeset, written in (("\u2019", "'"), ("\u2018", "'"), ("\u201c", '"'), ("\u201d", '"'),
                             ("\u201e", '"'), ("\u2212", "-"), ("\u2010", "-")):
        text = text.replace(typeset, written)
    return text


def squeeze(text):
    """The text without blanks, with typeset quotes and ligatures as written."""
    return "".join(typeset_as_written(text).split())


def pdftotext(pdf, *pages):
    done = subprocess.run(["pdftotext", "-enc", "UTF-8", *pages, pdf, "-"], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"pdftotext cannot read {pdf}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


# The macros whose texts stand whole on one line, and the one whose words
# are not hyphenated.
WHOLE_MACROS = ("UI", "MENU", "FILE", "WHOLE")
PUNCTUATION = re.compile(r"^[.,:;()?!]+$")


def macro_texts(path, macros):
    """The texts of the source's lines of these macros, as printed: the
    first argument, every element of a .MENU path (not its punctuation)."""
    texts = []
    for line in source_text_lines(path):
        request = re.match(r"^\.\s*(" + "|".join(macros) + r")(\s|$)", line)
        if not request:
            continue
        args = macro_arguments(line[request.end(1):])
        if request.group(1) == "MENU":
            if len(args) > 1 and PUNCTUATION.match(args[-1]):
                args = args[:-1]
        else:
            args = args[:1]
        texts += [plain(a) for a in args if a.strip()]
    return texts


def whole_texts(path):
    """The texts that the source sets whole, as printed: (text, bold) with
    bold true for a program text (.UI, .MENU), which is set in bold."""
    return sorted({(text, macro in ("UI", "MENU")) for macro in WHOLE_MACROS
                   for text in macro_texts(path, (macro,))})


def printed_lines(pdf):
    """The lines of the PDF as set on the page (pdftohtml: each text piece
    with its place and font), each as a list of (text, bold): the pieces of
    one line in their order, a blank between two pieces, typeset quotes and
    dashes as written. A page ends with an empty line."""
    done = subprocess.run(["pdftohtml", "-xml", "-i", "-q", "-stdout", pdf], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"pdftohtml cannot read {pdf}: {done.stderr.decode(errors='replace')}")
    lines = []
    for page in ElementTree.fromstring(done.stdout).iter("page"):
        rows = {}
        for piece in page.iter("text"):
            top = int(piece.get("top"))
            # Pieces of one line differ in their top by a few points (a
            # smaller font, a key).
            row = next((t for t in rows if abs(t - top) <= 4), top)
            runs = []
            if piece.text:
                runs.append((piece.text, False))
            for child in piece:
                bold = child.tag == "b" or any(grand.tag == "b" for grand in child)
                runs.append(("".join(child.itertext()), bold))
                if child.tail:
                    runs.append((child.tail, False))
            rows.setdefault(row, []).append((int(piece.get("left")), runs))
        for top in sorted(rows):
            line = []
            for _, runs in sorted(rows[top], key=lambda r: r[0]):
                if line:
                    line.append((" ", False))
                line += [(typeset_as_written(text), bold) for text, bold in runs]
            lines.append(line)
        lines.append([])
    return lines


def line_text(lines, bold_only=False):
    """The lines as one text, blanks squeezed; with bold_only every
    character that is not set in bold stands as a zero character."""
    out = []
    for line in lines:
        text = "".join(t if bold or not bold_only else re.sub(r"\S", "\0", t) for t, bold in line)
        out.append(squeeze_blanks(text))
    return "\n".join(out)


def message_parts(path):
    """The parts of the source's messages between the marks of left-out
    text ("..."), each of at least two words: a part of one word could be
    any word of the text."""
    parts = []
    for message in macro_texts(path, ("MSG",)):
        for part in re.split(r"\.\.\.|\u2026", message):
            part = squeeze_blanks(part)
            if " " in part:
                parts.append(part)
    return parts


def line_end_pattern(name, inside):
    """A pattern of the name as it may stand over two lines: a blank of it
    as any blanks or a line end, between two other characters what INSIDE
    allows (an optional line end, or a hyphenation)."""
    parts = []
    for i, ch in enumerate(name):
        if ch == " ":
            parts.append(r"\s+")
        else:
            parts.append(re.escape(ch) + (inside if i + 1 < len(name) and name[i + 1] != " " else ""))
    return "".join(parts)


def hyphenated(part, text):
    """The places where the text holds the part with a word of it
    hyphenated at a line end (a break at a blank is allowed)."""
    return [m.group(0) for m in re.finditer(line_end_pattern(part, r"(?:-\n)?"), text) if "-\n" in m.group(0)]


# A number must not end a line with its unit (those of the wording check) on
# the next.
NUMBER_AT_END = re.compile(r"(?<![\w.,])[-+\u2212]?\d+(?:[.,]\d+)*\n" + wording.unit_pattern(wording.UNITS))
# Nor a quantity's sign with its kind of current (U DC, I AC) on the next,
# nor a reference's word with its number ("Kapitel / 9").
QUANTITY_AT_END = re.compile(r"(?<!\w)[A-Z]\n(?:AC\+DC|ACDC|AC|DC)(?![\w+])")
REFERENCE_AT_END = re.compile(r"(?<!\w)(?:" + "|".join(wording.REFERENCE_WORDS) + r")\n\d")
# A line that starts with a number and its period ("3. Geräte ...") after a
# line of text that ends with a word: the number of an address or an
# ordinal that reads as a list's number.
LIST_NUMBER = re.compile(r"\d+\.\s")
ENDS_WITH_A_WORD = re.compile(r"[^\W\d_],?$")
# Names that are never broken over two lines nor hyphenated, and names that
# break only at their own hyphens.
PROPER_NAMES = ["Veltrano", "Zentavis", "Pelvik-Dransholm", "Wine", "Debian", "Linux", "Windows"]
HYPHENED_NAMES = ["Y-t-Schreiber", "X-Y-Schreiber"]
# Characters that groff sets in place of ASCII ones a reader types: the
# circumflex and tilde accents, typographic quotes.
TYPESET_FOR_TYPED = "\u02c6\u02dc\u2018\u2019\u201b\u2032"


def broken_at_line_end(name, text):
    """The places where the text holds the name broken over two lines: at a
    blank, after a hyphen or hyphenated. A name that is part of a longer
    word does not count."""
    name = squeeze_blanks(name)
    before = r"(?<!\w)" if re.match(r"\w", name) else ""
    after = r"(?!\w)" if re.search(r"\w$", name) else ""
    pattern = re.compile(before + line_end_pattern(name, r"(?:-?\n)?") + after)
    return [m.group(0) for m in pattern.finditer(text) if "\n" in m.group(0)]


def squeeze_blanks(text):
    return " ".join(text.split())


def pages_of_lines(lines):
    """The lines of printed_lines split into pages, without the page number
    that heads each page after the first ("-2-")."""
    pages, page = [], []
    for line in lines:
        if line:
            page.append(line)
            continue
        if pages and page and re.fullmatch(r"[-\u2010\u2212]\d+[-\u2010\u2212]", squeeze(line_text(page[:1]))):
            page = page[1:]
        pages.append(page)
        page = []
    return pages


def heading_lines(lines, headings):
    """Where the headings stand among a page's lines (each squeezed): the
    index of each heading's first line and the index after its last (a
    heading may take two lines)."""
    found = {}
    for i in range(len(lines)):
        for k in (1, 2):
            if "".join(lines[i:i + k]) in headings:
                found[i] = i + k
                break
    return {i: end for i, end in found.items() if not any(j < i < e for j, e in found.items())}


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

    def test_whole_texts_stand_on_one_line(self):
        for name in NAMES:
            with self.subTest(manual=name):
                pdf = os.path.join(BIN, name + ".PDF")
                # The text line by line as on the page (pdftotext without
                # -layout joins lines and takes hyphenation back); a program
                # text of one word is looked for only in the bold text,
                # since the same word stands in sentences, where it may be
                # hyphenated.
                lines = printed_lines(pdf)
                text, bold_text = line_text(lines), line_text(lines, bold_only=True)
                source = os.path.join(ROOT, "doc", "manual", name + ".ms")
                names = whole_texts(source)
                self.assertTrue(names, "the source sets no text whole")
                faults = []
                for whole, bold in names:
                    whole = typeset_as_written(whole)
                    broken = broken_at_line_end(whole, bold_text if bold and " " not in whole else text)
                    if broken:
                        faults.append(f"{whole!r} broken at a line end: {broken}")
                for part in sorted(set(message_parts(source))):
                    broken = hyphenated(typeset_as_written(part), text)
                    if broken:
                        faults.append(f"a word of the message {part!r} hyphenated: {broken}")
                for m in NUMBER_AT_END.finditer(text):
                    faults.append(f"a number apart from its unit at a line end: {m.group(0)!r}")
                for m in QUANTITY_AT_END.finditer(text):
                    faults.append(f"a quantity apart from its kind of current at a line end: {m.group(0)!r}")
                for m in REFERENCE_AT_END.finditer(text):
                    faults.append(f"a reference apart from its number at a line end: {m.group(0)!r}")
                for proper in PROPER_NAMES:
                    faults += [f"the name {proper!r} broken at a line end: {broken}"
                               for broken in broken_at_line_end(proper, text)]
                for proper in HYPHENED_NAMES:
                    faults += [f"the name {proper!r} hyphenated: {broken}" for broken in hyphenated(proper, text)]
                self.assertFalse(faults, "\n".join(faults))

    def test_no_number_after_a_word_starts_a_line(self):
        for name in NAMES:
            with self.subTest(manual=name):
                pdf = os.path.join(BIN, name + ".PDF")
                # A list's items follow a heading, a sentence or a colon; a
                # heading's own number starts its line after anything (a
                # picture's caption).
                headings = {squeeze(CONTENTS[name[-3:]])} | {
                    squeeze(number + text)
                    for _, number, text in numbered_headings(os.path.join(ROOT, "doc", "manual", name + ".ms"))}
                faults = []
                for page in pages_of_lines(printed_lines(pdf)):
                    lines = [squeeze_blanks(line_text([line])) for line in page]
                    faults += [f"{before!r} / {line!r}" for before, line in zip(lines, lines[1:])
                               if LIST_NUMBER.match(line) and ENDS_WITH_A_WORD.search(before)
                               and squeeze(before) not in headings and squeeze(line) not in headings]
                self.assertFalse(faults, "a number after a word at a line's start:\n" + "\n".join(faults))

    def test_headings_keep_their_first_lines(self):
        for name in NAMES:
            with self.subTest(manual=name):
                pdf = os.path.join(BIN, name + ".PDF")
                headings = [squeeze(number + text)
                            for _, number, text in numbered_headings(os.path.join(ROOT, "doc", "manual", name + ".ms"))]
                faults = []
                for page in pages_of_lines(printed_lines(pdf)):
                    lines = [squeeze(line_text([line])) for line in page]
                    starts = heading_lines(lines, headings)
                    for i, end in starts.items():
                        text_lines = [j for j in range(end, len(lines)) if j not in starts]
                        if len(text_lines) < 2:
                            faults.append(f"heading {lines[i]!r} with {len(text_lines)} line(s) of text on its page")
                self.assertFalse(faults, "\n".join(faults))

    def test_typed_texts_copy_as_ascii(self):
        for name in NAMES:
            with self.subTest(manual=name):
                pdf = os.path.join(BIN, name + ".PDF")
                text = pdftotext(pdf)
                self.assertFalse([ch for ch in TYPESET_FOR_TYPED if ch in text],
                                 "typeset characters where the source has ASCII ones")
                copied = squeeze_blanks(text)
                source = os.path.join(ROOT, "doc", "manual", name + ".ms")
                missing = [typed for typed in macro_texts(source, ("FILE",)) if squeeze_blanks(typed) not in copied]
                self.assertFalse(missing, "not copied out as written")

    def test_information_bookmarks_and_contents(self):
        for name in NAMES:
            with self.subTest(manual=name):
                pdf = os.path.join(BIN, name + ".PDF")
                source = os.path.join(ROOT, "doc", "manual", name + ".ms")
                title = title_and_headings(source)[0]
                headings = numbered_headings(source)
                info = pdfinfo(pdf)
                self.assertEqual(info.get("Title"), " ".join(title.split()))
                self.assertEqual(info.get("Author"), AUTHOR)

                pages = pdftotext(pdf, "-layout").split("\f")
                # Where each heading stands: the page whose text, without the
                # lines of the contents list, holds its number and text.
                body = [squeeze("\n".join(line for line in page.splitlines() if not CONTENTS_LINE.match(line))
                                .replace("-\n", "")) for page in pages]
                stands = {}
                for _, number, text in headings:
                    on = [i + 1 for i, page in enumerate(body) if squeeze(number + text) in page]
                    self.assertEqual(len(on), 1, f"heading {number} {text!r} stands on pages {on}")
                    stands[number] = on[0]

                # The contents list: every heading in order, with that page,
                # before the first chapter.
                entries = [(i + 1, m.group(1), m.group(2), int(m.group(3)))
                           for i, page in enumerate(pages) for m in map(CONTENTS_LINE.match, page.splitlines()) if m]
                self.assertEqual([(number, squeeze(text)) for _, number, text, _ in entries],
                                 [(number, squeeze(text)) for _, number, text in headings],
                                 "the contents list does not give the headings")
                for on, number, text, page in entries:
                    self.assertEqual(page, stands[number], f"contents: {number} {text} on page {page}")
                    self.assertLessEqual(on, stands[headings[0][1]], f"contents entry {number} after chapter 1")

                # The bookmarks: the contents list, then every heading, nested
                # by level, each on the heading's page.
                self.assertEqual(outline(pdf)[:1], [(0, CONTENTS[name[-3:]], entries[0][0])])
                self.assertEqual(outline(pdf)[1:],
                                 [(level - 1, f"{number} {' '.join(text.split())}", stands[number])
                                  for level, number, text in headings])


if __name__ == "__main__":
    BIN = sys.argv.pop(1)
    unittest.main()
