"""The manuals' wording, checked beside their names of program texts
(check_manual.py runs these):

- German sentences set a program text as a named thing: the word before a
  .UI says what it is ("die Schaltfläche OK", "im Feld Name:"), or the name
  continues a list of such names (after another name, "und", "oder",
  "bis", "sowie", or a comma that ends a remark on the name before: "(Modell
  und Firmware),"), heads a list item or a table cell, or follows a colon or
  opens a list in parentheses. After an article or a noun a
  device named by its model may stand ("der Kalibrator 74C", "die
  Bus-Multimeter K73"). A label bare in a sentence ("neben Gefunden:", "die
  Zeitachse die Uhrzeit") reads as a word of the sentence.
- The same holds for the answers of the program's boxes (Ja, Nein, OK,
  Abbrechen) where the plain text of a German source or a German text of
  the program names them without .UI: "Mit der Schaltfläche Nein ...",
  "die Schaltflächen Ja, Nein und Abbrechen", a legend "Nein: ...";
  never "Nein löscht sie" or "mit Nein ruhen ...".
- One German term per thing: the glossary (glossary_de.txt) gives each
  thing's term and the other words that must not stand for it, in the
  German manuals and in the program's German texts.
- A German separable verb keeps its particle at the end of its clause:
  "listet die Dateien auf", never "listet die Dateien".
- A number and its unit stand together: the plain text joins them with
  groff's unbreakable blank ("500\\~ms", "31\\~Tage", "9600\\~Baud"), never
  with a blank or a line end of the source, at which a line of the manual
  may break. So do a quantity's sign and its kind of current ("U\\~DC"), a
  reference and its number ("Kapitel\\~9"), and a number with its period
  and the word before it ("Adresse\\~3."), which at the start of a line
  would read as a list's number.
- A reference names a chapter as "chapter 3" ("Kapitel 3"), a section as
  "section 5.6" ("Abschnitt 5.6"), a picture as "Figure 1" ("Abbildung 1"),
  and each must exist in the manual.
- A whole German sentence after a colon starts with a capital, in the
  program's German texts and in a German source's quotes of them (.MSG):
  "passt nicht: Sie braucht ...".
- The main window's two bars keep their words: the status line
  (Statuszeile) under the toolbar, the status bar (Statusleiste) at the
  bottom; a sentence that gives one of them what only the other shows
  names the wrong one.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
GLOSSARY = os.path.join(HERE, "glossary_de.txt")

# Nouns that say what a program text is, in the forms the sentences use.
# One kind of control has one noun: a radio button is an Optionsfeld (not
# a "Wahl" or an "Einstellung"), a check box a Kontrollkästchen.
KINDS = set("""
    Schaltfläche Schaltflächen Feld Feldes Felder Feldern Liste Listen
    Kontrollkästchen Kontrollkästchens Optionsfeld Optionsfeldes Optionsfelder
    Optionsfeldern Gruppe Gruppen Spalte Spalten Zeile Zeilen Register
    Menü Menüs Befehl Befehls Befehle Befehlen Eintrag Eintrags Einträge
    Einträgen Dialog Dialogs Dialoge Dialogen Fenster Fensters Ansicht
    Ansichten Taste Tasten Antwort Antworten
    Form Funktion Verbindung Wort Rundgang Rundgänge Gerätefamilie
    Programm Programms Meldung Anzeige Lampe Überschrift
