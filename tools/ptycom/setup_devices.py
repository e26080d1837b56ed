#!/usr/bin/env python3
"""Family I bus multimeters with their set-up registers, as a ptycom device:
"setupmeter". It is the bus simulator of bus_devices.py (whose send-mode
meters answer too, at the addresses of VT_BUS_METERS) with the meters that
the multimeter set-up talks to.

    setup_devices.py --com COM1 --device setupmeter -- wine veltrano.exe ...

Written from the bus's rules for the set-up. A request's payload P0..P11
is '+', '?', the command P2 and P3; the answer record R0..R11 is bytes 1 to
12 of the 14-byte answer, R0 = 0x27.

- Command 3, P3 0 (identify, also the battery): R3 minor and R4 major
  version, R6 the function code, R7 the first range byte (0x20: fixed range),
  R8 and R9 further range bytes, R10 the battery in tenths of a volt, R11 the
  kind in its low nibble (kinds 4 to 7: kind - 2; 8: 1; 9: 12; 10 and 11:
  14, the version telling them apart). P3 1: the clock record R3..R9, whose
  R3 and R4 tell the firmware's energy-pulse layout and whose R6 counts the
  clock writes (time and date one each, the date's confirmation in register
  3 two).
- Command 4 writes and command 5 reads: register 0 the time (R6..R11
  seconds, minutes, hours as digit pairs, lowest digit first), register 1
  the date from R6 (day - 1, month 0 to 11, year modulo 100), register 14 a
  16-bit memory word (P4..P7 the address nibbles with 0x20 in P4, P8..P11
  the value's with 0x10 in P11; read back in R8..R11), register 16 a
  parameter (P4 the number, P5..P10 three bytes as nibble pairs), register
  17 (read) the energy-pulse constant of the newer meters as a six-byte
  number in R4..R9; every other register keeps the eight bytes P4..P11 and
  gives them back in R4..R11, registers 4, 5, 13 and 18 one set per
  sub-index P4.
- Command 7 sets the function (P6) and the ranges: R7 from P7 with 0x20
  when P10 is 1 (a fixed range), R8 from P8, R9 from P9.
- Command 2 clears the memory, command 6 starts (P3 7) and stops (P3 0)
  recording. Requests to address 0 are not answered; time and date
  writes there reach every meter.

The meters come from a JSON file named by VT_SETUP_CONFIG:

    {"meters": {"3": {"kind": 10, "version": [1, 1], "function": 8,
                      "range": [32, 0, 0], "battery": 59, "clock": [1, 12, 0, 0, 0, 0, 0],
                      "registers": {"2": [5, 63, 63, 3, 63, 0, 63, 63], "4.1": [...]},
                      "words": {"393": 0}, "pulse": [4, 0, 5, 2, 1, 0]}}}

and every request frame is written as a line "seconds addr payload" (the
host's time of arrival, the address, the payload in hex) to the file named by
VT_SETUP_FRAMES.

Device "familyi" puts every family I instrument on one line: these meters,
the scanners of scanner_devices.py (VT_SCANNER_CONFIG) and the calibrator
74C and the 73I of line_devices.py (VT_LINE_METERS, VT_LINE_SETUP). Each
answers only what is meant for it: the meters and the scanners their
frames, the text instruments the text lines, whose bytes never look like a
frame's (each of a frame's bytes has both nibbles 0 or 0xF).

    setup_devices.py --self-test   checks the answers against hand-worked records
"""
import datetime
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_devices  # noqa: E402
import devices  # noqa: E402

SUB_INDEXED = (4, 5, 13, 18)


def kind_nibble(kind):
    if 4 <= kind <= 7:
        return kind - 2
    return {8: 1, 9: 12, 10: 14, 11: 14}[kind]


def digits(value, count):
    out = []
    for _ in range(count):
        out.append(value % 10)
        value //= 10
    return out


def from_digits(ds):
    v = 0
    for d in reversed(ds):
        v = v * 10 + d
    return v


