#!/usr/bin/env python3
"""Family I bus meters on the binary bus, as a ptycom device: "busmeter".

Run this file in place of ptycom.py; it adds its devices and hands over:

    bus_devices.py --com COM1 --device busmeter -- wine veltrano.exe ...

Written from the bus's wire rules. A request is 14 six-bit symbols, each sent
as three bytes (bit k of a symbol is the low nibble of byte k/2 for even k,
the high nibble for odd k; 0xF for a one): symbol 0 the address symbol
(address x 4 + 3 for a meter, + 1 for its memory adaptor, 0 for everyone),
symbols 1 to 12 the payload (0x2B 0x3F, command, sub-command, data), symbol
13 a check symbol. A meter answers with plain bytes, one per symbol: 14
symbols with 0x27 in symbol 1, a 266-symbol memory block, or a block-send-mode
answer of variable length. Text lines ("ADDR 0") and the wake-up bytes 0xAA
share the line and are ignored.

The meters (addresses from VT_BUS_METERS, default "1,2") identify as kind 14
with firmware 1.3, hold a memory (VT_BUS_MEMORY_BLOCKS blocks of a pattern,
default 5) and, once send mode is on, record ten values a second into a
stream of 4-bit codes that block send mode hands out. Their values come from
VT_BUS_VALUES: "address:value,value,...;address:..." in units of the last
digit (type 1, range 3: 1000 is 1.000 V), each held VT_BUS_HOLD seconds
(default 3). A block header carries the meter's measuring type, one of 0 to
26; the stream refuses any other type, which no meter records and whose
header the program's decoder refuses whole.

Fault modes (VT_BUS_FAULT): "garbage" (random bytes between answers),
"cut" (every answer cut short), "silence" (no answer at all), "checksum"
(wrong block sums), "vanish" (the line closes after a few answers).

    bus_devices.py --self-test   checks the codes against hand-worked tables
"""
import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

ANSWER_OK = 0x27


