#!/usr/bin/env python3
"""Simulated four-channel scanners on the family I bus, registered with ptycom.

Written from the bus wire format: a request is 14 six-bit symbols sent as 42
bytes (each symbol as three bytes of two bits, bit 2k a low nibble 0xF, bit
2k+1 a high nibble 0xF, lowest bits first); symbol 0 is the head (address x 4
+ 1 for a scanner), then the payload '*', '?', the command and nine more, then
a check symbol. A scanner answers with 14 plain bytes: its address, 39 (the
answer mark), the reply record R1..R11 and a check byte.

    scanner_devices.py --com COM1 --device scanner -- wine some_test.exe

Device "busscanner" puts the scanners and the bus meters of bus_devices.py
(set up by their VT_BUS_* variables) on one line: each answers only the
frames for its own kind, as on a real bus.

The scanners come from a JSON file named by VT_SCANNER_CONFIG:

    {"scanners": [{"address": 3, "identity": 50529588, "start_page": 0,
                   "write": 1000, "odd": false, "wrapped": false,
                   "memory": "scanner3.bin", "send": "send3.bin",
                   "send_cuts": [40, 52], "send_pace": 1.0,
                   "registers": {"0x26.1": [1, 3, 2, 0, 1, 0, 0, 0],
                                 "0x22": [7, 0, 0, 3, 0, 1, 0, 0]}}],
     "fault": "none"}

memory: the scanner's memory (up to 4064 blocks of 128 bytes; the rest is
0xFF). send: the codes (one nibble a byte) the scanner records in send mode;
send_cuts: the code counts where its recording pauses (item ends). It
offers them in growing blocks. send_pace: when given, the recording runs in
real time, one cut every send_pace seconds from the switch into send mode
(the first cut at once); without it every new block request moves on by one
cut. fault: none, badsum (every block answer's sum is wrong once),
wronghead (block heads carry a wrong second byte, send-mode heads an odd
length), emptyblock (send-mode blocks of length 10), silence (nothing is
answered).

Commands (payload byte 2): 3 identify (address 0 asks every scanner), 1
memory fill level, 0 memory block (or, in send mode, the next send-mode
block with the toggle in payload byte 7), 11 send mode on, 7 send mode off,
2 clear the memory, and the set-up registers (payload byte 3): command 4
keeps a register's eight values (payload bytes 4 to 11), command 5 gives
them back in the answer's R4 to R11. The channel register '&' (0x26) keeps
one set per channel (payload byte 4); the clock registers hold the
scanner's clock: 0x00 the time after the hundredths (seconds, minutes,
hours as digit pairs, lowest digit first, from byte 6), '!' (0x21) the date
from byte 6 (day - 1, month 0 to 11, year modulo 100). Frames to address 0
reach every scanner. The registers start from the file's "registers"
(keys "0xRR" or "0xRR.channel").

Every request is written as a line "seconds address payload" (the host's
time of arrival, the address, the twelve payload bytes in hex) to the file
named by VT_SCANNER_FRAMES.
"""
import datetime
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

BLOCKS = 4064
BLOCK_BYTES = 128


def decode_request(wire):
    """The 14 symbols of a 42-byte request."""
    symbols = []
    for k in range(14):
        s = 0
        for j in range(3):
            b = wire[3 * k + j]
            if b & 0x0F:
                s |= 1 << (2 * j)
            if b & 0xF0:
                s |= 1 << (2 * j + 1)
        symbols.append(s)
    return symbols


def coded(nibble):
    """A send-mode data symbol: the nibble with its two code bits."""
    s = nibble & 15
    if (s & 1) == ((s >> 1) & 1):
        s |= 16
    if ((s >> 2) & 1) == ((s >> 3) & 1):
        s |= 32
    return s