class SetupMeter:
    def __init__(self, address, cfg):
        self.address = address
        self.kind = cfg.get("kind", 10)
        self.major, self.minor = cfg.get("version", [1, 1])
        self.function = cfg.get("function", 1)
        self.range = list(cfg.get("range", [0x20, 0, 0]))
        self.battery = cfg.get("battery", 59)
        self.clock = list(cfg.get("clock", [0, 0, 0, 0, 0, 0, 0]))
        self.registers = {}
        for key, data in cfg.get("registers", {}).items():
            reg, _, sub = key.partition(".")
            self.registers[(int(reg), int(sub or 0))] = list(data)
        self.words = {int(k): v for k, v in cfg.get("words", {}).items()}
        self.pulse = list(cfg.get("pulse", [4, 0, 0, 0, 0, 0]))
        self.offset = datetime.timedelta(0)  # meter clock minus PC clock
        self.recording = False
        self.cleared = 0

    def now(self):
        return datetime.datetime.now() + self.offset

    def count_clock_write(self, n):
        self.clock[3] = (self.clock[3] + n) & 63

    def set_time(self, p):
        t = self.now()
        wanted = t.replace(hour=from_digits(p[10:12]) % 24, minute=from_digits(p[8:10]) % 60,
                           second=from_digits(p[6:8]) % 60, microsecond=0)
        self.offset += wanted - t
        self.count_clock_write(1)

    def set_date(self, p, confirm=False):
        t = self.now()
        year = from_digits(p[10:12])
        year += 2000 if year <= 30 else 1900
        try:
            wanted = t.replace(year=year, month=from_digits(p[8:10]) + 1, day=from_digits(p[6:8]) + 1)
            self.offset += wanted - t
        except ValueError:
            pass
        self.count_clock_write(2 if confirm else 1)

    def answer(self, p):
        """The record R0..R11 of an answer to payload p, or None for no answer."""
        r = [0] * 12
        r[0] = bus_devices.ANSWER_OK
        command, reg = p[2], p[3]
        if command == 3 and reg == 0:
            r[3], r[4], r[6] = self.minor, self.major, self.function
            r[7], r[8], r[9] = self.range
            r[10] = self.battery
            r[11] = kind_nibble(self.kind)
        elif command == 3:
            r[3:10] = self.clock
        elif command == 4:
            if reg == 0:
                self.set_time(p)
            elif reg == 1:
                self.set_date(p)
            elif reg == 3:
                self.set_date(p, confirm=True)
            elif reg == 14:
                address = sum((p[4 + i] & 15) << (4 * i) for i in range(4))
                self.words[address] = sum((p[8 + i] & 15) << (4 * i) for i in range(4))
            else:
                sub = p[4] if reg in SUB_INDEXED else 0
                self.registers[(reg, sub)] = list(p[4:12])
        elif command == 5:
            if reg == 0:
                t = self.now()
                r[6:12] = digits(t.second, 2) + digits(t.minute, 2) + digits(t.hour, 2)
            elif reg == 1:
                t = self.now()
                r[6:12] = digits(t.day - 1, 2) + digits(t.month - 1, 2) + digits(t.year % 100, 2)
            elif reg == 14:
                address = sum((p[4 + i] & 15) << (4 * i) for i in range(4))
                w = self.words.get(address, 0)
                r[8:12] = [(w >> (4 * i)) & 15 for i in range(4)]
            elif reg == 17:
                r[4:10] = self.pulse
            else:
                sub = p[4] if reg in SUB_INDEXED else 0
                r[4:12] = [b & 63 for b in self.registers.get((reg, sub), [0] * 8)]
        elif command == 7:
            self.function = p[6]
            self.range = [(p[7] & 0x1F) | (0x20 if p[10] == 1 else 0), p[8], p[9]]
        elif command == 2:
            self.cleared += 1
        elif command == 6:
            self.recording = reg == 7
        return r