""".split())
LIST_WORDS = {"und", "oder", "bis", "sowie"}
# The start of a list of examples in parentheses.
EXAMPLES = {"(zum Beispiel", "(etwa", "(z. B."}
ARTICLES = set("der die das den dem des ein eine einen einem einer eines".split())
# Requests after which a sentence starts afresh.
SENTENCE_STARTS = re.compile(r"^\.\s*(PP|LP|IP|NH|SH|TL|AU|AI|DS|DE|TS|TE|PIC|CONTENTS|ce|sp|br|bp)\b")
# Macros that put a word of the sentence (their last argument may be its
# punctuation).
INLINE = {"KEY", "FILE", "WHOLE", "B", "I", "BI", "MSG"}


def last_word(text):
    """The word before a name: the last of the text, without an opening
    parenthesis and groff's \\c; "(" when the text ends in one (the name
    opens a list in parentheses of what the text named before)."""
    words = text.replace("\\c", " ").replace("\\&", " ").split()
    if words and (words[-1] == "(" or " ".join(words[-2:]) in EXAMPLES):
        return "("
    return words[-1].lstrip("(") if words else ""


def model_name(label):
    """A device named by its model: the last word holds a digit (74C, RV320)."""
    words = label.split()
    return bool(words) and any(ch.isdigit() for ch in words[-1])


def bare_german_names(path, lines, macro_arguments, groff_text):
    """Each .UI of a German source that stands bare in its sentence."""
    problems = []
    before = ("start", "")
    for number, line in enumerate(lines, 1):
        if line.startswith('.\\"') or line.startswith("'\\\""):
            continue
        if line.startswith("T{") or line.startswith("T};T{"):
            before = ("head", "")
            continue
        request = re.match(r"^\.\s*([A-Za-z]+)", line)
        if not request:
            if line.strip() and not line.startswith("T}"):
                # A comma after a name's remark goes on with the list; after a
                # sentence's words it does not ("als Datendatei, Nein ...").
                words = line.split()
                remark = before[0] == "name" and (line.lstrip().startswith("(")
                                                  or words[0].rstrip(",").lower() in LIST_WORDS)
                if before[0] == "text" and before[2]:
                    remark = True
                before = ("text", last_word(line), remark)
            continue
        name = request.group(1)
        args = macro_arguments(line[request.end():])
        if name == "IP":
            before = ("head", "")
        elif name in ("UI", "MENU"):
            if name == "UI" and args:
                label = groff_text(args[0])
                where = german_name_fault(before, label)
                if where:
                    problems.append(f'{path}:{number}: .UI "{label}" stands bare in a German sentence ({where}):'
                                    " say what it is (die Schaltfläche ..., das Feld ..., die Liste ...)")
            ending = args[-1] if len(args) > 1 and re.fullmatch(r"[.,:;()?!]+", args[-1]) else ""
            before = ("start", "") if ending.rstrip(")") in (".", "?", "!") and ending else ("name", "")
        elif name in INLINE:
            ending = args[-1] if len(args) > 1 else ""
            before = ("text", ending or "x", False)
        elif SENTENCE_STARTS.match(line) or name not in ("ft", "nr", "ds", "if", "ie", "el", "mso", "so"):
            before = ("start", "")
    return problems


def german_name_fault(before, label):
    """Why a name stands bare after what came before it, or None."""
    kind, word = before[:2]
    if kind in ("name", "head"):
        return None
    if kind == "start":
        return "at the start of a sentence"
    if word in KINDS or word.lower() in LIST_WORDS or word.endswith((":", "(")):
        return None
    if word.endswith(",") and before[2]:
        return None
    if (word.lower() in ARTICLES or word[:1].isupper()) and model_name(label):
        return None
    return f'after "{word}"'


# The answers of the program's boxes: words that name a button wherever they
# stand in a German sentence.
ANSWERS = {"Ja", "Nein", "OK", "Abbrechen"}
# What a word may carry around it and still be the answer.
WORD_EDGES = "\"'\u201e\u201c\u201d\u201a\u2018\u2019()"
NAME = object()  # a program text set with .UI or .MENU
START = object()  # the start of a sentence, a list item or a table cell


def core(word):
    """A word without its quotes, parentheses and ending punctuation."""
    return word.strip(WORD_EDGES).rstrip(".,;:!?").strip(WORD_EDGES)


def named(token):
    return token is NAME or (isinstance(token, str) and core(token).replace("&", "") in ANSWERS)


def bare_answers(tokens):
    """The answers that stand bare in a stream of words, NAME and START
    marks: (index, word, why) for each. An answer is named when the word
    before it says what it is (a noun of KINDS), when it continues a list
    of names (after a name with a comma, or "und", "oder" ... after a
    name), or when it heads a legend ("Nein: ...")."""
    faults = []
    for i, token in enumerate(tokens):
        if not isinstance(token, str) or core(token) not in ANSWERS:
            continue
        if token.strip(WORD_EDGES).endswith(":"):
            continue
        before = tokens[i - 1] if i else START
        if before is START:
            faults.append((i, token, "at the start of a sentence"))
            continue
        if before is NAME or core(before) in KINDS:
            continue
        if isinstance(before, str) and before.endswith(",") and named(before):
            continue
        if isinstance(before, str) and before.lower() in LIST_WORDS and i > 1 and named(tokens[i - 2]):
            continue
        faults.append((i, token, f'after "{before if isinstance(before, str) else "a name"}"'))
    return faults


SENTENCE_END = re.compile(r"[.!?][\u201c\u201d\"')]*$")


def words_of(text):
    """The words of a plain text, with START after each sentence's end."""
    tokens = []
    for word in text.split():
        tokens.append(word)
        if SENTENCE_END.search(word):
            tokens.append(START)
    return tokens


