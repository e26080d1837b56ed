#!/usr/bin/env python3
"""Memory of two simulated family K loggers, written from the loggers'
formats, and what the driver must make of it.

Logger 5 is read page by page (program version 200) and keeps both blocks;
logger 7 is read in fast blocks (version 280) and keeps events only. The
readout uses a cut-off time that keeps all of logger 5 and the newest 150
events of logger 7.

    logger_memory.py config OUT.json      the simulator's configuration
    logger_memory.py golden OUT.mdv       the memory data file MEMTOFILE writes
    logger_memory.py items OUT.txt        the items GETMEMITEM and GETFFTDATA give

Formats (16-bit words, the newest record first):
  short event   ms high, ms low, day high | 0x8000, day low,
                code | hundredths << 6, value in 0.1 units
  curve event   ms high, ms low, day high, day low, n + 1, code,
                n samples (the newest at the record's time, 0.01 s apart)
  interval      (code << 29 | ms) high, low, day high, day low, m, m values
                (groups of the columns, group g g intervals earlier)
Interval lengths by code: 1 60 s, 2 600, 3 900, 4 3600, 5 86400, 6 10, 7 1,
0 300 s.
"""
import calendar
import json
import struct
import sys

SECONDS = {0: 300, 1: 60, 2: 600, 3: 900, 4: 3600, 5: 86400, 6: 10, 7: 1}
VINTLIM = 95
EPOCH_1990 = calendar.timegm((1990, 1, 1, 0, 0, 0))


