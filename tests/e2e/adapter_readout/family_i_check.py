#!/usr/bin/env python3
"""Checks the data file converted from one family I memory dump that holds
bus meter 1's recording and the recordings of adapter units 2 and 4 (its
channel lines, and its records as dumped by live_mdfdump with family 8).

Worked out from adapter_readout_fixture's readings, all on one day, one
reading a second, the file's time origin the earliest start (unit 2,
10:00:00), one record a second from 0 to 70 s:
  chan 1 "Bus1-V"     bus meter 1, volts DC from 10:00:05: 2000 + 25 i
                      (range 3, the mantissa) at second 5 + i, i = 0..9
  chan 2 "Adapter 1"  unit 2's first recording from 10:00:00: 1000 + 7 i at
                      second i, i = 0..59
  chan 3 "Adapter 2"  unit 4's recording from 10:00:30: 2000 - 9 i at second
                      30 + i, i = 0..40
The work streams come first, then the adapter units in their row order.
An adapter channel is named by the unit's entry in the dump file (unit 2
the first, unit 4 the second), and its readings of range 2 carry one
decimal: the value is the reading / 10. Outside its recording a channel
holds no value.

    family_i_check.py NAMES DUMP
"""
import sys

NAMES = ["Bus1-V", "Adapter 1", "Adapter 2"]
RECORDS = 71


def expected(channel, second):
    """(dump field, value): 5 the mantissa, 4 the value; None: no value."""
    if channel == 0:
        return (5, 2000 + 25 * (second - 5)) if 5 <= second <= 14 else None
    if channel == 1:
        return (4, (1000 + 7 * second) / 10) if second <= 59 else None
    return (4, (2000 - 9 * (second - 30)) / 10) if 30 <= second <= 70 else None


def main():
    faults = []
    names = {}
    for line in open(sys.argv[1]).read().split("\n"):
        f = line.split(" ", 2)
        if len(f) == 3 and f[0] == "chan" and f[2]:
            names[int(f[1])] = f[2]
    if [names.get(c + 1) for c in range(len(NAMES))] != NAMES or len(names) != len(NAMES):
        faults.append("channel names %s, expected %s" % (sorted(names.items()), NAMES))
    lines = open(sys.argv[2]).read().split("\n")
    if lines[0].split()[:6] != ["channels", "7", "records", str(RECORDS), "interval", "1.000000"]:
        faults.append("head '%s', expected channels 7 (three), %d records a second apart" % (lines[0], RECORDS))
    seen = 0
    for line in lines[1:]:
        f = line.split()
        if len(f) < 6:
            continue
        record, time, channel, state = int(f[0]), float(f[1]), int(f[2]), int(f[3])
        want = expected(channel, record)
        got = (5 if channel == 0 else 4, float(f[5 if channel == 0 else 4])) if state != 0 else None
        if abs(time - record) > 1e-6 or (got is None) != (want is None) or (
                got and abs(got[1] - want[1]) > 1e-6 * max(1, abs(want[1]))):
            faults.append("record %d channel %d at %.4f s: %s, expected %s" % (record, channel, time, got, want))
        seen += 1
    if seen != 3 * RECORDS:
        faults.append("%d values, expected %d" % (seen, 3 * RECORDS))
    for fault in faults[:12]:
        print("FAIL: " + fault)
    if not faults:
        print("ok: the meter's and both units' channels with their names, every reading at its second")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