class SetupMeterDevice(bus_devices.BusMeterDevice):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.setup_meters = {}
        path = os.environ.get("VT_SETUP_CONFIG")
        if path:
            with open(path, encoding="utf-8") as f:
                for address, cfg in json.load(f).get("meters", {}).items():
                    self.setup_meters[int(address)] = SetupMeter(int(address), cfg)
        frames = os.environ.get("VT_SETUP_FRAMES")
        self.frames = open(frames, "a", encoding="ascii") if frames else None

    def frame(self, s):
        address = s[0] >> 2
        if self.frames and (s[0] & 3) == 3:
            self.frames.write("%.3f %d %s\n" % (time.time(), address, bytes(s[1:13]).hex(" ")))
            self.frames.flush()
        if address == 0 and (s[0] & 3) == 3 and s[3] == 4 and s[4] in (0, 1, 3):
            for m in self.setup_meters.values():
                m.answer(s[1:13])
            return
        m = self.setup_meters.get(address)
        if m is None or (s[0] & 3) != 3:
            super().frame(s)
            return
        r = m.answer(s[1:13])
        self.reply(bytes([s[0]] + [b & 0x3F for b in r] + [0]))


devices.DEVICES["setupmeter"] = SetupMeterDevice


class FamilyIBus(devices.Device):
    """The family I instruments on one line."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        import line_devices  # noqa: E402
        import scanner_devices  # noqa: E402

        self.meters = SetupMeterDevice(fd)
        self.scanners = scanner_devices.ScannerDevice(fd)
        self.lines = line_devices.LineMeterDevice(fd)
        for part in (self.meters, self.scanners, self.lines):
            part.note = self.note

    def stop(self):
        super().stop()
        self.lines.stop()

    def received(self, data):
        self.meters.received(data)
        self.scanners.received(data)
        text = bytes(b for b in data if b not in (0x00, 0x0F, 0xF0, 0xFF))
        if text:
            self.lines.received(text)


devices.DEVICES["familyi"] = FamilyIBus


def self_test():
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print("FAIL %s: %r != %r" % (what, got, want))

    m = SetupMeter(3, {"kind": 11, "version": [1, 3], "function": 13, "range": [0x20, 2, 3], "battery": 61})
    ident = m.answer([0x2B, 0x3F, 3, 0] + [0] * 8)
    check("identify", (ident[0], ident[3], ident[4], ident[6], ident[7], ident[10], ident[11]),
          (0x27, 3, 1, 13, 0x20, 61, 14))
    check("kind 9 nibble", kind_nibble(9), 12)
    # A register written comes back; sub-indexed ones by their P4.
    m.answer([0x2B, 0x3F, 4, 4, 2, 5, 0, 5, 0, 0, 0, 0])
    m.answer([0x2B, 0x3F, 4, 4, 3, 5, 1, 0, 0, 0, 0, 0])
    check("register 4.2", m.answer([0x2B, 0x3F, 5, 4, 2] + [0] * 7)[4:12], [2, 5, 0, 5, 0, 0, 0, 0])
    check("register 4.3", m.answer([0x2B, 0x3F, 5, 4, 3] + [0] * 7)[4:12], [3, 5, 1, 0, 0, 0, 0, 0])
    # Time, date and the confirmation count 1 + 1 + 2 clock writes.
    m.answer([0x2B, 0x3F, 4, 0, 0, 0, 3, 5, 6, 2, 9, 0])
    m.answer([0x2B, 0x3F, 4, 1, 0, 0, 3, 1, 2, 0, 6, 2])
    m.answer([0x2B, 0x3F, 4, 3, 0, 0, 3, 1, 2, 0, 6, 2])
    check("clock writes", m.answer([0x2B, 0x3F, 3, 1] + [0] * 8)[6], 4)
    date = m.answer([0x2B, 0x3F, 5, 1] + [0] * 8)[6:12]
    check("date", date, [3, 1, 2, 0, 6, 2])
    # A word written at 393 reads back in R8..R11.
    m.answer([0x2B, 0x3F, 4, 14, 0x29, 8, 1, 0, 0xA, 7, 0xA, 0x18])
    check("word", m.answer([0x2B, 0x3F, 5, 14, 0x29, 8, 1, 0, 0, 0, 0, 16])[8:12], [0xA, 7, 0xA, 8])
    # The mode frame: function 4, range byte 5, fixed range.
    m.answer([0x2B, 0x3F, 7, 0, 0, 0, 4, 5, 0, 0, 1, 0])
    check("mode", (m.function, m.range), (4, [0x25, 0, 0]))
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