def device_day(year, month, day):
    """Four-year cycles of 1461 days from a day 0 that begins a leap year."""
    yday = (calendar.timegm((year, month, day, 0, 0, 0)) - calendar.timegm((year, 1, 1, 0, 0, 0))) // 86400
    return (year // 4) * 1461 + (0 if year % 4 == 0 else (year % 4) * 365 + 1) + yday


def ms(h, m, s, milli=0):
    return ((h * 60 + m) * 60 + s) * 1000 + milli


def time1990(day, milli):
    return (day - device_day(1990, 1, 1)) * 86400 + milli / 1000.0


def short_event(day, milli, code, hundredths, value):
    return [milli >> 16, milli & 0xFFFF, (day >> 16) | 0x8000, day & 0xFFFF, (code & 0x3F) | (hundredths << 6),
            value & 0xFFFF]


def long_event(day, milli, code, samples):
    return [milli >> 16, milli & 0xFFFF, day >> 16, day & 0xFFFF, len(samples) + 1, code] + \
        [s & 0xFFFF for s in samples]


def interval_record(day, milli, code, values):
    stamp = (code << 29) | milli
    return [stamp >> 16, stamp & 0xFFFF, day >> 16, day & 0xFFFF, len(values)] + [v & 0xFFFF for v in values]


# Registers the simulator would otherwise fill with (address * 256 + r).
def base_registers(pver, spauf, typ, day, milli, serial):
    r = {42: 100, 43: 0, 97: 1, 48: 20, 49: 0,  # voltages and currents with 2 decimals
         45: 23000, 46: 3, 51: serial >> 16, 52: serial & 0xFFFF, 53: typ, 83: pver, 520: spauf,
         522: 6, 523: 3, 54: day >> 16, 55: day & 0xFFFF, 56: milli >> 16, 57: milli & 0xFFFF}
    for k in range(40):
        r[524 + k] = 0
        r[568 + k] = 0
    return r


DAY5 = device_day(2024, 5, 18)
DAY7 = device_day(2024, 5, 17)
CUTOFF = time1990(DAY7, ms(15, 30, 30))
COLUMNS = [4, 28, 29, 10 | 0x4000]  # U1N, WP (two registers), I1 of phase 2


def logger5_events():
    """The morning's events (those of the golden event text file), newest first."""
    e = []
    e += short_event(DAY5, ms(10, 0, 5), 24, 0, 30)         # end of phase 0
    e += short_event(DAY5, ms(10, 0, 2, 500), 20, 0, 900)   # its start
    e += long_event(DAY5, ms(10, 0, 2, 520), 0, [23100, 20000, 21000, 22000])
    e += short_event(DAY5, ms(9, 59, 0), 2, 150, 960)
    e += short_event(DAY5, ms(9, 58, 0), 47, 0, 1)
    e += short_event(DAY5, ms(9, 57, 0), 21, 0, 850)        # a start without an end
    e += short_event(DAY5, ms(9, 56, 0), 61, 0, 1234)
    e += short_event(DAY5, ms(9, 55, 0), 10, 20, 500)
    e += short_event(DAY5, ms(9, 54, 0), 53, 0, 1100)
    return e


def logger5_groups():
    """Interval records: (time, code, groups of (U1N V, WP, I1 A) in raw units)."""
    records = []
    for r, (h, code, count) in enumerate([(12, 3, 24), (6, 3, 24), (0, 0, 2)]):
        groups = []
        for g in range(count):
            n = r * 24 + g
            groups.append((23000 + (n % 7) * 11, 700000 + n * 123, 500 + g))
        records.append((time1990(DAY5, ms(h, 30 if code else 0, 0)), ms(h, 30 if code else 0, 0), code, groups))
    return records


def logger5_intervals():
    words = []
    for _, milli, code, groups in logger5_groups():
        values = []
        for u, wp, i in groups:
            values += [u, wp >> 16, wp & 0xFFFF, i]
        words += interval_record(DAY5, milli, code, values)
    return words


def logger7_events():
    return sum((short_event(DAY7, ms(18, 0, 0) - i * 60000, 1, 20, 900 + i % 50) for i in range(400)), [])


def day_and_ms(seconds):
    """DeviceDay and milliseconds of the day of seconds since 1990-01-01."""
    day, rest = divmod(int(seconds), 86400)
    return device_day(1990, 1, 1) + day, rest * 1000


def fill_memory(device, events=5000, intervals=18000):
    """Fills a logger's memory as a full memory holds it: both blocks
    (SPAUF 2), `events` short events a minute apart and `intervals` interval
    records of one group of the COLUMNS a minute apart, the newest at 18:00
    of the logger's clock day. The device is one of a configuration read
    back from its JSON file (register numbers as texts)."""
    regs = device["registers"]
    newest = time1990((register(device, 0, 54) << 16) | register(device, 0, 55), ms(18, 0, 0))
    words = []
    for i in range(events):
        day, milli = day_and_ms(newest - 60 * i)
        words += short_event(day, milli, 1, 20, 900 + i % 50)
    device["events"] = words
    words = []
    for i in range(intervals):
        day, milli = day_and_ms(newest - 60 * i)
        words += interval_record(day, milli, 1, [23000 + i % 100, (i >> 16) & 0xFFFF, i & 0xFFFF, 500])
    device["intervals"] = words
    regs["520"] = 2
    for k, c in enumerate(COLUMNS):
        regs[str(524 + k)] = c & 0x3FFF
        regs[str(568 + k)] = c >> 14


def config(now):
    t = now
    day7 = device_day(t.tm_year, t.tm_mon, t.tm_mday)
    r5 = base_registers(200, 2, 1, DAY5, ms(11, 0, 0), 4711)
    for k, c in enumerate(COLUMNS):
        r5[524 + k] = c & 0x3FFF
        r5[568 + k] = c >> 14
    r7 = base_registers(280, 3, 8, day7, ms(t.tm_hour, t.tm_min, t.tm_sec), 815)
    return {"devices": {
        "5": {"registers": r5, "events": logger5_events(), "intervals": logger5_intervals()},
        "7": {"registers": r7, "events": logger7_events(), "fast_block_words": 300},
    }}


def register(device, address, r):
    return device["registers"].get(str(r), device["registers"].get(r, (address * 256 + r) & 0xFFFF))


# The packed daily tables: one-register rows, then two-register rows (high
# register first on the device) stored as 32-bit little-endian values.
DAILY_ROWS = [
    [(r, 1) for r in range(22, 28)],
    [(28, 2), (30, 2)],
    [(r, 1) for r in range(32, 39)],
    [(r, 1) for r in range(388, 426)] + [(426, 2), (428, 1), (429, 2), (431, 1), (432, 2), (434, 1), (435, 1),
                                         (436, 1), (442, 2), (444, 1), (445, 2), (453, 1), (454, 1)],
]


def trimmed_events(words, cutoff):
    """The records newer than the cut-off, from the newest on."""
    out, p = [], 0
    while p + 6 <= len(words):
        stamp = ((words[p] << 16) | words[p + 1]) / 1000.0
        day = ((words[p + 2] & 0x7FFF) << 16) | words[p + 3]
        if time1990(day, stamp * 1000) < cutoff - 0.00001:
            break
        size = 6 if words[p + 2] & 0x8000 else 6 + words[p + 4] - 1
        out += words[p:p + size]
        p += size
    return out


def record(address, device, cutoff):
    regs = lambda r: register(device, address, r)  # noqa: E731
    events = trimmed_events(device.get("events", []), cutoff) if regs(520) != 1 else []
    intervals = []
    if regs(520) not in (0, 3):
        header = [(regs(524 + k) + regs(568 + k) * 16384) & 0xFFFF for k in range(40)]
        records = device.get("intervals", [])
        if records:  # all newer than the cut-off in this memory
            intervals = header + records
    harmonics = [regs(r) for r in list(range(132, 255)) + list(range(260, 383)) + list(range(777, 897)) +
                 list(range(905, 945))]
    daily = []
    for rows in DAILY_ROWS:
        block = []
        for r, n in rows:
            block += [regs(r)] if n == 1 else [regs(r + 1), regs(r)]
        daily.append(block)
    head = bytearray(256)
    struct.pack_into("<hiii", head, 0, address, 0, len(events), len(intervals))
    struct.pack_into("<hhiihhhIh", head, 14, 2, 2, (regs(54) << 16) | regs(55), (regs(56) << 16) | regs(57),
                     regs(522), regs(520), regs(523), (regs(51) << 16) | regs(52), regs(53))
    struct.pack_into("<4ihH", head, 38, *[len(b) for b in daily], VINTLIM, regs(45))
    body = bytes(head)
    for block in [events, intervals, harmonics] + daily:
        body += struct.pack("<%dH" % len(block), *block)
    return struct.pack("<I", len(body)) + body


def golden(cfg):
    out = b"TESDATA" + bytes([ord("T") ^ ord("E") ^ ord("S") ^ ord("D") ^ ord("A") ^ ord("T") ^ ord("A")])
    out += struct.pack("<H", 6)
    for address in (5, 7):
        out += record(address, cfg["devices"][str(address)], CUTOFF)
    return out


def items():
    """The items of logger 5's record as GETMEMITEM gives them: code,
    remaining, time, value (events in their units, curves in V, data points
    in V, Wh and A), unit code and duration; then logger 7's event count."""
    lines = []
    t = lambda h, m, s, milli=0: time1990(DAY5, ms(h, m, s, milli))  # noqa: E731
    # Events, vintlim 95 as stored: code 2 lasting 1.5 s at 96.0 % lies
    # above the limit and becomes 100 + phase.
    lines.append("E 24 -1 %.3f 3.0 1 0.00" % t(10, 0, 5))
    lines.append("E 20 -1 %.3f 90.0 1 0.00" % t(10, 0, 2, 500))
    for k, v in enumerate([231.0, 200.0, 210.0, 220.0]):
        lines.append("E 0 %d %.3f %.2f 2 0.00" % (3 - k, t(10, 0, 2, 520) - k * 0.01, v))
    lines.append("E 102 -1 %.3f 96.0 1 1.50" % t(9, 59, 0))
    lines.append("E 47 -1 %.3f 0.1 1 0.00" % t(9, 58, 0))
    lines.append("E 21 -1 %.3f 85.0 1 0.00" % t(9, 57, 0))
    lines.append("E 61 -1 %.3f 123.4 1 0.00" % t(9, 56, 0))
    lines.append("E 10 -1 %.3f 50.0 1 0.20" % t(9, 55, 0))
    lines.append("E 53 -1 %.3f 110.0 1 0.00" % t(9, 54, 0))
    for when, _, code, groups in logger5_groups():
        for g, (u, wp, i) in enumerate(groups):
            at = when - g * SECONDS[code]
            lines.append("I 4 3 %.3f %.2f 2" % (at, u / 100.0))
            lines.append("I 28 1 %.3f %.2f 8" % (at, wp / 10.0))
            lines.append("I %d 0 %.3f %.2f 3" % (COLUMNS[3], at, i / 100.0))
    # Harmonic tables from the simulator's registers (address * 256 + r):
    # code 132 (tenths), 260 (current decimals), 777 (whole), 905, 944.
    lines.append("FFT 141.2 15.40 2057 218.5 222.4")
    lines.append("EVENTS7 150")
    return lines


def main():
    what, path = sys.argv[1], sys.argv[2]
    import time
    if what == "config":
        with open(path, "w", encoding="utf-8") as f:
            json.dump(config(time.gmtime()), f)
    elif what == "golden":
        with open(sys.argv[3], encoding="utf-8") as f:
            cfg = json.load(f)
        with open(path, "wb") as f:
            f.write(golden(cfg))
    elif what == "items":
        with open(path, "w", encoding="ascii") as f:
            f.write("\n".join(items()) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
