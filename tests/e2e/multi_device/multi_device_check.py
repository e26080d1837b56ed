#!/usr/bin/env python3
"""Checks the data file converted from the two bus meters and the scanner
of multi_device_fixture (its channel lines, and its records as dumped by
live_mdfdump with family 8).

Worked out from the fixture's readings, every recording starting at
10:00:00 and one reading a second (i = 0..9):
  chan 1 "Bus1-W"  watts    1.000 + 0.050 i      mantissa 1000 + 50 i
  chan 2 "Bus1-V"  volts    230 + i              value (mV) 230000 + 1000 i
  chan 3 "Bus1-A"  amperes  5.000 + 0.100 i      mantissa 5000 + 100 i
  chan 4 "Bus2-V"  volts    2.000 + 0.025 i      mantissa 2000 + 25 i
  chan 5 "Scan3-CH1" volts    1.000 + 0.037 i      mantissa 1000 + 37 i
  chan 6 "Scan3-CH2" volts   -0.200 + 0.011 i at second i + 1 (none at 0)
The prefixes are the bus-meter and scanner texts, the device's row number,
and "-" with the unit (bus meters) or the scanner's channel. Every source samples once a second
(the scanner's rate index 4 is one second in its own table), so the file's
interval is 1 s and it holds one record a second from 0 to 10 s, the last
step of the scanner's second channel. Every record of every channel is
checked: a reading, or no value before a channel's first and after its
last reading.

    multi_device_check.py NAMES DUMP
"""
import sys

NAMES = ["Bus1-W", "Bus1-V", "Bus1-A", "Bus2-V", "Scan3-CH1", "Scan3-CH2"]
SECONDS = 11  # records at 0 .. 10 s


def expected(channel, second):
    """(field, value): field 5 the mantissa, 4 the value; None: no value."""
    first = 1 if channel == 5 else 0
    i = second - first
    if not 0 <= i <= 9:
        return None
    return [(5, 1000 + 50 * i), (4, 230000 + 1000 * i), (5, 5000 + 100 * i),
            (5, 2000 + 25 * i), (5, 1000 + 37 * i), (5, -200 + 11 * i)][channel]


def main():
    faults = []
    names = {}
    for line in open(sys.argv[1]).read().split("\n"):
        f = line.split(" ", 2)
        if len(f) == 3 and f[0] == "chan" and f[2]:
            names[int(f[1])] = f[2]
    got_names = [names.get(c + 1) for c in range(len(NAMES))]
    if got_names != NAMES or len(names) != len(NAMES):
        faults.append("channel names %s, expected %s" % (sorted(names.items()), NAMES))
    lines = open(sys.argv[2]).read().split("\n")
    head = lines[0].split()
    if head[:4] != ["channels", "63", "records", str(SECONDS)] or len(head) < 6 \
            or abs(float(head[5]) - 1.0) > 1e-9:
        faults.append("head '%s', expected six channels, %d records, interval 1 s" % (lines[0], SECONDS))
    seen = set()
    for line in lines[1:]:
        f = line.split()
        if len(f) < 7:
            continue
        time, channel, state = float(f[1]), int(f[2]), int(f[3])
        second = round(time)
        if abs(time - second) > 1e-6 or not 0 <= second < SECONDS or not 0 <= channel < len(NAMES):
            faults.append("a record at %s s for channel %d" % (f[1], channel))
            continue
        if (second, channel) in seen:
            faults.append("channel %d twice at %d s" % (channel, second))
        seen.add((second, channel))
        want = expected(channel, second)
        if want is None:
            if state != 0:
                faults.append("channel %d at %d s holds a value" % (channel, second))
            continue
        field, value = want
        got = float(f[field]) if state != 0 else None
        if got is None or abs(got - value) > 1e-6 * max(1, abs(value)):
            faults.append("channel %d at %d s: %s, expected %s" % (channel, second, got, value))
    if len(seen) != SECONDS * len(NAMES):
        faults.append("%d values, expected %d (six channels at 0 to 10 s)" % (len(seen), SECONDS * len(NAMES)))
    for fault in faults[:12]:
        print("FAIL: " + fault)
    if not faults:
        print("ok: six channels with their names, and every record at its second")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
