#!/usr/bin/env python3
"""Writes the groff definitions of a manual's title and headings that
manual.tmac uses for the contents list, the PDF bookmarks and the PDF's
document information (doc/manual/render.sh runs it before groff).

usage: contents.py SOURCE.ms > HEADS.tmac

The title is the text of the .TL lines (a .br between them breaks the
title page's line, the title goes on with a blank); each heading the text of the lines
after a .NH line, up to the next request (the rule the read-back test of
the manuals uses too). Written are:
  manual-title-pdf     the title as a PDF string's content
  manual-heads         the number of headings
  manual-head!N        heading N as groff text, for the contents list
  manual-level!N       its level (the argument of .NH, 1 without one)
  manual-mark!N        its text for the bookmark
  manual-then!N        1 when heading N+1 follows it at once, with no text
                       between (a chapter's heading and its first section's)
and last a call of manual-info, which writes the document information.

PDF strings of the document information and the outline are in PDF's own
8-bit encoding (Latin-1 from 0xA0, dashes and quotes below it). groff's PDF
writer turns the escape \\[u00XX] of such a string into the byte XX; other
characters are written as themselves when they are ASCII and as "?" else.
The file itself is ASCII: the heading texts keep their non-ASCII letters as
\\[uXXXX] escapes."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "manual_check"))
from check_manual import groff_text  # noqa: E402

# Characters of PDF's text encoding below 0xA0 that a manual's title or
# heading may hold; from 0xA0 to 0xFF the encoding is Latin-1.
PDF_BELOW_A0 = {
    "\u2022": 0x80, "\u2026": 0x83, "\u2014": 0x84, "\u2013": 0x85, "\u2212": 0x8A,
    "\u201e": 0x8C, "\u201c": 0x8D, "\u201d": 0x8E, "\u2018": 0x8F, "\u2019": 0x90,
    "\u201a": 0x91, "\u2122": 0x92,
}
# ASCII written as itself; the rest of ASCII goes through the escape too (a
# backslash or a double quote would end the string or the macro argument).
# A line break within the title.
TITLE_BREAK = re.compile(r"^\.br\s*$")
PLAIN = re.compile(r"[A-Za-z0-9 .,:;!?()'+*/=<>#%&_~@-]")


def printed(text):
    """Source text as printed: escapes resolved, font and size changes gone."""
    text = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", text)
    text = re.sub(r"\\s[-+]?\d", "", text)
    return " ".join(groff_text(text).split())


def pdf_string(text, escape):
    """The printed text as the content of a PDF string for groff's PDF
    writer; ESCAPE is the groff escape character as the context needs it."""
    out = []
    for ch in text:
        if PLAIN.fullmatch(ch):
            out.append(ch)
            continue
        code = ord(ch) if 0xA0 <= ord(ch) <= 0xFF or ch in "\"\\" else PDF_BELOW_A0.get(ch)
        if ch == "\\":
            code = None  # a backslash would escape the next byte of the string
        out.append("%s[u00%02X]" % (escape, code) if code is not None else "?")
    return "".join(out)


def groff_ascii(text):
    """Source text with its non-ASCII characters as groff escapes."""
    return "".join(ch if ord(ch) < 0x80 else "\\[u%04X]" % ord(ch) for ch in text)


def title_and_headings(lines):
    title, headings = [], []
    i = 0
    while i < len(lines):
        line = lines[i]
        if re.match(r"\.TL\s*$", line):
            i += 1
            while i < len(lines) and (not lines[i].startswith((".", "'")) or TITLE_BREAK.match(lines[i])):
                if not TITLE_BREAK.match(lines[i]):
                    title.append(lines[i].strip())
                i += 1
            continue
        head = re.match(r"\.NH(\s+(\S+))?\s*$", line)
        if head:
            level = int(head.group(2)) if head.group(2) and head.group(2).isdigit() else 1
            i += 1
            text = []
            while i < len(lines) and not lines[i].startswith((".", "'")):
                text.append(lines[i].strip())
                i += 1
            # Only empty requests and comments between this heading and the next.
            j = i
            while j < len(lines) and re.match(r"\.(\s*$|\\\")", lines[j]):
                j += 1
            then = j < len(lines) and re.match(r"\.NH(\s|$)", lines[j]) is not None
            headings.append((max(level, 1), " ".join(text), then))
            continue
        i += 1
    return " ".join(title), headings


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    title, headings = title_and_headings(lines)
    if not title:
        print("contents.py: %s has no .TL title" % sys.argv[1], file=sys.stderr)
    # In a string that groff reads in copy mode and writes out unchanged
    # the escape is a plain backslash; a bookmark's text is typeset first
    # and needs \e, which prints one.
    out = ['.ds manual-title-pdf "%s' % pdf_string(printed(title), "\\")]
    out.append(".nr manual-heads %d" % len(headings))
    for n, (level, text, then) in enumerate(headings, 1):
        out.append('.ds manual-head!%d "%s' % (n, groff_ascii(text)))
        out.append(".nr manual-level!%d %d" % (n, level))
        out.append(".nr manual-then!%d %d" % (n, then))
        out.append('.ds manual-mark!%d "%s' % (n, pdf_string(printed(text), "\\e")))
    out.append(".manual-info")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
