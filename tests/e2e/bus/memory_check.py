#!/usr/bin/env python3
"""Builds the files a memory readout must give from a simulator's state and
compares them with what the program wrote, byte by byte.

    memory_check.py dump STATE FILE ADDRESS...   the bus-meter dump file holds
                                                 exactly these meters' entries;
                                                 "uN" is the entry of adapter
                                                 unit N's image (these come
                                                 first, as the reader prepared
                                                 them)
    memory_check.py line STATE PREFIX ADDRESS... each line meter's text image
    memory_check.py akku STATE FILE UNIT...      each unit's record and memory
    memory_check.py clocks STATE OUTPUT ADDRESS... each bus meter's clock set
                                                 once to the PC's time, its
                                                 stamp with it, and read back
                                                 as the fixture's OUTPUT says
    memory_check.py self-test

The only bytes not known in advance are the PC's time of the reading (and,
in a dump entry, the milliseconds between the meters' readings): they are
checked for range, the rest for equality. The layouts are written here from
the file descriptions, not taken from the program.
"""
import json
import struct
import sys


def xor(data):
    v = 0
    for b in data:
        v ^= b
    return v


def bus_number(flag, digits):
    """A flag symbol and six digits, least significant first."""
    value = 0
    for d in reversed(digits):
        value = value * 10 + (d & 0xF)
    e = flag & 0x1F
    if e >= 16:
        e -= 32
    # value / 10^5 x 10^e in whole numbers where it is one
    shift = e - 5
    v = value * 10 ** shift if shift >= 0 else int(value / 10 ** -shift)
    return -v if flag & 0x20 else v


def meter_entry(st):
    """(header, data) of a bus meter's dump entry."""
    end, half, seg = st["end"], st["half"], st["start_segment"]
    digits = end * 2 + half
    blocks = (digits + 255) // 256
    start = seg * 4096
    if end < start:
        blocks += (31 - seg) * 32
        digits += (31 - seg) * 32 * 256
    first = seg * 32
    memory = bytes.fromhex(st["memory"])
    data = b"".join(memory[128 * ((first + i) % 992):128 * ((first + i) % 992) + 128] for i in range(blocks))
    p6 = st["p6"]  # symbols 7, 8, 9, 10
    v1 = ((p6[2] & 0xF) + (p6[3] & 7) * 16) * 10
    v2 = ((p6[0] & 0xF) + (p6[1] & 7) * 16) * 10 + 200
    stamp = st["stamp"]
    stamp_ok = stamp[0] == 0x80 | (15 ^ stamp[1] ^ stamp[2] ^ stamp[3] ^ stamp[4])
    stamp_time = int.from_bytes(bytes(stamp[1:5]), "little") if stamp_ok else 0
    clock = bytes(4) + bytes(4) + bytes(st["clock"] + st["date"]) + struct.pack(
        "<iii", st["counter0"], stamp_time - (1 << 32) if stamp_time >= 1 << 31 else stamp_time, st["counter1"])
    signed = st["signed"]
    signed_value = -(signed & 0x7F) if signed & 0x80 else signed & 0x7F
    if not -100 <= signed_value <= 100:
        signed_value = 0
    header = struct.pack("<hhii", blocks, st["address"], digits - 1, 0x01031300)
    header += struct.pack("<iiii", bus_number(*st["number5"]), bus_number(*st["number4"]), v1, v2)
    header += clock + struct.pack("<hhh", signed_value, 2, st["mode"])
    header += bytes(128 - len(header))
    assert len(header) == 128
    return header, data


def check_range(what, got, fields, failures):
    for name, at, top in fields:
        if not 0 <= got[at] < top:
            failures.append("%s: %s %d out of range" % (what, name, got[at]))


def compare(what, got, want, skip, failures):
    """Byte by byte outside the skipped offsets; the first difference."""
    if len(got) != len(want):
        failures.append("%s: %d bytes, expected %d" % (what, len(got), len(want)))
    for i in range(min(len(got), len(want))):
        if i in skip:
            continue
        if got[i] != want[i]:
            failures.append("%s: byte %d is %02X, expected %02X" % (what, i, got[i], want[i]))
            return


