#!/usr/bin/env python3
"""Checks the data file converted from the two simulated adapter units
(dumped by live_mdfdump): one record a second from 10:00:00 to 10:01:10;
channel 0 holds unit 2's first recording (readings 1000 + 7 i at second i,
i = 0..59), channel 1 unit 4's recording (2000 - 9 i at second 30 + i,
i = 0..40); outside its recording a channel holds no value. The readings
are the ones adapter_readout_fixture gave the stream encoder.

    conversion_check.py DUMP
"""
import sys


def expected(channel, second):
    if channel == 0:
        return 1000 + 7 * second if 0 <= second < 60 else None
    i = second - 30
    return 2000 - 9 * i if 0 <= i <= 40 else None


def main():
    lines = open(sys.argv[1]).read().split("\n")
    head = lines[0].split()
    faults = []
    if head[:6] != ["channels", "3", "records", "71", "interval", "1.000000"]:
        faults.append("head '%s'" % lines[0])
    seen = 0
    for line in lines[1:]:
        f = line.split()
        if len(f) < 6:
            continue
        record, time, channel, state, mantissa = int(f[0]), float(f[1]), int(f[2]), int(f[3]), int(f[5])
        want = expected(channel, record)
        got = mantissa if state != 0 else None
        if abs(time - record) > 1e-6 or got != want:
            faults.append("record %d channel %d at %.4f s: %s, expected %s" % (record, channel, time, got, want))
        seen += 1
    if seen != 142:
        faults.append("%d record lines, expected 142" % seen)
    for fault in faults[:10]:
        print("FAIL: " + fault)
    if not faults:
        print("ok: the converted values equal the encoder's readings at their grid times")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