def plain_words(line, groff_text):
    """A text line of a source as its printed words (font changes gone)."""
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line.replace("\\c", ""))
    return words_of(groff_text(line))


def sentence_tokens(lines, macro_arguments, groff_text):
    """The words of a German source's sentences, NAME for each program text
    set with .UI or .MENU, START where a sentence, a list item or a table
    cell starts; and the line of each."""
    tokens, where = [START], [0]
    for number, line in enumerate(lines, 1):
        if line.startswith('.\\"') or line.startswith("'\\\""):
            continue
        if line.startswith("T{") or line.startswith("T};T{") or line.startswith("T}"):
            tokens.append(START)
            where.append(number)
            continue
        request = re.match(r"^\.\s*([A-Za-z]+)", line)
        if request:
            name = request.group(1)
            args = macro_arguments(line[request.end():])
            if name in ("UI", "MENU"):
                ending = args[-1] if len(args) > 1 and re.fullmatch(r"[.,:;()?!]+", args[-1]) else ""
                tokens.append(NAME)
                where.append(number)
                if ending.rstrip(")").endswith((".", "?", "!")):
                    tokens.append(START)
                    where.append(number)
            elif name == "MSG":
                # A message ends the sentence where it ends one; "..." at its
                # end stands for text left out, and the sentence goes on.
                message = " ".join(args[:1] + args[1:2]).rstrip()
                ends = SENTENCE_END.search(message) and not message.endswith(("...", "\u2026"))
                tokens.append(START if ends else "(a message)")
                where.append(number)
            elif name in INLINE:
                tokens.append("(a word)")  # a word of the sentence that names no answer
                where.append(number)
            elif name not in ("ft", "nr", "ds", "if", "ie", "el", "mso", "so"):
                tokens.append(START)
                where.append(number)
            continue
        for word in plain_words(line, groff_text):
            tokens.append(word)
            where.append(number)
    return tokens, where


def bare_german_answers(path, lines, macro_arguments, groff_text):
    """The answers that the plain text of a German source names bare."""
    tokens, where = sentence_tokens(lines, macro_arguments, groff_text)
    return [f'{path}:{where[i]}: the answer "{core(word)}" stands bare in a German sentence ({why}):'
            " say what it is (die Schaltfläche ..., mit der Schaltfläche ...)"
            for i, word, why in bare_answers(tokens)]


# German verbs whose particle goes to the end of the clause ("listet die
# Dateien auf"), each form with its particle; and the words with which a
# sentence goes on after a clause ("listet sie auf und ...").
SEPARABLE = {"listet": "auf", "listen": "auf", "listete": "auf", "listeten": "auf"}
CLAUSE_GOES_ON = {"und", "oder", "sowie", "aber"}


def particle_ends_clause(tokens, j, particle):
    """Whether word j is the particle at the end of a clause: punctuation
    after it, the sentence's end, a parenthesis or a word that goes on with
    the sentence."""
    word = tokens[j]
    after = tokens[j + 1] if j + 1 < len(tokens) else START
    return isinstance(word, str) and core(word) == particle and (
        word != core(word) or after is START
        or (isinstance(after, str) and (after in CLAUSE_GOES_ON or after.startswith("("))))


