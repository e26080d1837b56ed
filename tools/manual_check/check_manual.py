#!/usr/bin/env python3
"""Checks that the manuals name only what the program shows.

usage: check_manual.py [--lang FOLDER] SOURCE.ms...

Every .UI, .MENU and .MSG line of a manual source names a text of the program;
each must be a text of the language files of the source's language: a source
whose name ends in GER is checked against FOLDER/de/*.txt, any other against
FOLDER/en/*.txt (FOLDER defaults to the tree's lang/). Reports each name not
found as "file:line: .MACRO "text" is no text of the program (lang/en)" and
exits with 1 when there was any.

How a name matches a language text (see doc/manual/manual.tmac):
  .UI and each element of .MENU: the text without its '&' accelerator marker
    and without a "\\t..." key part; a trailing "..." or ":" of the language
    text may be left out.
  .MSG: the whole text; printf placeholders (%s, %d, %5.2f, ...) of the
    language text stand for any text of the manual, "..." in the manual for
    any text of the language file, a line break in the language text for a
    blank.
A last argument made only of punctuation is no name and is not checked.
"""
import argparse
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "dlsc"))
import dlsc  # noqa: E402

PUNCTUATION = re.compile(r"^[.,:;()?!]+$")
PLACEHOLDER = re.compile(r"%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?(hh|h|ll|l|L|I64|I32)?[diouxXeEfgGcspn]")
ANY = None  # a wildcard token

# groff escapes a writer may use inside a name, and what they print.
ESCAPES = [
    (r"\e", "\\"), (r"\\", "\\"), (r"\-", "-"), (r"\&", ""), (r"\~", " "), (r"\ ", " "),
    (r"\(lq", "\u201c"), (r"\(rq", "\u201d"), (r"\(Bq", "\u201e"), (r"\(aq", "'"),
    (r"\(dq", '"'), (r"\(oq", "\u2018"), (r"\(cq", "\u2019"), (r"\(em", "\u2014"),
    (r"\(en", "\u2013"), (r"\(de", "\u00b0"), (r"\(mu", "\u00d7"), (r"\(*m", "\u00b5"),
    (r"\(mc", "\u00b5"), (r"\(ss", "\u00df"),
]


def groff_text(text):
    """A macro argument as groff prints it (the escapes a name may hold)."""
    for escape, printed in ESCAPES:
        text = text.replace(escape, printed)
    text = re.sub(r"\\\[u([0-9A-Fa-f]{4,5})\]", lambda m: chr(int(m.group(1), 16)), text)
    return text


def macro_arguments(rest):
    """The arguments of a macro line, split as groff splits them."""
    args, i = [], 0
    while i < len(rest):
        if rest[i] in " \t":
            i += 1
            continue
        if rest[i] == '"':
            i += 1
            word = []
            while i < len(rest):
                if rest[i] == '"':
                    if i + 1 < len(rest) and rest[i + 1] == '"':
                        word.append('"')
                        i += 2
                        continue
                    i += 1
                    break
                word.append(rest[i])
                i += 1
            args.append("".join(word))
        else:
            j = i
            while j < len(rest) and rest[j] not in " \t":
                j += 1
            args.append(rest[i:j])
            i = j
    return args


def blanks(text):
    return " ".join(text.split())


def tokens(text, placeholders, ellipsis):
    """A text as a list of characters and wildcards (ANY)."""
    out, i = [], 0
    while i < len(text):
        if placeholders and text[i] == "%":
            if text.startswith("%%", i):
                out.append("%")
                i += 2
                continue
            m = PLACEHOLDER.match(text, i)
            if m:
                out.append(ANY)
                i = m.end()
                continue
        if ellipsis and text.startswith("...", i):
            out.append(ANY)
            i += 3
            continue
        out.append(text[i])
        i += 1
    return out


def literal_end(items):
    out = []
    for t in items:
        if t is ANY:
            break
        out.append(t)
    return out


