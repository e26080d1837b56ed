#!/usr/bin/env python3
"""Checks of the set-up check against the simulated meters' command log
("<second> <bus address> <line>" per line) and the saved set-up file.

    log_check.py send LOG ADDRESS EXPECTED   the settings the meter got (lines
                                             that ask nothing) are EXPECTED's,
                                             and a second or more lies between
                                             the clamp factor and the mode
    log_check.py has LOG ADDRESS LINE        the meter got the line
    log_check.py settings LOG ADDRESS        prints the settings the meter got
    log_check.py ini FILE GOLDEN             the profile file holds GOLDEN's
                                             lines (blank lines and line ends
                                             aside)
"""
import sys


def entries(log, address):
    out = []
    for raw in open(log, encoding="latin-1").read().split("\n"):
        parts = raw.split(" ", 2)
        if len(parts) == 3 and parts[1] == address:
            out.append((float(parts[0]), parts[2]))
    return out


def settings(log, address):
    return [(t, line) for t, line in entries(log, address) if not line.endswith("?")]


def lines_of(path):
    text = open(path, encoding="latin-1", newline="").read()
    return [l for l in text.replace("\r\n", "\n").split("\n") if l.strip()]


def main():
    what = sys.argv[1]
    if what == "send":
        got = settings(sys.argv[2], sys.argv[3])
        expected = open(sys.argv[4], encoding="latin-1").read().rstrip("\n").split("\n")
        lines = [line for _, line in got]
        if lines != expected:
            print("sent:", *lines, sep="\n  ")
            return 1
        pause = got[1][0] - got[0][0]
        if pause < 0.95:
            print("only %.3f s between the clamp factor and the mode command" % pause)
            return 1
        return 0
    if what == "has":
        return 0 if any(line == sys.argv[4] for _, line in entries(sys.argv[2], sys.argv[3])) else 1
    if what == "settings":
        for _, line in settings(sys.argv[2], sys.argv[3]):
            print(line)
        return 0
    if what == "ini":
        got, golden = lines_of(sys.argv[2]), lines_of(sys.argv[3])
        if got != golden:
            for i, (a, b) in enumerate(zip(got, golden)):
                if a != b:
                    print("line %d: got '%s', expected '%s'" % (i + 1, a, b))
                    break
            print("%d lines, expected %d" % (len(got), len(golden)))
            return 1
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