class Scanner:
    def __init__(self, spec, base):
        self.address = spec["address"]
        self.identity = spec.get("identity", 0x03120534)
        self.start_page = spec.get("start_page", 0)
        self.write = spec.get("write", 0)
        self.odd = spec.get("odd", False)
        self.wrapped = spec.get("wrapped", False)
        self.memory = bytearray(b"\xff" * (BLOCKS * BLOCK_BYTES))
        if spec.get("memory"):
            with open(os.path.join(base, spec["memory"]), "rb") as f:
                data = f.read()
            self.memory[: len(data)] = data[: len(self.memory)]
        # What the scanner records in send mode: one code (nibble) a byte, and
        # the code counts at which its recording pauses.
        self.codes = b""
        if spec.get("send"):
            with open(os.path.join(base, spec["send"]), "rb") as f:
                self.codes = f.read()
        self.cuts = sorted(spec.get("send_cuts", []))
        self.pace = spec.get("send_pace", 0)
        self.since = 0.0  # when send mode was switched on
        self.send_mode = False
        self.start = 0  # first code of the block on offer
        self.end = 0  # end of the block on offer
        self.toggle = None
        self.registers = {}
        for key, values in spec.get("registers", {}).items():
            reg, _, channel = key.partition(".")
            self.registers[(int(reg, 0), int(channel or 0))] = list(values)
        self.clock_offset = datetime.timedelta(0)  # scanner clock minus PC clock
        self.clears = 0

    def clock(self):
        return datetime.datetime.now() + self.clock_offset

    def set_clock(self, reg, p):
        t = self.clock()
        try:
            if reg == 0x00:
                wanted = t.replace(hour=from_digits(p[10:12]) % 24, minute=from_digits(p[8:10]) % 60,
                                   second=from_digits(p[6:8]) % 60, microsecond=0)
            else:
                wanted = t.replace(year=2000 + from_digits(p[10:12]) % 100, month=from_digits(p[8:10]) + 1,
                                   day=from_digits(p[6:8]) + 1)
        except ValueError:
            return
        self.clock_offset += wanted - t

    def register_key(self, p):
        return (p[3], p[4] if p[3] == 0x26 else 0)

    def setup(self, command, p, r):
        """The set-up commands: 4 write, 5 read, 2 clear the memory."""
        reg = p[3]
        if command == 2:
            self.clears += 1
            self.write = 0
        elif command == 4 and reg in (0x00, 0x21):
            self.set_clock(reg, p)
        elif command == 4:
            self.registers[self.register_key(p)] = list(p[4:12])
        elif command == 5 and reg == 0x00:
            t = self.clock()
            r[6:12] = digits(t.second, 2) + digits(t.minute, 2) + digits(t.hour, 2)
        elif command == 5 and reg == 0x21:
            t = self.clock()
            r[6:12] = digits(t.day - 1, 2) + digits(t.month - 1, 2) + digits(t.year % 100, 2)
        elif command == 5:
            r[4:12] = [b & 0x3F for b in self.registers.get(self.register_key(p), [0] * 8)]

    def record(self, command, payload):
        r = [0] * 12
        r[0] = 39
        if command == 3:
            ident = self.identity
            r[3] = (ident >> 16) & 0x3F
            r[4] = 0x20 | ((ident >> 24) & 0x0F)
            r[5] = ident & 0x3F
            r[6] = (ident >> 8) & 0x3F
        elif command == 1:
            w = self.write
            r[3] = w & 15
            r[4] = (w >> 4) & 15
            r[5] = (w >> 8) & 15
            r[6] = (w >> 12) & 15
            r[7] = (((w >> 16) & 1) | (2 if self.odd else 0) | ((w >> 17) & 1) << 2 | (8 if self.wrapped else 0)
                    | ((w >> 18) & 1) << 4 | ((self.start_page >> 6) & 1) << 5)
            r[8] = self.start_page & 63
        elif command in (2, 4, 5):
            self.setup(command, payload, r)
        return r

    def recorded_end(self, end):
        """The end of the recording offered after `end`: the next cut, or
        with a pace every cut reached by now (never less than `end`)."""
        if not self.pace:
            later = [c for c in self.cuts if c > end]
            return later[0] if later else len(self.codes)
        due = int((time.time() - self.since) / self.pace)
        reached = self.cuts[due] if due < len(self.cuts) else len(self.codes)
        return max(end, reached)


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


def frame_byte(b):
    """A byte of a request: both nibbles 0 or 0xF."""
    return (b & 0x0F) in (0, 0x0F) and (b >> 4) in (0, 0x0F)