def ends_agree(a, b):
    """The literal starts and ends of both lists agree as far as both go."""
    for x, y in ((a, b), (a[::-1], b[::-1])):
        p, q = literal_end(x), literal_end(y)
        k = min(len(p), len(q))
        if p[:k] != q[:k]:
            return False
        if ANY not in x and ANY not in y and len(p) != len(q):
            return False
    return True


def overlap(a, b):
    """True when some text matches both token lists (wildcards on either side)."""
    if not ends_agree(a, b):
        return False
    n, m = len(a), len(b)
    reach = [[False] * (m + 1) for _ in range(n + 1)]
    reach[0][0] = True
    for i in range(n + 1):
        for j in range(m + 1):
            if not reach[i][j]:
                continue
            if i < n and a[i] is ANY:
                reach[i + 1][j] = True  # the wildcard ends
                if j < m:
                    reach[i][j + 1] = True  # it swallows b's next token
            if j < m and b[j] is ANY:
                reach[i][j + 1] = True
                if i < n:
                    reach[i + 1][j] = True
            if i < n and j < m and a[i] is not ANY and b[j] is not ANY and a[i] == b[j]:
                reach[i + 1][j + 1] = True
    return reach[n][m]


def ui_forms(text):
    """The forms in which a manual may name a control's or menu's text."""
    text = text.split("\t")[0]
    text = text.replace("&&", "\0").replace("&", "").replace("\0", "&")
    text = blanks(text.replace("\r", " ").replace("\n", " "))
    forms = {text}
    for ending in ("...", "\u2026", ":"):
        if text.endswith(ending):
            forms.add(text[: -len(ending)].rstrip())
    return [f for f in forms if f]


class Language:
    def __init__(self, folder):
        entries = {}
        for path in sorted(glob.glob(os.path.join(folder, "*.txt"))):
            dlsc.read_source(path, entries)
        self.texts = [data.decode("cp1252") for data in entries.values()]
        self.ui = set()
        self.ui_patterns = []
        for text in self.texts:
            for form in ui_forms(text):
                if "%" in form:
                    self.ui_patterns.append(tokens(form, True, False))
                else:
                    self.ui.add(form)
        self.messages = [tokens(blanks(t.replace("\r", " ").replace("\n", " ")), True, False) for t in self.texts]

    def has_ui(self, name):
        name = blanks(name)
        if name in self.ui:
            return True
        wanted = tokens(name, False, False)
        return any(overlap(wanted, p) for p in self.ui_patterns)

    def has_message(self, name):
        wanted = tokens(blanks(name), False, True)
        return any(overlap(wanted, p) for p in self.messages)


def check_source(path, language, label):
    problems = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = re.match(r"^\.\s*(UI|MENU|MSG)(\s|$)", line.rstrip("\n"))
            if not m:
                continue
            macro = m.group(1)
            args = [groff_text(a) for a in macro_arguments(line.rstrip("\n")[m.end(1):])]
            if args and len(args) > 1 and PUNCTUATION.match(args[-1]):
                args = args[:-1]
            if macro != "MENU":
                args = args[:1]
            if not args or not all(a.strip() for a in args):
                problems.append(f"{path}:{number}: .{macro} without a name")
                continue
            for name in args:
                found = language.has_message(name) if macro == "MSG" else language.has_ui(name)
                if not found:
                    problems.append(f'{path}:{number}: .{macro} "{name}" is no text of the program ({label})')
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the manuals' names of program texts.")
    parser.add_argument("--lang", default=os.path.join(ROOT, "lang"),
                        help="folder with the language sources en/ and de/")
    parser.add_argument("sources", nargs="+")
    options = parser.parse_args(argv)
    languages = {}
    problems = []
    for source in options.sources:
        code = "de" if os.path.splitext(os.path.basename(source))[0].upper().endswith("GER") else "en"
        if code not in languages:
            languages[code] = Language(os.path.join(options.lang, code))
        problems += check_source(source, languages[code], f"lang/{code}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} name(s) in the manuals are no texts of the program")
        return 1
    print(f"{len(options.sources)} manual(s) checked: every name is a text of the program")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