def unit_entry_failures(u, n, entry):
    """A prepared entry holding unit n's image: the header {blocks, address,
    length, 0} twice, then the image: u32 length, the unit's 110-byte record,
    its memory, the block table and its u16 entry count, zeros to the whole
    block. The record's fields that the unit's settings decide are compared;
    the block table is left to the image tests."""
    failures = []
    blocks, address, length, zero = struct.unpack_from("<hhii", entry)
    what = "entry of unit %d" % n
    memory = bytes.fromhex(u["memory"])[u["start"]:u["end"]]
    image = entry[256:256 + length]
    if (blocks, address, zero) != ((length + 127) // 128, n, 0) or any(entry[12:128]):
        failures.append("%s: header %s" % (what, entry[:16].hex()))
    elif entry[:128] != entry[128:256]:
        failures.append("%s: the two header copies differ" % what)
    elif len(entry) != 256 + 128 * blocks or any(entry[256 + length:]):
        failures.append("%s: %d bytes for %d blocks, or padding not zero" % (what, len(entry), blocks))
    elif struct.unpack_from("<I", image)[0] != length or image[114:114 + len(memory)] != memory:
        failures.append("%s: image length or memory differs" % what)
    else:
        count = struct.unpack_from("<H", image, length - 2)[0]
        if 114 + len(memory) + 4 * count + 2 != length:
            failures.append("%s: %d block-table entries in %d bytes" % (what, count, length))
        for offset, want in unit_record_fields(u):
            if offset != 101 and image[4 + offset:4 + offset + len(want)] != want:
                failures.append("%s: record bytes %d.. are %s, expected %s" %
                                (what, offset, image[4 + offset:4 + offset + len(want)].hex(), want.hex()))
    return failures


def check_dump(state, path, addresses):
    failures = []
    got = open(path, "rb").read()
    want = b"K75DATA" + bytes([xor(b"K75DATA")]) + struct.pack("<H", 5)
    # The units' entries first: compared field by field, then taken as found.
    while addresses and str(addresses[0]).startswith("u"):
        n = int(addresses.pop(0)[1:])
        at = len(want)
        blocks = struct.unpack_from("<h", got, at)[0] if at + 2 <= len(got) else 0
        entry = got[at:at + 256 + 128 * max(blocks, 0)]
        failures += unit_entry_failures(state["units"][str(n)], n, entry)
        want += entry
    skip = set()
    for a in addresses:
        st = dict(state["meters"][str(a)], address=a)
        header, data = meter_entry(st)
        at = len(want)
        for copy in (0, 1):
            # PC time (4 bytes) and tick offset (4 bytes) of the clock record
            skip.update(range(at + 128 * copy + 28, at + 128 * copy + 36))
        want += header + header + data
    compare("dump file", got, want, skip, failures)
    at = 10
    while at + 256 <= len(got) and not failures:
        if got[at:at + 128] != got[at + 128:at + 256]:
            failures.append("entry at %d: the two header copies differ" % at)
        check_range("entry at %d" % at, got, [("PC hour", at + 28, 24), ("PC minute", at + 29, 60),
                                              ("PC second", at + 30, 60), ("PC hundredths", at + 31, 100)],
                    failures)
        blocks = struct.unpack_from("<h", got, at)[0] & 0x7FFF
        at += 256 + 128 * blocks
    return failures


def text_image(st):
    idn = st["idn"].encode("latin-1")
    year, month, day = (int(x) for x in st["date"].split("."))
    hour, minute, second = (int(x) for x in st["time"].split(":"))
    digits = [0, 0, second % 10, second // 10, minute % 10, minute // 10, hour % 10, hour // 10,
              month % 10, month // 10, day % 10, day // 10, year % 10, year // 10]
    data = b"".join(bytes.fromhex(d) for _, d in st["records"])
    if st["model"] == "73":
        data = b"RECK73:\r\n" + data
    body = bytes(4) + bytes(4) + bytes(digits) + bytes(12) + idn + b"\0" + data
    return b"K74C01" + struct.pack("<I", 10 + len(body)) + body


def check_line(state, prefix, addresses):
    failures = []
    for a in addresses:
        try:
            got = open("%s.%d" % (prefix, a), "rb").read()
        except OSError:
            failures.append("no image of meter %d" % a)
            continue
        want = text_image(state[str(a)])
        compare("image of meter %d" % a, got, want, set(range(10, 14)), failures)
        check_range("image of meter %d" % a, got, [("PC hour", 10, 24), ("PC minute", 11, 60),
                                                   ("PC second", 12, 60), ("PC hundredths", 13, 100)], failures)
    return failures


def unit_record_fields(u):
    """The record fields a unit's settings decide: (offset, bytes)."""
    p = {int(k): v for k, v in u["params"].items()}
    return [
        (0, bytes([1, u["generation"], 1, u["mode"], p[2][0], p[3][0], p[13][0] & 1])),
        (7, struct.pack("<H", sum((p[15][i] & 0xF) << (4 * i) for i in range(4)))),
        (9, bytes([1 if u["generation"] >= 2 else 0])),
        (16, bytes([u["number"]])),
        (67, bytes(p[0])),
        (75, bytes([p[1][0] & 7, p[1][3] * 16 + p[1][2], p[1][1] & 1])),
        (101, struct.pack("<ii", u["start"], u["end"])),
    ]


def clock_set_failures(n, u):
    """The clock the program set: a time of day with zero hundredths, the
    weekday and week written with the flag 7, and the same minutes and hours
    in the clock control."""
    p = {int(k): v for k, v in u["params"].items()}
    clock, week, control = p[0], p[1], p[14]
    failures = []
    hours, minutes, seconds = clock[7] * 10 + clock[6], clock[5] * 10 + clock[4], clock[3] * 10 + clock[2]
    if clock[:2] != [0, 0] or max(clock) > 9 or hours > 23 or minutes > 59 or seconds > 59:
        failures.append("unit %d: clock set to %r" % (n, clock))
    if week[1] != 7 or week[0] > 6 or control[7] != 7 or control[4] != week[0] or control[5:7] != week[2:4]:
        failures.append("unit %d: week %r and clock control %r" % (n, week, control))
    elif control[:4] != clock[4:8]:
        failures.append("unit %d: clock control %r against clock %r" % (n, control, clock))
    return failures


def check_akku(state, path, units):
    failures = []
    got = open(path, "rb").read()
    at = 0
    for n in units:
        u = state["units"][str(n)]
        record = got[at:at + 110]
        if len(record) < 110:
            failures.append("unit %d: no record" % n)
            return failures
        for offset, want in unit_record_fields(u):
            if record[offset:offset + len(want)] != want:
                failures.append("unit %d: record bytes %d..%d are %s, expected %s" %
                                (n, offset, offset + len(want) - 1, record[offset:offset + len(want)].hex(),
                                 want.hex()))
        failures += clock_set_failures(n, u)
        memory = bytes.fromhex(u["memory"])
        first, last = u["start"] // 128, (u["end"] + 127) // 128
        want = memory[128 * first:128 * last]
        compare("unit %d memory" % n, got[at + 110:at + 110 + len(want)], want, set(), failures)
        at += 110 + len(want)
    if at != len(got):
        failures.append("file is %d bytes, expected %d" % (len(got), at))
    return failures


def clock_fields(clock, date):
    """Year, month, day, hours, minutes, seconds of a meter's clock digits
    (pairs units first; day and month counted from 0)."""
    pair = lambda d, i: d[i + 1] * 10 + d[i]  # noqa: E731
    return (2000 + pair(date, 4), pair(date, 2) + 1, pair(date, 0) + 1, pair(clock, 6), pair(clock, 4),
            pair(clock, 2))


def check_clocks(state, output, addresses):
    import calendar
    import time
    failures = []
    read = {}
    for line in open(output, encoding="ascii"):
        parts = dict(p.split("=", 1) for p in line.split() if "=" in p)
        if "digits" in parts:
            read[int(parts["address"])] = (parts["digits"], int(parts["stamp"]))
    for a in addresses:
        st = state["meters"][str(a)]
        clock, date, stamp = st["clock"], st["date"], st["stamp"]
        if st.get("set_counter") != 12:
            failures.append("meter %d: set counter %s, expected 12 after one setting" % (a, st.get("set_counter")))
        if clock[:2] != [0, 0] or max(clock + date) > 9:
            failures.append("meter %d: clock %r date %r" % (a, clock, date))
            continue
        fields = clock_fields(clock, date)
        seconds = calendar.timegm(fields + (0, 0, 0))
        # The time the program set against the PC's clock when it arrived:
        # set at the start of a second, the frames take a moment.
        written = calendar.timegm(time.localtime(st.get("clock_written", 0))[:6] + (0, 0, 0))
        if not 0 <= written - seconds <= 3:
            failures.append("meter %d: clock set to %04d-%02d-%02d %02d:%02d:%02d, %d s from the PC's time" %
                            ((a,) + fields + (written - seconds,)))
        if stamp[0] != 0x80 | (15 ^ stamp[1] ^ stamp[2] ^ stamp[3] ^ stamp[4]):
            failures.append("meter %d: stamp check byte %02X" % (a, stamp[0]))
        stamp_time = struct.unpack("<I", bytes(stamp[1:5]))[0]
        if stamp_time != seconds or stamp[5] != date[5]:
            failures.append("meter %d: stamp %d (year tens %d), expected %d (%d)" %
                            (a, stamp_time, stamp[5], seconds, date[5]))
        want = ("".join("%X" % d for d in clock + date), stamp_time)
        if read.get(a) != want:
            failures.append("meter %d: read back %r, expected %r" % (a, read.get(a), want))
    return failures


def self_test():
    failures = []
    cases = [  # flag, digits least significant first, value
        (0x05, [6, 5, 4, 3, 2, 1], 123456),
        (0x23, [0, 0, 0, 0, 5, 2], -2500),
        (0x00, [0, 0, 0, 0, 0, 3], 3),
        (0x1F, [0, 0, 0, 0, 0, 5], 0),  # 5 x 10^-1 truncated
    ]
    for flag, digits, want in cases:
        got = bus_number(flag, digits)
        if got != want:
            failures.append("bus number %02X %r: %d, expected %d" % (flag, digits, got, want))
    image = text_image({"idn": "X", "date": "26.12.13", "time": "12:34:56", "model": "73", "records": [[0, "aa"]]})
    if len(image) != 44 + 2 + 9 + 1 or struct.unpack_from("<I", image, 6)[0] != len(image):
        failures.append("model 73 image length: the marker counts")
    if image[18:32] != bytes([0, 0, 6, 5, 4, 3, 2, 1, 2, 1, 3, 1, 6, 2]):
        failures.append("clock digits %s" % image[18:32].hex())
    if clock_fields([0, 0, 6, 5, 4, 3, 2, 1], [2, 1, 1, 1, 6, 2]) != (2026, 12, 13, 12, 34, 56):
        failures.append("clock fields %r" % (clock_fields([0, 0, 6, 5, 4, 3, 2, 1], [2, 1, 1, 1, 6, 2]),))
    return failures


def main():
    what = sys.argv[1]
    if what == "self-test":
        failures = self_test()
    else:
        state = json.load(open(sys.argv[2], encoding="ascii"))
        items = [a if a.startswith("u") else int(a) for a in sys.argv[4:]]
        failures = {"dump": check_dump, "line": check_line, "akku": check_akku,
                    "clocks": check_clocks}[what](state, sys.argv[3], items)
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("ok: %s" % " ".join(sys.argv[1:2] + sys.argv[4:]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