class ScannerDevice(devices.Device):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.pending = b""
        self.scanners = None
        self.fault = "none"
        self.bad_sums = set()
        self.loaded = None
        frames = os.environ.get("VT_SCANNER_FRAMES")
        self.frames = open(frames, "a", encoding="ascii") if frames else None

    def load(self):
        # Read at the first request and again whenever the file changes, so
        # that a test can write it after the simulator started and switch
        # fault modes between its steps.
        config = os.environ.get("VT_SCANNER_CONFIG")
        stamp = (os.stat(config).st_mtime_ns, os.stat(config).st_size) if config and os.path.exists(config) else None
        if self.scanners is not None and stamp == self.loaded:
            return
        self.loaded = stamp
        self.scanners = {}
        self.fault = "none"
        self.bad_sums = set()
        if stamp is not None:
            with open(config, encoding="utf-8") as f:
                spec = json.load(f)
            base = os.path.dirname(os.path.abspath(config))
            for s in spec.get("scanners", []):
                self.scanners[s["address"]] = Scanner(s, base)
            self.fault = spec.get("fault", "none")

    def received(self, data):
        self.pending += data
        # Text lines for the line-protocol instruments and the meters'
        # wake-up bytes are not for a scanner: a request is made of bytes
        # with nibbles 0 and 0xF only, so every other byte is dropped and
        # the frame starts after it.
        while self.pending:
            if not frame_byte(self.pending[0]):
                self.pending = self.pending[1:]
                continue
            if len(self.pending) < 42:
                return
            wire = self.pending[:42]
            bad = [i for i, b in enumerate(wire) if not frame_byte(b)]
            if bad:
                self.pending = self.pending[bad[0] + 1:]
                continue
            self.pending = self.pending[42:]
            self.request(decode_request(wire))

    def answer(self, scanner, r):
        if self.fault == "silence":
            return
        self.send(bytes([scanner.address, 39] + [x & 0x3F for x in r[1:12]] + [0]))

    def request(self, symbols):
        self.load()
        head = symbols[0]
        if head & 3 != 1 or symbols[1] != 0x2A or symbols[2] != 0x3F:
            return
        address = head >> 2
        payload = symbols[1:13]
        command = payload[2]
        if self.frames:
            self.frames.write("%.3f %d %s\n" % (time.time(), address, bytes(payload).hex(" ")))
            self.frames.flush()
        targets = list(self.scanners.values()) if address == 0 else (
            [self.scanners[address]] if address in self.scanners else [])
        for scanner in targets:
            if command == 0:
                if scanner.send_mode:
                    self.send_block(scanner, payload[7])
                else:
                    self.memory_block(scanner, payload)
            elif command == 11:
                scanner.send_mode = True
                scanner.toggle = None
                scanner.since = time.time()
                self.answer(scanner, scanner.record(command, payload))
            elif command == 7:
                scanner.send_mode = False
                self.answer(scanner, scanner.record(command, payload))
            else:
                self.answer(scanner, scanner.record(command, payload))

    def memory_block(self, scanner, payload):
        if self.fault == "silence":
            return
        n = 1 if payload[3] & 8 else 0
        n |= (payload[4] & 15) << 1 | (payload[5] & 15) << 5 | (payload[6] & 7) << 9
        data = scanner.memory[n * BLOCK_BYTES:(n + 1) * BLOCK_BYTES]
        head = [scanner.address, 0, 0, 0, 0, 0, 0, 0]
        if self.fault == "wronghead":
            head[1] = 5
        symbols = []
        total = 0
        for b in data:
            symbols += [b & 15, b >> 4]
            total = (total + b) & 0xFF
        if self.fault == "badsum" and n not in self.bad_sums:
            self.bad_sums.add(n)
            total ^= 0x5A
        self.send(bytes(head + symbols + [total & 15, total >> 4]))

    def send_block(self, scanner, toggle):
        if self.fault == "silence":
            return
        # The scanner offers its current block as it grows: each request with
        # a new toggle takes the block on offer, and the recording goes on to
        # the next cut (cuts fall between items, as the scanner records whole
        # items). A block that reached 400 codes is complete; the next one
        # starts afresh and says so (head flag 4), and the decoder begins
        # again at its first code.
        fresh = scanner.toggle is None
        if toggle != scanner.toggle and scanner.toggle is not None:
            end = scanner.recorded_end(scanner.end)
            # A full block is left only for new codes, so a fresh block is
            # never empty.
            if end > scanner.end and scanner.end - scanner.start >= 400 and scanner.end % 2 == 0:
                scanner.start = scanner.end
                fresh = True
            scanner.end = end
        elif scanner.toggle is None:
            scanner.start = 0
            scanner.end = scanner.recorded_end(-1) if scanner.cuts else len(scanner.codes)
        scanner.toggle = toggle
        codes = scanner.codes[scanner.start:scanner.end]
        if self.fault == "emptyblock":
            codes = b""
        # Flags: 1 the next request carries toggle 2, 4 a fresh block, 8 the
        # head's data byte counts, 16 the last byte counts, 32 the last byte
        # holds one code; without 32 one more byte is dropped, so a pad byte
        # follows whole bytes.
        flags = (1 if toggle == 3 else 0) | (4 if fresh else 0)
        if not codes:
            length = 10 + (1 if self.fault == "wronghead" else 0)
            head = [scanner.address, 2, flags, length % 64, length // 64, 0]
            total = sum(head) & 0xFF
            self.send(bytes(head + [total & 15, total >> 4, 0, 0]))
            return
        data = bytearray((len(codes) + 1) // 2)
        for i, c in enumerate(codes):
            data[i // 2] |= (c & 15) << (4 * (i & 1))
        flags |= 8 | 16
        if len(codes) % 2:
            flags |= 32
        else:
            data.append(0)
        length = 10 + 2 * len(data) + (1 if self.fault == "wronghead" else 0)
        head = [scanner.address, 2, flags, length % 64, length // 64, 0]
        total = sum(head) & 0xFF
        head += [total & 15, total >> 4, coded(data[0]), coded(data[0] >> 4)]
        body = []
        for b in data[1:]:
            body += [coded(b), coded(b >> 4)]
        total = sum(data) & 0xFF
        body += [coded(total), coded(total >> 4)]
        self.send(bytes(head + body))


class BusWithScanners(devices.Device):
    """The scanners and the bus meters of bus_devices.py on one line."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        import bus_devices  # noqa: E402

        self.parts = [bus_devices.BusMeterDevice(fd), ScannerDevice(fd)]
        for part in self.parts:
            part.note = self.note

    def received(self, data):
        for part in self.parts:
            part.received(data)


devices.DEVICES["scanner"] = ScannerDevice
devices.DEVICES["busscanner"] = BusWithScanners

def encode_request(symbols):
    """The 42 bytes of 14 symbols (the program's side, for the self-test)."""
    out = bytearray()
    for s in symbols:
        for j in range(3):
            out.append((0x0F if s >> (2 * j) & 1 else 0) | (0xF0 if s >> (2 * j + 1) & 1 else 0))
    return bytes(out)


def self_test():
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print("FAIL %s: %r != %r" % (what, got, want))

    class Recorder(ScannerDevice):
        def __init__(self):
            self.pending = b""
            self.requests = []

        def request(self, symbols):
            self.requests.append(symbols)

    identify = [3 * 4 + 1, 0x2A, 0x3F, 3] + [0] * 10
    check("round trip", decode_request(encode_request(identify)), identify)
    # Wake-up bytes, a text line and a cut frame before a whole one: only
    # the whole frame is a request.
    r = Recorder()
    r.received(b"\xaa\xaa" + b"ADDR 0\r\n" + encode_request(identify)[:20] + b"?\r\n")
    r.received(encode_request(identify)[:30])
    r.received(encode_request(identify)[30:])
    check("frames among other bytes", r.requests, [identify])
    # In real time the recording reaches one cut a second; without a pace
    # every block moves on by one cut.
    s = Scanner({"address": 3, "send_cuts": [10, 20, 30]}, ".")
    s.codes = bytes(40)
    check("one cut a block", [s.recorded_end(-1), s.recorded_end(10), s.recorded_end(30)], [10, 20, 40])
    s.pace = 1.0
    s.since = time.time() - 1.5
    check("cuts by the clock", [s.recorded_end(-1), s.recorded_end(25)], [20, 25])
    s.since = time.time() - 10
    check("the whole recording", s.recorded_end(20), 40)
    # Set-up registers: written and read back, the channel register per
    # channel; the clock from its digits.
    s = Scanner({"address": 3, "registers": {"0x22": [7, 0, 0, 3, 0, 1, 0, 1]}}, ".")
    read = [0x2A, 0x3F, 5, 0x22] + [0] * 8
    check("register from the file", s.record(5, read)[4:12], [7, 0, 0, 3, 0, 1, 0, 1])
    s.record(4, [0x2A, 0x3F, 4, 0x26, 2, 9, 4, 1, 0, 0, 0, 0])
    check("channel 2", s.record(5, [0x2A, 0x3F, 5, 0x26, 2] + [0] * 7)[4:12], [2, 9, 4, 1, 0, 0, 0, 0])
    check("channel 1 untouched", s.record(5, [0x2A, 0x3F, 5, 0x26, 1] + [0] * 7)[4:12], [0] * 8)
    s.record(4, [0x2A, 0x3F, 4, 0x21, 0, 0, 4, 0, 2, 0, 3, 0])
    check("date", s.record(5, [0x2A, 0x3F, 5, 0x21] + [0] * 8)[6:12], [4, 0, 2, 0, 3, 0])
    s.record(2, [0x2A, 0x3F, 2] + [0] * 9)
    check("cleared", s.clears, 1)
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
