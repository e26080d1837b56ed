#!/usr/bin/env python3
"""Checks what the simulated adapter units 2 and 4 received from the set-up
dialog (the "writes" log of tools/ptycom/akku_setup_devices.py) against the
frames the unit protocol prescribes for the set-up the test entered:

    start time 07:45 on day 2 (flag set), duration 25:70 -> 00:00 on day 3
    (flag set), rate index 6, change class 3, limit flag set, trigger on at
    level index 4, trigger values "-12" and "1-2" (-> -00012 and 00001)

Both units are of the old generation, so nothing is converted. Write
parameter frames carry data bytes 5 to 12 (index 0 = byte 5):

    7, 6    bytes 5, 6 zero, bytes 7 to 10 minute units, minute tens, hour
            units, hour tens, byte 11 the day
    2, 3, 8, 13   byte 5 the rate, change class, duration flag, limit flag
    4, 5    byte 5 = 8 for a negative value, the five digits from byte 10
            (most significant) down to byte 6
    9, 11, 10     byte 5 trigger, trigger level, start flag

Unit 2 is written on its own (send dialog, current unit), unit 4 after the
set-up file was loaded into it, when the changed set-up is sent before the
clocks are set. Then come to both units: the clock broadcast (parameter 14
cleared, parameter 0 the time, parameter 1 weekday, 7 and the week number,
parameter 14 minutes, hours, weekday, week and 7), the line-speed broadcast
(parameter 12, speed index 1), the clear command 2 addressed to each unit
and the start broadcast (command 8).

Usage: setup_check.py STATE_FILE
"""
import json
import sys
import time

SETUP = [
    (7, [0, 0, 5, 4, 7, 0, 2, 0]),
    (6, [0, 0, 0, 0, 0, 0, 3, 0]),
    (2, [6, 0, 0, 0, 0, 0, 0, 0]),
    (3, [3, 0, 0, 0, 0, 0, 0, 0]),
    (8, [1, 0, 0, 0, 0, 0, 0, 0]),
    (13, [1, 0, 0, 0, 0, 0, 0, 0]),
    (4, [8, 2, 1, 0, 0, 0, 0, 0]),
    (5, [0, 1, 0, 0, 0, 0, 0, 0]),
    (9, [1, 0, 0, 0, 0, 0, 0, 0]),
    (11, [4, 0, 0, 0, 0, 0, 0, 0]),
    (10, [1, 0, 0, 0, 0, 0, 0, 0]),
]


def week_number(t):
    d = (int(t) - 757400400) // 86400 if t >= 757400400 else 0
    return ((d + 6) // 7) % 256


def clock_frames(t):
    """The four clock writes for the host time t (local time, Sunday 0)."""
    lt = time.localtime(t)
    weekday = (lt.tm_wday + 1) % 7
    w = week_number(t)
    s, m, h = lt.tm_sec, lt.tm_min, lt.tm_hour
    return [
        (14, [0] * 8),
        (0, [0, 0, s % 10, s // 10, m % 10, m // 10, h % 10, h // 10]),
        (1, [weekday, 7, w & 15, w >> 4, 0, 0, 0, 0]),
        (14, [m % 10, m // 10, h % 10, h // 10, weekday, w & 15, w >> 4, 7]),
    ]


def main(path):
    state = json.load(open(path))
    writes = state.get("writes", [])
    failures = 0

    def fail(text):
        nonlocal failures
        failures += 1
        print("FAIL: " + text)

    for unit in (2, 4):
        log = []
        for w in writes:
            if w["unit"] != unit:
                continue
            entry = (w["to"], w["command"], w["param"], w["data"], w["time"])
            # A frame the program sent again (its second attempt) counts once.
            if log and log[-1][:4] == entry[:4]:
                continue
            log.append(entry)
        got = [e[:4] for e in log]
        want = [(unit, 4, p, d) for p, d in SETUP]
        clock_at = len(want)
        want += [(0, 4, p, d) for p, d in clock_frames(log[clock_at][4] if len(log) > clock_at else time.time())]
        want += [(0, 4, 12, None), (unit, 2, 0, None), (0, 8, 0, None)]
        if len(got) != len(want):
            fail("unit %d received %d frames, not %d: %r" % (unit, len(got), len(want), got))
            continue
        for i, (g, e) in enumerate(zip(got, want)):
            if e[3] is None:
                ok = g[:3] == e[:3] and (e[2] != 12 or g[3][0] == 1)
            elif i >= clock_at and i < clock_at + 4 and e[2] == 0:
                # The time written may lie a second or two before the first
                # clock frame arrived, or a second after it on a loaded
                # machine: compare it with that arrival.
                secs = lambda d: (d[6] + 10 * d[7]) * 3600 + (d[4] + 10 * d[5]) * 60 + d[2] + 10 * d[3]
                ok = g[:3] == e[:3] and g[3][:2] == [0, 0] and (secs(e[3]) - secs(g[3]) + 2) % 86400 <= 5
            elif i >= clock_at and i < clock_at + 4 and e[2] == 14 and e[3][7] == 7:
                ok = g[:3] == e[:3] and g[3][4:] == e[3][4:] and \
                    0 <= ((e[3][2] + 10 * e[3][3]) * 60 + e[3][0] + 10 * e[3][1]
                          - (g[3][2] + 10 * g[3][3]) * 60 - g[3][0] - 10 * g[3][1]) % 1440 <= 1
            else:
                ok = g == e
            if not ok:
                fail("unit %d frame %d: got %r, expected %r" % (unit, i, g, e))
        if not failures:
            print("ok: unit %d received its set-up, the clocks, the line speed, the clear and the start" % unit)
        u = state["units"][str(unit)]
        if u["end"] != u["start"]:
            fail("unit %d's memory was not cleared" % unit)
        if u["speed"] != 1:
            fail("unit %d runs at speed %d, not 1" % (unit, u["speed"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
