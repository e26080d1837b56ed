#!/usr/bin/env python3
"""What the event conversion of the read-out dialog must make of the two
simulated loggers' memory (tests/win/family_k/logger_memory.py), worked out
from the loggers' event words, and the comparison with the converted file's
dump (live_mdfdump FILE 10 sets).

    kread_events.py DUMP [FIRST7]

FIRST7 is the number of logger 7's newest events that were read (all when
omitted). Prints one line per data set that differs and exits 1 then.

Each usable event (one with a name, not an end code 24..27 or 56..59)
becomes a data set, in time order over both loggers. Its title is
"ADDRESS/SERIAL DATE TIME NAME VALUE", then " (DURATION)" when it has one,
with the value "%.2f%%" (codes 60..62: "%.2f" of a tenth of it); the name
comes from the language texts and is only required to be there. A begin
code 20..23 or 52..55 takes the time to its end code (begin + 4) as its
duration and the end's value. An event whose time span meets a stored curve
gets the curve's samples 0.01 s apart as its records (curves of code 0 in
the percent row: the whole volts read as tenths of a percent) and a "~" in
its title; every other event one record without value at time 0.
"""
import datetime
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "win", "family_k"))
import logger_memory as mem  # noqa: E402

ORIGIN = datetime.datetime(1990, 1, 1)


def events_of(words):
    """Short events (time, code, value in its units, duration) and curves
    (start, samples oldest first), oldest first, from the newest-first words."""
    events, curves, p = [], [], 0
    while p + 6 <= len(words):
        milli = (words[p] << 16) | words[p + 1]
        day = ((words[p + 2] & 0x7FFF) << 16) | words[p + 3]
        t = mem.time1990(day, milli)
        if words[p + 2] & 0x8000:
            code = words[p + 4] & 0x3F
            duration = ((words[p + 4] >> 6) & 0x1FF) * 0.01 if code < 20 else 0.0
            events.append((t, code, words[p + 5] * 0.1, duration))
            p += 6
        else:
            n = words[p + 4] - 1
            samples = words[p + 6:p + 6 + n]  # the newest at the record's time
            curves.append((t - (n - 1) * 0.01, [s / 100.0 for s in reversed(samples)]))
            p += 6 + n
    events.reverse()
    curves.reverse()
    return events, curves


def clock(t):
    """Date and time of day with the fraction's trailing zeros removed."""
    whole = int(t)
    micro = int(round((t - whole) * 1e6))
    text = (ORIGIN + datetime.timedelta(seconds=whole)).strftime("%d.%m.%Y %H:%M:%S")
    if micro:
        text += ("." + "%06d" % micro).rstrip("0")
    return text


def compact(d):
    """Durations below a minute: seconds with their fraction ("01.5", "0.2")."""
    whole = int(d)
    fraction = ("%06d" % int(round((d - whole) * 1e6))).rstrip("0")
    if whole:
        return "%02d.%s" % (whole, fraction or "0")
    return "0." + fraction


def named(code):
    """Whether the driver has an event name for the code (a phase below 3,
    and none for 35, 39, 43, 47..51 and codes above 62)."""
    if code <= 34 or 52 <= code <= 59:
        return (code - (52 if code >= 52 else 0)) % 4 < 3
    return code in (36, 37, 38, 40, 41, 42, 44, 45, 46, 60, 61, 62)


def expected(first7):
    loggers = []
    for address, serial, words in ((5, 4711, mem.logger5_events()), (7, 815, mem.logger7_events())):
        events, curves = events_of(words)
        if address == 7 and first7 is not None:
            events = events[-first7:]
        loggers.append((address, serial, events, curves))
    sets = []
    for index, (address, serial, events, curves) in enumerate(loggers):
        for k, (t, code, value, duration) in enumerate(events):
            if 24 <= code <= 27 or 56 <= code <= 59 or not named(code):
                continue
            if 20 <= code <= 23 or 52 <= code <= 55:
                end = code + 4
                for t2, code2, value2, _ in events[k + 1:]:
                    if code2 == code:
                        duration = 0.01
                        break
                    if code2 == end:
                        duration, value = t2 - t, value2
                        break
            text = "%.2f" % (value * 0.1) if 60 <= code <= 62 else "%.2f%%" % value
            text += " (%s)" % compact(duration) if duration > 0 else " "
            records = ["0.0000 -"]
            for start, samples in curves:
                if start <= t + duration and t <= start + len(samples) * 0.01:
                    fraction = start - int(start)
                    records = ["%.4f %.1f" % (fraction + i * 0.01, int(s) / 10.0) for i, s in enumerate(samples)]
                    text += "~"
                    break
            # The title's blanks at its ends do not come back from the file.
            sets.append((t, index, "%d/%d %s " % (address, serial, clock(t)), text.rstrip(), records))
    sets.sort(key=lambda s: (s[0], s[1]))
    return [s[2:] for s in sets]


def dumped(path):
    sets = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("set "):
                sets.append([line.split(" ", 2)[2], []])
            elif line.startswith("channels "):
                continue
            elif sets:
                w = line.split()
                # record, time, channel, then state, value, mantissa, range of three lines
                sets[-1][1].append("%s %s" % (w[1], "%.1f" % float(w[4]) if w[3] == "2" else "-"))
    return sets


def main():
    first7 = int(sys.argv[2]) if len(sys.argv) > 2 else None
    want, got = expected(first7), dumped(sys.argv[1])
    bad = 0
    if len(want) != len(got):
        print("%d data sets, %d expected" % (len(got), len(want)))
        bad += 1
    for n, ((prefix, suffix, records), (title, values)) in enumerate(zip(want, got)):
        name = title[len(prefix):len(title) - len(suffix)]
        if not title.startswith(prefix) or not title.endswith(suffix) or not name.strip():
            print("set %d: title '%s', expected '%sNAME%s'" % (n, title, prefix, suffix))
            bad += 1
        if values != records:
            print("set %d: records %s, expected %s" % (n, values, records))
            bad += 1
    print("%d data sets compared, %d differences" % (min(len(want), len(got)), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