def decode_request(wire):
    """The 14 symbols of a 42-byte request."""
    symbols = []
    for i in range(14):
        v = 0
        for k in range(6):
            byte = wire[3 * i + k // 2]
            nib = (byte >> 4) if (k & 1) else (byte & 0xF)
            if nib == 0xF:
                v |= 1 << k
        symbols.append(v)
    return symbols


def answer14(first, fields):
    a = [0] * 14
    a[0] = first
    a[1] = ANSWER_OK
    for at, value in fields.items():
        a[at] = value & 0x3F
    return bytes(a)


def block_nibbles(data128):
    out = []
    total = 0
    for b in data128:
        out += [b & 0xF, b >> 4]
        total = (total + b) & 0xFF
    return out + [total & 0xF, total >> 4]


def with_parity(nibble):
    s = nibble & 0xF
    if (s & 1) == ((s >> 1) & 1):
        s |= 0x10
    if ((s >> 2) & 1) == ((s >> 3) & 1):
        s |= 0x20
    return s


def block_send_answer(status, data):
    """Symbols of a block-send-mode answer with the given status and bytes."""
    length = 10 if not data else 12 + 2 * (len(data) - 1)
    head = [0x03, 2, status, 0, length % 64, length // 64]
    s1 = sum(head) & 0xFF
    out = head + [s1 & 0xF, s1 >> 4]
    s3 = 0
    for b in data:
        out += [with_parity(b & 0xF), with_parity(b >> 4)]
        s3 = (s3 + b) & 0xFF
    out += [s3 & 0xF, s3 >> 4]
    return bytes(out)


class CodeStream:
    """A meter's recording as 4-bit codes: block header after the escape
    15 7, a range selection 15 6 k, a time group 14 and values as
    difference registers (bit 0 the sign) with their lengths."""

    def __init__(self, recording=5, kind=1, rate=10, day0=11, month0=11, year2=26):
        if not 0 <= kind <= 26:
            raise ValueError("bus meters record the measuring types 0 to 26, not %d" % kind)
        self.codes = []
        self.group(15, 1)
        self.group(7, 1)
        self.group(recording, 3)
        self.group(kind, 2)
        self.group(rate, 2)
        self.group(0, 1)  # shift
        self.group(day0, 2)
        self.group(month0, 1)
        self.group(year2, 2)
        self.omitted = 0 if rate <= 7 else 1 if rate <= 11 else 2
        self.absolute = True
        self.length = 0
        self.digits = [0] * 6
        self.value = 0
        self.after_header = True

    def group(self, v, n):
        for i in range(n):
            self.codes.append((v >> (4 * i)) & 15)

    def select_range(self, k, info=0):
        self.codes += [15, 6, k, info]
        self.absolute = True
        self.length = 6

    def time_group(self, seconds_of_day):
        total = int(round(seconds_of_day * 256))
        sec, frac = divmod(total, 256)
        hour, minute, sec = sec // 3600, sec // 60 % 60, sec % 60
        d = [frac % 16, frac // 16, sec % 16, sec // 16, minute % 16, minute // 16, hour % 16, hour // 16]
        self.codes.append(14)
        self.codes += d[self.omitted:]
        self.after_header = False

    def set_pending(self, length):
        if length <= 6:
            self.codes += [15, length - 1]
        else:
            self.codes += [15, 6, 12] + ([13] if length == 7 else [])

    def add_value(self, v):
        delta = v if self.absolute else v - self.value
        reg = (abs(delta) << 1) | (1 if delta < 0 else 0)
        needed = 1
        while needed < 6 and (reg >> (4 * needed)) != 0:
            needed += 1
        if self.absolute:
            needed = 6
        else:
            for i in range(needed, 6):
                if self.digits[i]:
                    needed = i + 1
        if needed != self.length:
            self.set_pending(needed)
        first = reg & 15
        if first >= 8:
            self.codes.append(15)
        self.codes.append(first)
        self.codes += [(reg >> (4 * i)) & 15 for i in range(1, needed)]
        # Only the digits written change; the meter keeps the higher ones.
        for i in range(needed):
            self.digits[i] = (reg >> (4 * i)) & 15
        if self.absolute:
            self.value = v
            self.absolute = False
            self.length = 1
            self.digits = [0] * 6
        else:
            self.value += delta
            self.length = needed


class Meter:
    def __init__(self, address, values, hold, blocks):
        self.address = address
        self.values = values or [1000]
        self.hold = hold
        self.memory = bytes((i * 7 + address * 13 + i // 128) & 0xFF for i in range(992 * 128))
        self.blocks = blocks
        self.sending = False
        self.stream = None
        self.sent = 0          # codes handed out
        self.last_page = None
        self.last_block = b""
        self.half = False      # the last block with codes ended in a half-filled byte
        self.restarted = False  # the next block with codes carries the reset mark
        self.started = 0.0
        self.recorded = 0

    def start_sending(self):
        self.sending = True
        self.started = time.time()
        lt = time.localtime(self.started)
        self.stream = CodeStream(rate=7, day0=lt.tm_mday - 1, month0=lt.tm_mon - 1, year2=lt.tm_year % 100)
        self.stream.select_range(3)
        self.stream.time_group(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec)
        self.recorded = 0
        self.sent = 0
        self.last_page = None
        self.half = False
        self.restarted = True

    def record_due(self):
        """Ten values a second since send mode began."""
        if not self.sending:
            return
        due = int((time.time() - self.started) * 10) + 1
        while self.recorded < due:
            index = (self.recorded // (10 * self.hold)) % len(self.values)
            self.stream.add_value(self.values[index])
            self.recorded += 1

    def next_block(self, page):
        """The answer to a block request carrying the page byte.

        A block whose code count is odd ends in a byte with one code; the
        meter keeps that byte and sends it again, with the next code in its
        high half, at the head of its next block with codes (the reader skips
        the repeated code). An empty answer does not use up the page byte."""
        if page == self.last_page:
            return self.last_block  # the same request again: the same block
        self.record_due()
        room = 1700 - (1 if self.half else 0)
        new = self.stream.codes[self.sent:self.sent + room]
        next_page = 0 if page == 2 else 1  # bit 0 clear: next page byte 3
        if not new:
            return block_send_answer(0x18 | next_page | (4 if self.restarted else 0), b"")
        codes = ([self.stream.codes[self.sent - 1]] if self.half else []) + new
        self.sent += len(new)
        data = bytearray((len(codes) + 1) // 2)
        for i, c in enumerate(codes):
            data[i // 2] |= c << 4 if i & 1 else c
        status = 0x18 | next_page  # first and last byte kept
        if self.restarted:
            status |= 4  # the meter started afresh: nothing is repeated
            self.restarted = False
        if len(codes) & 1:
            status |= 0x20  # the last byte holds one digit only
        else:
            data += b"\0"  # bit 5 clear: one byte more is dropped, so add a spare
        self.half = bool(len(codes) & 1)
        self.last_page = page
        self.last_block = block_send_answer(status, bytes(data))
        return self.last_block


class BusMeterDevice(devices.Device):
    """Bus meters at the addresses of VT_BUS_METERS."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.pending = b""
        self.fault = os.environ.get("VT_BUS_FAULT", "")
        hold = int(os.environ.get("VT_BUS_HOLD", "3"))
        blocks = int(os.environ.get("VT_BUS_MEMORY_BLOCKS", "5"))
        values = {}
        for part in os.environ.get("VT_BUS_VALUES", "").split(";"):
            if ":" in part:
                a, vs = part.split(":", 1)
                values[int(a)] = [int(v) for v in vs.split(",") if v.strip()]
        self.meters = {}
        for a in os.environ.get("VT_BUS_METERS", "1,2").split(","):
            if a.strip():
                self.meters[int(a)] = Meter(int(a), values.get(int(a)), hold, blocks)
        self.answers = 0
        self.lock = threading.Lock()

    def reply(self, data):
        self.answers += 1
        if self.fault == "silence":
            return
        if self.fault == "vanish" and self.answers > 40:
            self.running = False
            return
        if self.fault == "cut":
            data = data[: max(1, len(data) // 2)]
        if self.fault == "garbage":
            data = bytes(random.getrandbits(8) for _ in range(5)) + data
        time.sleep(0.002)
        self.send(data)

    def received(self, data):
        self.pending += data
        while self.pending:
            b = self.pending[0]
            if b in (0x00, 0x0F, 0xF0, 0xFF):
                if len(self.pending) < 42:
                    return
                frame, self.pending = self.pending[:42], self.pending[42:]
                if all(((x & 0xF) in (0, 0xF)) and ((x >> 4) in (0, 0xF)) for x in frame):
                    self.frame(decode_request(frame))
                continue
            if b == 0xAA:
                self.pending = self.pending[1:]
                continue
            if b"\n" in self.pending:
                _, self.pending = self.pending.split(b"\n", 1)  # a text line: no line meter here
                continue
            if len(self.pending) > 64:
                self.pending = self.pending[1:]
                continue
            return

    def frame(self, s):
        address = s[0] >> 2
        if address == 0:
            if s[3] == 6 and s[4] == 2:
                for m in self.meters.values():
                    if not m.sending:
                        m.start_sending()
            return
        m = self.meters.get(address)
        if m is None or (s[0] & 3) != 3:
            return  # no adaptor here
        first = s[0]
        cmd, sub = s[3], s[4]
        if cmd == 3 and sub == 0:
            self.reply(answer14(first, {4: 3, 5: 1, 7: 0, 12: 14}))
        elif cmd == 3:
            self.reply(answer14(first, {4: 0x00, 5: 0x13, 6: 4 if m.sending else 0, 7: 8, 8: 5, 9: 8}))
        elif cmd == 5 and sub == 12:
            self.reply(answer14(first, {5: 1}))
        elif cmd == 6:
            if sub == 0:
                m.sending = False
            elif sub == 2 and not m.sending:
                m.start_sending()
            self.reply(answer14(first, {}))
        elif cmd == 1:
            end = m.blocks * 128
            self.reply(answer14(first, {4: end & 0xF, 5: (end >> 4) & 0xF, 6: (end >> 8) & 0xF,
                                        7: (end >> 12) & 0xF, 8: (end >> 16) & 1, 9: 0}))
        elif cmd == 0 and s[8] in (2, 3):
            if not m.sending:
                self.reply(answer14(first, {}))  # symbol 1 not 2: not in block send mode
                return
            answer = m.next_block(s[8])
            if self.fault == "checksum":
                answer = answer[:-1] + bytes([answer[-1] ^ 1])
            self.reply(answer)
        elif cmd == 0:
            block = (1 if s[4] & 8 else 0) + 2 * s[5] + 32 * s[6] + 512 * (s[7] & 1)
            data = m.memory[128 * block:128 * block + 128]
            out = [0x03, 0, 0, 0, 0, 0, 0, 0] + block_nibbles(data)
            if self.fault == "checksum":
                out[-1] ^= 1
            self.reply(bytes(out))
        else:
            self.reply(answer14(first, {}))


devices.DEVICES["busmeter"] = BusMeterDevice


def self_test():
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print("FAIL %s: %r != %r" % (what, got, want))

    # 0x2B codes to FF F0 F0.
    wire = bytearray(42)
    wire[0:3] = b"\xff\xf0\xf0"
    check("symbol 0x2B", decode_request(bytes(wire))[0], 0x2B)
    # An empty block-send answer is ten symbols long with L = 10.
    a = block_send_answer(0x19, b"")
    check("empty length", (len(a), a[4], a[5]), (10, 10, 0))
    # One data byte 0x5A: L = 12, CHKSUM3 of 0x5A.
    a = block_send_answer(0x39, b"\x5a")
    check("one byte", (a[4], a[8] & 0xF, a[9] & 0xF, a[10], a[11]), (12, 0xA, 0x5, 0xA, 0x5))
    # The header's type is a measuring type of the meters, 0 to 26.
    for kind, refused in ((26, False), (27, True), (55, True)):
        try:
            CodeStream(kind=kind)
            got = False
        except ValueError:
            got = True
        check("type %d refused" % kind, got, refused)
    # A header, a range 3 selection and the first absolute value 1000.
    c = CodeStream(recording=5, kind=1, rate=10, day0=11, month0=2, year2=24)
    check("header", c.codes[:4], [15, 7, 5, 0])
    c.select_range(3)
    before = len(c.codes)
    c.add_value(1000)
    # Register 2000 = 0x7D0: six codes, lowest first.
    check("absolute value", c.codes[before:], [0, 13, 7, 0, 0, 0])
    before = len(c.codes)
    c.add_value(1001)  # difference +1: length 1, register 2
    check("difference", c.codes[before:], [2])
    # Block send mode: an odd block's last code heads the next block with
    # codes again, also after an empty answer, which leaves the page byte.
    m = Meter(1, [1000], 3, 1)
    m.start_sending()
    m.record_due = lambda: None
    m.stream.codes = [1, 2, 3]
    first = m.next_block(2)
    check("first block", (first[2] & 0x25, first[8] & 0xF, first[10] & 0xF), (0x24, 1, 3))
    check("empty answer", len(m.next_block(3)), 10)
    m.stream.codes += [4, 5]
    second = m.next_block(3)
    check("repeat after an odd block", (second[2] & 0x25, second[4], [x & 0xF for x in second[8:12]]),
          (0x21, 14, [3, 4, 5, 0]))
    check("same page, same block", m.next_block(3), second)
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