def unparted_verbs(tokens):
    """(index, verb) of each separable verb in a stream of words, NAME and
    START marks whose particle does not end one of its clauses before the
    sentence ends ("listet die Dateien", "listen bis zu 64 auf einmal")."""
    faults = []
    for i, token in enumerate(tokens):
        verb = token.strip(WORD_EDGES) if isinstance(token, str) else None
        if verb not in SEPARABLE:
            continue
        end = next((j for j in range(i + 1, len(tokens)) if tokens[j] is START), len(tokens))
        if not any(particle_ends_clause(tokens, j, SEPARABLE[verb]) for j in range(i + 1, end)):
            faults.append((i, verb))
    return faults


def separable_verb_faults(path, lines, macro_arguments, groff_text):
    """The separable verbs of a German source without their particle."""
    tokens, where = sentence_tokens(lines, macro_arguments, groff_text)
    return [f'{path}:{where[i]}: "{verb}" without "{SEPARABLE[verb]}" at the end of its clause'
            f' ({verb} ... {SEPARABLE[verb]})' for i, verb in unparted_verbs(tokens)]


def language_texts(folder):
    """(file, line number, text) for each text of a language folder, as
    its source writes it."""
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".txt"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if line.startswith("#") or "\t" not in line:
                    continue
                yield path, number, line.split("\t", 1)[1].rstrip("\n")


def language_separable_faults(folder):
    """The separable verbs of the German texts without their particle."""
    problems = []
    for path, number, text in language_texts(folder):
        text = re.sub(r"\\[rnt]", " ", text).replace("&", "")
        problems += [f'{path}:{number}: "{verb}" without "{SEPARABLE[verb]}" at the end of its clause'
                     for _, verb in unparted_verbs([START] + words_of(text))]
    return problems


def language_answer_faults(folder):
    """The answers that the German texts of a language folder name bare
    (a text that is only the answer itself is its button's label)."""
    problems = []
    for path, number, text in language_texts(folder):
        text = re.sub(r"\\[rnt]", " ", text).replace("&", "")
        if core(text) in ANSWERS:
            continue
        problems += [f'{path}:{number}: the answer "{core(word)}" stands bare in a German text ({why})'
                     for _, word, why in bare_answers([START] + words_of(text))]
    return problems


def words_pattern(words):
    """A pattern of whole words separated by blanks."""
    return re.compile(r"(?<!\w)" + r"\s+".join(words) + r"(?!\w)", re.IGNORECASE)


