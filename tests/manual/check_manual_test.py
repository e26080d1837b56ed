#!/usr/bin/env python3
"""The manuals' name and wording check on a small fixture: the good sources
pass, every wrong name and every break of the wording in the bad ones is
reported with its file and line, and the real manuals name only texts of the
program and keep the rules of their wording."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "tools", "manual_check", "check_manual.py")
FIXTURE = os.path.join(HERE, "fixture")


def run(*sources, lang=os.path.join(FIXTURE, "lang"), glossary=os.path.join(FIXTURE, "glossary_de.txt")):
    done = subprocess.run([sys.executable, CHECK, "--lang", lang, "--glossary", glossary, *sources],
                          capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout


def german_text_reports(folder):
    """The exit status of the check of a German source against the fixture
    language FOLDER, and its reports on that language's texts."""
    code, out = run(os.path.join(FIXTURE, "TEXTGER.ms"), lang=os.path.join(FIXTURE, folder))
    return code, reports(out, os.path.join(FIXTURE, folder, "de", "texts.txt"))


def reports(out, path):
    """The reports on one file: (line, text) in the order given."""
    return [tuple(line[len(path) + 1:].split(": ", 1)) for line in out.splitlines() if line.startswith(path + ":")]


class CheckManualTest(unittest.TestCase):
    def test_good_sources_pass(self):
        code, out = run(os.path.join(FIXTURE, "GOODENG.ms"), os.path.join(FIXTURE, "GOODGER.ms"))
        self.assertEqual(code, 0, out)

    def test_each_wrong_name_is_reported_with_its_line(self):
        bad = os.path.join(FIXTURE, "BADENG.ms")
        code, out = run(bad)
        self.assertEqual(code, 1)
        reported = [line.split(": ", 1) for line in out.splitlines() if line.startswith(bad)]
        expected = [
            ("3", '.MENU "Close"'),          # a menu item the program does not have
            ("4", '.UI "&File"'),            # written with the accelerator marker
            ("5", '.UI "Open...\\tCtrl+O"'),  # written with the key part
            ("6", '.UI "Channel"'),          # only a part of a text
            ("7", '.MSG "The file cannot be opened."'),  # the placeholder left out
            ("8", '.MSG "Recording stopped."'),          # only a part of a message
            # A changed word between left-out parts: "..." stands only for
            # text of the program left out at its place.
            ("9", '.MSG "There is room for ... automatic measuring'),
            ("10", '.MSG "There is room for some automatic'),  # a word where a number stands
            ("11", '.UI "Unit A"'),                            # likewise in a control's text
            ("12", ".UI without a name"),
            ("14", '.MENU ends with "!)."'),             # punctuation .MENU would print as an element
        ]
        self.assertEqual(len(reported), len(expected), out)
        for (where, text), (line, start) in zip(reported, expected):
            self.assertEqual(where, f"{bad}:{line}")
            self.assertTrue(text.startswith(start), text)
            if "without" not in start and "ends with" not in start:
                self.assertIn("is no text of the program (lang/en)", text)

    def test_german_source_is_checked_against_german_texts(self):
        code, out = run(os.path.join(FIXTURE, "BADGER.ms"))
        self.assertEqual(code, 1)
        self.assertIn('BADGER.ms:1: .MENU "File" is no text of the program (lang/de)', out)
        self.assertNotIn("Öffnen", out)

    def test_each_break_of_the_wording_is_reported_with_its_line(self):
        bad = os.path.join(FIXTURE, "BADGER.ms")
        code, out = run(bad)
        self.assertEqual(code, 1)
        found = sorted(reports(out, bad), key=lambda r: int(r[0]))
        expected = [
            ("8", '.UI "Gefunden:" stands bare in a German sentence (after "neben")'),
            ("10", '.UI "Uhrzeit" stands bare in a German sentence (after "die")'),
            ("12", '.UI "Gefunden:" stands bare in a German sentence (after "zeigt.")'),
            ("14", '"berechneter Kanal" where the German texts say Rechenkanal'),
            ("14", '"Papiergeschwindigkeit" where the German texts say Papiervorschub'),
            ("15", '"Kapitel 1.1" names a section as a chapter'),
            ("15", '"Abschnitt 1" names a chapter as a section'),
            ("16", '"siehe 1.1" gives a bare number: say chapter or section'),
            ("16", '"Abschnitt 1.2": the manual has no heading 1.2'),
            ("16", '"Abbildung 1" names no picture of the manual'),
            # The answers of a box named bare in the plain text: at a
            # sentence's start (also after a message that ends one), after
            # a comma that ends the sentence's own words, after "mit".
            ("17", 'the answer "Ja" stands bare in a German sentence (at the start of a sentence)'),
            ("17", 'the answer "Nein" stands bare in a German sentence (after "sie,")'),
            ("19", 'the answer "OK" stands bare in a German sentence (at the start of a sentence)'),
            ("19", 'the answer "Nein" stands bare in a German sentence (after "mit")'),
            # A name after such a comma: no list goes on there.
            ("23", '.UI "Zeitdauern" stands bare in a German sentence (after "Datei,")'),
            # A number parted from its unit by a blank or by the source's
            # line end (the unbreakable blank after 100 is right).
            ("25", '"500 ms": join the number and its unit with \\~'),
            ("25", '"20 s": join the number and its unit with \\~'),
            # Words that measure or count with a number are its unit too.
            ("27", '"9600 Baud": join the number and its unit with \\~'),
            ("27", '"128 KB": join the number and its unit with \\~'),
            ("28", '"31 Tage": join the number and its unit with \\~'),
            ("29", '"U DC": join the quantity and its kind of current with \\~'),
            # A number with its period after a word, which at a line's start
            # reads as a list's number.
            ("29", '"Adresse 3.": join the number with its period to the word before with \\~'),
            # A separable verb without its particle at the end of a clause:
            # the "auf" of "auf einmal" is none.
            ("30", '"listet" without "auf" at the end of its clause'),
            ("30", '"listen" without "auf" at the end of its clause'),
            # The glossary's other words; the term itself, which holds one of
            # them ("symbolischer Link"), is not reported in the good source.
            ("31", '"Link" where the German texts say symbolischer Link'),
            ("31", '"Verweis" where the German texts say symbolischer Link'),
            # A reference and its number parted; lines 15 and 16 join theirs
            # and are checked as references all the same.
            ("32", '"Kapitel 1": join the reference\'s word and its number with \\~'),
            ("33", '"Abschnitt 1.1": join the reference\'s word and its number with \\~'),
            # The status line under the toolbar given the status bar's
            # progress, the status bar given the status line's lamp.
            ("34", '"Statuszeile" with "Fortschritt": the Statuszeile is die Zeile unter der Werkzeugleiste'),
            ("35", '"Statusleiste" with "Schnittstellenlampe": the Statusleiste is die Leiste am unteren Rand'),
            # A quoted message with a whole sentence after its colon in
            # small letters.
            ("36", '"sie braucht 3 Bytes.": a whole sentence after a colon starts with a capital ("Sie ...")'),
        ]
        wording = [r for r in found if r[0] != "1"]
        self.assertEqual(len(wording), len(expected), out)
        for (line, text), (want_line, start) in zip(sorted(wording), sorted(expected)):
            self.assertEqual(line, want_line, out)
            self.assertTrue(text.startswith(start), text)

    def test_answers_named_bare_in_german_texts_are_reported(self):
        code, found = german_text_reports("lang_answers")
        self.assertEqual(code, 1)
        # A button's own label, the answers named as buttons and a legend
        # ("Nein: ...") are not reported.
        self.assertEqual(found, [
            ("2", 'the answer "Nein" stands bare in a German text (at the start of a sentence)'),
            ("2", 'the answer "Abbrechen" stands bare in a German text (after "sie;")'),
            ("3", 'the answer "Nein" stands bare in a German text (after "löscht")'),
            ("4", 'the answer "OK" stands bare in a German text (after "dann")'),
        ])

    def test_separable_verbs_of_german_texts_are_checked(self):
        code, found = german_text_reports("lang_verbs")
        self.assertEqual(code, 1)
        self.assertEqual(found, [("3", '"listet" without "auf" at the end of its clause')])

    def test_german_texts_are_checked_against_the_glossary(self):
        code, found = german_text_reports("lang_glossary")
        self.assertEqual(code, 1)
        self.assertEqual(found, [
            ("3", '"berechneter Kanal" where the German texts say Rechenkanal'),
            ("4", '"Papiergeschwindigkeit" where the German texts say Papiervorschub'),
        ])
        # The term itself and the texts of an English source are not checked.
        code, out = run(os.path.join(FIXTURE, "GOODENG.ms"), lang=os.path.join(FIXTURE, "lang_glossary"))
        self.assertNotIn("where the German texts say", out)


    def test_sentences_after_colons_and_the_bars_of_german_texts_are_checked(self):
        code, found = german_text_reports("lang_sentences")
        self.assertEqual(code, 1)
        # A legend, an instruction in the infinitive, a reference and a
        # phrase without a verb keep their small letter; a text that names
        # both bars is not judged.
        self.assertEqual(found, [
            ("2", '"sie braucht %s Bytes.": a whole sentence after a colon starts with a capital ("Sie ...")'),
            ("5", '"nur die ersten %d werden umgewandelt.": a whole sentence after a colon starts with a capital'
                  ' ("Nur ...")'),
            ("6", '"schalten Sie sie ein.": a whole sentence after a colon starts with a capital ("Schalten ...")'),
            ("10", '"Statuszeile" with "Fortschritt": the Statuszeile is die Zeile unter der Werkzeugleiste;'
                   ' "Fortschritt" belongs to the Statusleiste'),
        ])

    def test_each_bar_of_the_main_window_keeps_its_english_word(self):
        bars = os.path.join(FIXTURE, "BARSENG.ms")
        code, out = run(bars)
        self.assertEqual(code, 1)
        self.assertEqual(reports(out, bars), [
            ("4", '"status line" with "progress": the status line is the line under the toolbar;'
                  ' "progress" belongs to the status bar'),
            ("5", '"status bar" with "lamp": the status bar is the bar at the bottom of the window;'
                  ' "lamp" belongs to the status line'),
        ])


class ManualsTest(unittest.TestCase):
    def test_manuals_name_only_texts_of_the_program(self):
        names = ["MULTIENG", "MULTIGER"] + [f"MUL_{f}{code}" for f in "AIKOR" for code in ("ENG", "GER")]
        sources = [os.path.join(ROOT, "doc", "manual", n + ".ms") for n in names]
        missing = [s for s in sources if not os.path.isfile(s)]
        self.assertEqual(missing, [])
        code, out = run(*sources, lang=os.path.join(ROOT, "lang"),
                        glossary=os.path.join(ROOT, "tools", "manual_check", "glossary_de.txt"))
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
