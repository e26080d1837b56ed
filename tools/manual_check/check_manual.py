#!/usr/bin/env python3
"""Checks that the manuals name only what the program shows, and their
wording (wording.py): German program texts set as named things, one German
term per thing in the manuals and the program's German texts, references to
chapters, sections and pictures that exist.

usage: check_manual.py [--lang FOLDER] [--glossary FILE] SOURCE.ms...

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
  .MSG: the whole text; a printf placeholder of the language text stands
    for what the program can put in its place: %s for any text, %d, %ld,
    %u and the like for a whole number, %x for hexadecimal digits, %f, %g
    and the like for a number with a fraction or exponent, %c for one
    character. "..." (or "\u2026") in the manual stands for text of the
    language file left out at its place (words, placeholders or both), never
    for text of the manual; a line break in the language text stands for a
    blank.
A last argument made only of punctuation is no name and is not checked.

The wording's reports say what is wrong and where; with any of them, too,
the exit status is 1. The German texts of FOLDER/de are checked against the
glossary once when a German source is among the sources.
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
import wording  # noqa: E402

PUNCTUATION = re.compile(r"^[.,:;()?!]+$")
# The endings that .MENU tells from a menu element (manual-punct in
# manual.tmac): another ending would print as one more element.
MENU_ENDINGS = {",", ".", ")", ":", ";", ").", "),", "):", ");", "?", "!"}
PLACEHOLDER = re.compile(r"%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?(hh|h|ll|l|L|I64|I32)?([diouxXeEfgGcspn])")
ELLIPSIS = None  # the manual's mark of left-out text


class Placeholder:
    """A printf placeholder of a language text: what may stand in its place."""

    DIGITS = "0123456789"
    KINDS = {  # conversion letter: (characters it may print, signs allowed at its start)
        "d": (DIGITS, "-+"), "i": (DIGITS, "-+"), "u": (DIGITS, ""), "o": ("01234567", ""),
        "x": (DIGITS + "abcdef", ""), "X": (DIGITS + "ABCDEF", ""),
        "e": (DIGITS + ".,eE+-", "-+"), "E": (DIGITS + ".,eE+-", "-+"),
        "f": (DIGITS + ".,", "-+"), "g": (DIGITS + ".,eE+-", "-+"), "G": (DIGITS + ".,eE+-", "-+"),
    }

    def __init__(self, conversion):
        self.text = conversion in "spn"
        self.one = conversion == "c"
        self.chars, self.signs = self.KINDS.get(conversion, ("", ""))

    def takes(self, char, first):
        """Whether the character may be part of what the placeholder prints."""
        if self.text or self.one:
            return True
        return char in self.chars or (first and char in self.signs)

# groff escapes a writer may use inside a name, and what they print.
ESCAPES = [
    (r"\e", "\\"), (r"\\", "\\"), (r"\-", "-"), (r"\&", ""), (r"\%", ""), (r"\:", ""),
    (r"\~", " "), (r"\ ", " "),
    (r"\(lq", "\u201c"), (r"\(rq", "\u201d"), (r"\(Bq", "\u201e"), (r"\(aq", "'"),
    (r"\(dq", '"'), (r"\(oq", "\u2018"), (r"\(cq", "\u2019"), (r"\(em", "\u2014"),
    (r"\(en", "\u2013"), (r"\(de", "\u00b0"), (r"\(mu", "\u00d7"), (r"\(*m", "\u00b5"),
    (r"\(mc", "\u00b5"), (r"\(ss", "\u00df"), (r"\(ti", "~"),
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


def language_tokens(text):
    """A language text as a list of characters and placeholders."""
    out, i = [], 0
    while i < len(text):
        if text.startswith("%%", i):
            out.append("%")
            i += 2
            continue
        m = PLACEHOLDER.match(text, i) if text[i] == "%" else None
        if m:
            out.append(Placeholder(m.group(5)))
            i = m.end()
            continue
        out.append(text[i])
        i += 1
    return out


def manual_tokens(text, ellipsis):
    """A name in a manual as a list of characters and (with ellipsis) ELLIPSIS marks."""
    out, i = [], 0
    while i < len(text):
        for mark in ("...", "\u2026") if ellipsis else ():
            if text.startswith(mark, i):
                out.append(ELLIPSIS)
                i += len(mark)
                break
        else:
            out.append(text[i])
            i += 1
    return out


def literal_part(items):
    """The characters up to the first mark or placeholder."""
    out = []
    for t in items:
        if not isinstance(t, str):
            break
        out.append(t)
    return out


def ends_agree(name, text):
    """The literal starts and ends of both lists agree as far as both go (a
    quick test before the full match)."""
    for x, y in ((name, text), (name[::-1], text[::-1])):
        p, q = literal_part(x), literal_part(y)
        k = min(len(p), len(q))
        if p[:k] != q[:k]:
            return False
        if len(p) == len(x) and len(q) == len(y) and len(p) != len(q):
            return False
    return True


def matches(name, text):
    """Whether a manual's name (characters and ELLIPSIS marks) names the
    language text (characters and placeholders): each mark stands for a run
    of the language text left out at its place, each placeholder not left out
    for manual text it can print, every other character for itself."""
    if not ends_agree(name, text):
        return False
    n, m = len(name), len(text)
    # States (i, j, inside): name[:i] matches text[:j]; inside: a run of the
    # name's characters stands for placeholder text[j] and it may go on.
    seen = set()
    todo = [(0, 0, False)]
    while todo:
        state = todo.pop()
        if state in seen:
            continue
        seen.add(state)
        i, j, inside = state
        if i == n and j == m and not inside:
            return True
        a = name[i] if i < n else None
        b = text[j] if j < m else None
        if inside:
            todo.append((i, j + 1, False))  # the placeholder's text ends
            if b.one:
                continue
            if a is ELLIPSIS and b.text and i < n:
                todo.append((i + 1, j, True))  # part of a text left out
            elif isinstance(a, str) and b.takes(a, False):
                todo.append((i + 1, j, True))
            continue
        if i < n and a is ELLIPSIS:
            todo.append((i + 1, j, False))  # the left-out text ends
            if j < m:
                todo.append((i, j + 1, False))  # it leaves out the text's next token
        if isinstance(b, Placeholder):
            if b.text:
                todo.append((i, j + 1, False))  # an empty text
                if a is ELLIPSIS:
                    todo.append((i + 1, j, True))
            if isinstance(a, str) and b.takes(a, True):
                todo.append((i + 1, j, True))
        elif isinstance(a, str) and a == b:
            todo.append((i + 1, j + 1, False))
    return False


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
                    self.ui_patterns.append(language_tokens(form))
                else:
                    self.ui.add(form)
        self.messages = [language_tokens(blanks(t.replace("\r", " ").replace("\n", " "))) for t in self.texts]

    def has_ui(self, name):
        name = blanks(name)
        if name in self.ui:
            return True
        wanted = manual_tokens(name, False)
        return any(matches(wanted, p) for p in self.ui_patterns)

    def has_message(self, name):
        wanted = manual_tokens(blanks(name), True)
        return any(matches(wanted, p) for p in self.messages)


def source_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def check_source(path, language, label):
    problems = []
    for number, line in enumerate(source_lines(path), 1):
        m = re.match(r"^\.\s*(UI|MENU|MSG)(\s|$)", line)
        if not m:
            continue
        macro = m.group(1)
        args = [groff_text(a) for a in macro_arguments(line[m.end(1):])]
        if args and len(args) > 1 and PUNCTUATION.match(args[-1]):
            if macro == "MENU" and args[-1] not in MENU_ENDINGS:
                problems.append(f'{path}:{number}: .MENU ends with "{args[-1]}", which manual.tmac does not know')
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
    parser.add_argument("--glossary", default=wording.GLOSSARY,
                        help="the German glossary: term | other words")
    parser.add_argument("sources", nargs="+")
    options = parser.parse_args(argv)
    languages = {}
    problems = []
    wordings = []
    glossary = wording.read_glossary(options.glossary)
    for source in options.sources:
        code = "de" if os.path.splitext(os.path.basename(source))[0].upper().endswith("GER") else "en"
        if code not in languages:
            languages[code] = Language(os.path.join(options.lang, code))
            if code == "de":
                wordings += wording.language_glossary_faults(os.path.join(options.lang, code), glossary)
                wordings += wording.language_answer_faults(os.path.join(options.lang, code))
                wordings += wording.language_separable_faults(os.path.join(options.lang, code))
                wordings += wording.language_colon_faults(os.path.join(options.lang, code))
                wordings += wording.language_bar_faults(os.path.join(options.lang, code))
        problems += check_source(source, languages[code], f"lang/{code}")
        lines = source_lines(source)
        wordings += wording.reference_faults(source, lines)
        wordings += wording.unit_faults(source, lines)
        wordings += wording.bar_word_faults(source, lines, code, macro_arguments, groff_text)
        if code == "de":
            wordings += wording.bare_german_names(source, lines, macro_arguments, groff_text)
            wordings += wording.bare_german_answers(source, lines, macro_arguments, groff_text)
            wordings += wording.separable_verb_faults(source, lines, macro_arguments, groff_text)
            wordings += wording.manual_glossary_faults(source, lines, glossary)
            wordings += wording.message_colon_faults(source, lines, macro_arguments, groff_text)
    for problem in problems + wordings:
        print(problem)
    if problems:
        print(f"{len(problems)} name(s) in the manuals are no texts of the program")
    if wordings:
        print(f"{len(wordings)} place(s) in the manuals or the German texts break a rule of their wording")
    if problems or wordings:
        return 1
    print(f"{len(options.sources)} manual(s) checked: every name is a text of the program, the wording keeps its rules")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