def read_glossary(path=GLOSSARY):
    """[(term, other word, pattern, term's pattern)]: each other word as a
    pattern of whole words, "*" standing for any ending of a word; the term's
    pattern takes each of its words inflected (the stem without an ending
    such as -e, -er, -en, then any ending: symbolischen Link)."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            term, _, others = line.partition("|")
            term = term.strip()
            term_pattern = words_pattern([re.escape(re.sub(r"(e[mnrs]?|s)$", "", w)) + r"\w*" for w in term.split()])
            for other in others.split(","):
                other = other.strip()
                if not other:
                    continue
                words = [re.escape(w[:-1]) + r"\w*" if w.endswith("*") else re.escape(w) for w in other.split()]
                entries.append((term, other, words_pattern(words), term_pattern))
    return entries


def glossary_faults(where, text, glossary):
    """The other words of the glossary in one text, as problem lines. An
    other word that is part of the term itself ("Link" in "symbolischer
    Link") is the term."""
    faults = []
    for term, _, pattern, term_pattern in glossary:
        terms = [m.span() for m in term_pattern.finditer(text)]
        faults += [f'{where}: "{m.group(0)}" where the German texts say {term}' for m in pattern.finditer(text)
                   if not any(a <= m.start() and m.end() <= b for a, b in terms)]
    return faults


def manual_glossary_faults(path, lines, glossary):
    problems = []
    for number, line in enumerate(lines, 1):
        if line.startswith('.\\"'):
            continue
        problems += glossary_faults(f"{path}:{number}", line, glossary)
    return problems


def language_glossary_faults(folder, glossary):
    """The other words of the glossary in a language folder's texts."""
    problems = []
    for path, number, text in language_texts(folder):
        problems += glossary_faults(f"{path}:{number}", text, glossary)
    return problems


# What follows a number as its unit: the signs of units, and the words that
# measure or count with it (spans of time, sizes of data, a line's speed,
# characters and records).
UNITS = ("ns ms µs s min h V mV kV A mA µA Hz kHz MHz W kW kWh VA var Ω kΩ MΩ °C % Bd mm dB "
         "cm m mm/h pt dpi bit bits Bit Bits Byte Bytes KB kB MB GB baud Baud "
         "Sekunde Sekunden Minute Minuten Stunde Stunden Tag Tage Tagen Woche Wochen Monat Monate Jahr Jahre "
         "second seconds minute minutes hour hours day days week weeks month months year years "
         "Zeichen characters Datensatz Datensätze Datensätzen record records").split()


def unit_pattern(units):
    """A pattern of any of the units, the longest first."""
    return "(?:" + "|".join(re.escape(u) for u in sorted(units, key=len, reverse=True)) + r")(?![\w/])"


# The words with which a reference names a chapter, a section or a picture.
REFERENCE_WORDS = ("chapters? sections? Kapitel Kapiteln Abschnitte? Abschnitten Figure Abbildung").split()
# A blank of the source at which a line of the manual may break: blanks, or
# the end of the source's line.
BLANK = r"(?:[ \t]+|[ \t]*\n[ \t]*)"
# The pieces that a plain blank must not part, each with what to do.
JOINS = [
    (re.compile(r"(?<![\w.,#])[-+]?\d+(?:[.,]\d+)?" + BLANK + unit_pattern(UNITS)),
     "join the number and its unit with \\~ (a line of the manual may break at a blank)"),
    # A quantity's sign and its kind of current: U DC, I AC.
    (re.compile(r"(?<![\w\\])[A-Z]" + BLANK + r"(?:AC\+DC|ACDC|AC|DC)(?![\w+])"),
     "join the quantity and its kind of current with \\~ (a line of the manual may break at a blank)"),
    # A reference and its number: "Kapitel 9" broken before its number
    # leaves the number alone at a line's start.
    (re.compile(r"(?<!\w)(?:" + "|".join(REFERENCE_WORDS) + ")" + BLANK + r"\d+(?:\.\d+)*"),
     "join the reference's word and its number with \\~ (a line of the manual may break at a blank)"),
    # A number with its period after a word (an address, an ordinal: "Adresse
    # 3.", "Gerät 1. bis 10.") reads as a list's number at the start of a line.
    (re.compile(r"[^\s\\]+" + BLANK + r"\d+\.(?=\s|$)"),
     "join the number with its period to the word before with \\~ (at the start of a line of the manual"
     " it reads as a list's number)"),
]


def unit_faults(path, lines):
    """The pieces of the plain text that a blank or a line end of the source
    parts: a number and its unit, a quantity and its kind of current, a
    number with its period and the word before it."""
    text, line_of = "", []
    for number, line in enumerate(lines, 1):
        if line.startswith(".") or line.startswith("'"):
            line = ""
        # Escapes that print a unit's sign count as the sign; \~ joins.
        line = line.replace("\\(de", "\u00b0").replace("\\(*m", "\u00b5").replace("\\~", "\u00a0")
        text += line + "\n"
        line_of += [number] * (len(line) + 1)
    faults = []
    for pattern, what in JOINS:
        faults += [(m.start(), f'{path}:{line_of[m.start()]}: "{" ".join(m.group(0).split())}": {what}')
                   for m in pattern.finditer(text)]
    return [fault for _, fault in sorted(faults)]


REFERENCE = re.compile(
    r"\b(?P<word>" + "|".join(REFERENCE_WORDS + ["see", "siehe"]) + ")"
    r"\s+(?P<number>\d+(?:\.\d+)*)(?:\s+(?:to|bis)\s+(?P<last>\d+(?:\.\d+)*))?")
CHAPTER_WORDS = {"chapter", "chapters", "kapitel", "kapiteln"}
SECTION_WORDS = {"section", "sections", "abschnitt", "abschnitte", "abschnitten"}
FIGURE_WORDS = {"figure", "abbildung"}


def reference_faults(path, lines):
    """References to chapters, sections and pictures that the manual does
    not have, or that name a section a chapter."""
    headings, counters, pictures = set(), [], 0
    for line in lines:
        head = re.match(r"\.NH(?:\s+(\d+))?\s*$", line)
        if head:
            level = max(int(head.group(1) or 1), 1)
            counters = (counters + [0] * level)[:level]
            counters[-1] += 1
            headings.add(".".join(map(str, counters)))
        elif re.match(r"\.PIC\b", line):
            pictures += 1
    # The text lines joined, so that a reference broken over two lines is
    # read whole; each position knows its line.
    text, line_of = "", []
    for number, line in enumerate(lines, 1):
        if line.startswith("."):
            continue
        # The unbreakable blank of a reference ("Kapitel\~3") as blanks of
        # its length.
        text += line.replace("\\~", "  ") + " "
        line_of += [number] * (len(line) + 1)
    problems = []
    for m in REFERENCE.finditer(text):
        word = m.group("word").lower()
        numbers = [m.group("number")] + ([m.group("last")] if m.group("last") else [])
        where = f"{path}:{line_of[m.start()]}"
        found = " ".join(m.group(0).split())
        if word in FIGURE_WORDS:
            if not 1 <= int(numbers[0].split(".")[0]) <= pictures or "." in numbers[0]:
                problems.append(f'{where}: "{found}" names no picture of the manual ({pictures} pictures)')
            continue
        for n in numbers:
            if word in CHAPTER_WORDS and "." in n:
                problems.append(f'{where}: "{found}" names a section as a chapter')
            elif word in SECTION_WORDS and "." not in n:
                problems.append(f'{where}: "{found}" names a chapter as a section')
            elif word in ("see", "siehe"):
                problems.append(f'{where}: "{found}" gives a bare number: say chapter or section')
            elif n not in headings:
                problems.append(f'{where}: "{found}": the manual has no heading {n}')
    return problems


# The main window's two bars, each with its own word: the status line under
# the toolbar (the trigger, the channels, the program's state, the records,
# the lamps, the list of a file's data sets) and the status bar at the
# bottom of the window (what the thing under the mouse pointer does, what a
# long operation is doing and its progress). A sentence that names one of
# them with what only the other shows names the wrong one. Each entry: the
# source's language, the word, what it is, the words of what only the other
# one shows (patterns of whole words, regardless of case).
BARS = [
    ("de", "Statuszeile", "die Zeile unter der Werkzeugleiste",
     [r"Fortschritt\w*", r"unten", r"unteren", r"Mauszeiger\w*"]),
    ("de", "Statusleiste", "die Leiste am unteren Rand des Fensters",
     [r"\w*lampe\w*", r"Trigger\w*", r"Kanäle\w*", r"Messreihe\w*", r"oben"]),
    ("en", "status line", "the line under the toolbar",
     [r"progress", r"bottom", r"mouse pointer", r"hints?"]),
    ("en", "status bar", "the bar at the bottom of the window",
     [r"lamps?", r"trigger", r"channels", r"data sets?", r"top"]),
]


def bar_faults_in(where, text, code):
    """The bars named in one sentence (or text) with what only the other
    bar shows, as problem lines; a sentence that names both is not judged."""
    named = [(word, what, others) for lang, word, what, others in BARS
             if lang == code and words_pattern(word.split()).search(text)]
    if len(named) != 1:
        return []
    word, what, others = named[0]
    other = next(w for lang, w, _, _ in BARS if lang == code and w != word)
    faults = []
    for pattern in others:
        m = re.search(r"(?<!\w)" + pattern + r"(?!\w)", text, re.IGNORECASE)
        if m:
            faults.append(f'{where}: "{word}" with "{m.group(0)}": the {word} is {what};'
                          f' "{m.group(0)}" belongs to the {other}')
    return faults


def sentences(tokens, where):
    """(line, text) of each sentence of a token stream: its words joined."""
    out, words, first = [], [], None
    for token, line in zip(tokens + [START], where + [0]):
        if token is START:
            if words:
                out.append((first, " ".join(words)))
            words, first = [], None
        elif isinstance(token, str):
            words.append(token)
            first = first or line
    return out


def bar_word_faults(path, lines, code, macro_arguments, groff_text):
    """The sentences of a source that give one bar what the other shows."""
    tokens, where = sentence_tokens(lines, macro_arguments, groff_text)
    problems = []
    for line, text in sentences(tokens, where):
        problems += bar_faults_in(f"{path}:{line}", text, code)
    return problems


def language_bar_faults(folder):
    """The German texts that give one bar what the other shows."""
    problems = []
    for path, number, text in language_texts(folder):
        problems += bar_faults_in(f"{path}:{number}", re.sub(r"\\[rnt]", " ", text), "de")
    return problems


# A whole sentence after a colon starts with a capital ("passt nicht: Sie
# braucht ..."); a list, a phrase without a verb of its own or an
# instruction in the infinitive keeps its small letter ("Nein: eine Datei
# für alle Geräte.", "Ja: speichern und weitermachen."). A clause is taken
# as a whole sentence when it opens with a word that opens a subject
# (a pronoun, an article, a determiner, "nur", "nicht", "zu viele") and a
# finite verb follows, when it opens with a finite verb, or when "Sie"
# follows its first word (an instruction: "schalten Sie ... ein").
CLAUSE_OPENERS = set("""
    sie er es ich wir ihr man der die das den dem des ein eine einer eines einem einen
    kein keine keiner keines keinem keinen sein seine seiner seines seinem seinen
    ihre ihrer ihres ihrem ihren dieser diese dieses diesem diesen jeder jede jedes
    jedem jeden alle beide beiden viele manche nur nicht zu
""".split())
FINITE_VERBS = set("""
    ist sind war waren wird werden wurde wurden hat haben hatte hatten kann können
    konnte konnten muss müssen musste mussten soll sollen sollte sollten darf dürfen
    will wollen mag gibt fehlt fehlen bleibt bleiben liegt liegen enthält enthalten
""".split())
# Small words ending in "t" that are no verb.
NO_VERBS = set("""
    nicht jetzt erst selbst meist zuletzt mit seit damit somit samt nebst weit
    leicht gut breit bereit spät acht recht direkt exakt korrekt halt sonst
""".split())


def finite_verb(word):
    """Whether a word may be a finite verb: one of the common ones, or a
    small word ending in "t" (braucht, passt, folgt, enthält)."""
    word = word.strip(WORD_EDGES + ".,;:!?")
    return word in FINITE_VERBS or (len(word) > 2 and word.islower() and word.endswith("t")
                                    and word not in NO_VERBS)


def small_sentences_after_colons(text):
    """The clauses of a text that follow a colon as a whole sentence but
    start with a small letter."""
    faults = []
    # "..." stands for left-out text, not for a sentence's end.
    text = text.replace("...", "\u2026")
    for m in re.finditer(r":\s+(?=\S)", text):
        rest = text[m.end():]
        end = re.search(r"[.!?;](\s|$)", rest)
        clause = rest[:end.start() + 1] if end else rest
        words = clause.split()
        first = words[0].strip(WORD_EDGES + ",")
        if not first[:1].islower():
            continue
        if ((first in CLAUSE_OPENERS and any(finite_verb(w) for w in words[1:]))
                or first in FINITE_VERBS or (len(words) > 1 and words[1].strip(",") == "Sie")):
            faults.append(clause)
    return faults


def colon_fault(where, clause):
    return (f'{where}: "{clause}": a whole sentence after a colon starts with a capital'
            f' ("{clause[:1].upper()}{clause[1:].split(" ", 1)[0]} ...")')


def language_colon_faults(folder):
    """The German texts with a whole sentence after a colon in small letters."""
    problems = []
    for path, number, text in language_texts(folder):
        text = re.sub(r"\\[rnt]", " ", text)
        problems += [colon_fault(f"{path}:{number}", c) for c in small_sentences_after_colons(text)]
    return problems


def message_colon_faults(path, lines, macro_arguments, groff_text):
    """The messages a German source quotes (.MSG) with a whole sentence after
    a colon in small letters."""
    problems = []
    for number, line in enumerate(lines, 1):
        m = re.match(r"^\.\s*MSG(\s|$)", line)
        args = macro_arguments(line[m.end():]) if m else []
        if args:
            problems += [colon_fault(f"{path}:{number}", c)
                         for c in small_sentences_after_colons(groff_text(args[0]))]
    return problems
