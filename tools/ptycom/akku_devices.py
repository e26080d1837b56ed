#!/usr/bin/env python3
"""Memory-adapter units on a serial line, as ptycom devices.

Run this file in place of ptycom.py; it adds its devices and hands over:

    akku_devices.py --com COM1 --device akku -- wine some_test.exe ...

A memory-adapter unit stores the readings of the meter it is plugged into.
It is reached in two forms, both written here from the wire rules:

"akku"     up to ten units on one line, spoken to directly. A request is 14
           bytes of 7 bits: byte 0 = 0x70 | unit (0 = every unit), 0x2A, 0,
           command, sub-command, eight data bytes, and a check byte (the
           two's complement of the sum of bytes 0 to 12, low 7 bits). A unit
           answers 14 bytes whose six-bit sum is 0, with 39 in byte 1 and its
           number in the low nibble of byte 0. A block command (command 0) is
           answered like any other; then each request byte of the unit's
           speed (0xFE at 9600, 0xF8 at 19200, 0x80 at 38400 baud) brings
           the next memory block as 259 bytes: the unit number, 128 bytes as
           two nibbles each (low first, bit 4 set when nibble bits 0 and 1
           are equal, bit 5 when bits 2 and 3 are), and the two nibbles of
           the sum of the unit number and the 128 bytes.

"busakku"  family I bus meters (see bus_devices.py) that carry a unit at
           their bus address: the unit answers the bus's 42-byte requests
           whose address symbol is address x 4 + 1, head 0x2A 0x00, in plain
           bytes with 0x27 in symbol 1. Its command 9 sends pages of the
           meter's memory ring at 38400 baud: the address, a marker (0 for a
           page; '?' wait; '/' no more), six symbols, 256 data nibbles and
           two sum nibbles.

The line speed the program sets is read from the pseudo-terminal, so a unit
answers a block only at the speed it was told to use.

Settings (environment):
    VT_AKKU_UNITS     direct units, e.g. "1,2,5" (default "1,2"); odd
                      numbers are of the new generation, even ones old
    VT_AKKU_BLOCKS    blocks of 128 bytes in each direct unit's memory (8)
    VT_AKKU_MEMORY    "unit:file,...": direct units whose memory holds the
                      file's bytes from address 0 and ends after them
    VT_BUS_METERS     bus meters, each with a unit (default "1,2")
    VT_BUS_METER_MEMORY  "address:file:codes,...": bus meters whose memory
                      ring holds the file's bytes from its start on and ends
                      after the given count of 4-bit codes (the file's codes
                      two per byte, low nibble first)
    VT_AKKU_FAULT     "garbage", "cut", "silence", "checksum", "vanish",
                      "slow38400" (blocks fail at 38400 baud, so the program
                      must fall back to 19200), "stall" (the unit at
                      VT_AKKU_STALL_ADDRESS, default 2, falls silent in the
                      middle of its VT_AKKU_STALL_PAGE-th page/block, default
                      20, and stays silent)
    VT_AKKU_METER_STATE  "address:state,..." the state symbol a bus meter
                      shows on identify page 0 (default 0; 13, 14, 22 and
                      23 are states in which its clock is not to be set)
    VT_AKKU_STATE     file that receives the simulated memories and settings
                      as JSON when the device stops, so that a test can build
                      the files it expects from them

    akku_devices.py --self-test   checks the coding against hand-worked tables
"""
import json
import os
import random
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_devices  # noqa: E402
import devices  # noqa: E402

ANSWER_OK = 39
SPEED_BYTES = {0xFE: 0, 0xF8: 1, 0x80: 2}
BAUDS = {termios.B9600: 0, termios.B19200: 1, termios.B38400: 2}
RING_BLOCKS = 992        # a bus meter's memory ring
UNIT_RING_BLOCKS = 1024  # a direct unit's memory: pointers of 17 bits


def request_check(frame13):
    return (-sum(frame13)) & 0x7F


def direct_answer(unit, fields):
    """A unit's 14-byte answer: six-bit sum 0, 39 in byte 1."""
    a = [0] * 14
    a[0] = 0x30 | unit
    a[1] = ANSWER_OK
    for at, value in fields.items():
        a[at] = value & 0x3F
    a[13] = (-sum(a[:13])) & 0x3F
    return bytes(a)


def checked_nibble(n):
    n &= 0xF
    if (n & 1) == ((n >> 1) & 1):
        n |= 0x10
    if ((n >> 2) & 1) == ((n >> 3) & 1):
        n |= 0x20
    return n


def block_answer(unit, data128):
    out = [unit & 0x3F]
    total = unit
    for b in data128:
        out += [checked_nibble(b), checked_nibble(b >> 4)]
        total += b
    total &= 0xFF
    return bytes(out + [total & 0xF, total >> 4])


def page_symbols(address, data128):
    """One page of a bus unit's page stream: 266 symbols."""
    return bytes([address & 0x3F, 0, 0, 0, 0, 0, 0, 0]) + bytes(bus_devices.block_nibbles(data128))


def memory_pattern(seed, size):
    return bytes((i * 29 + seed * 71 + (i >> 7) * 3) & 0xFF for i in range(size))


class Unit:
    """One memory-adapter unit: its settings, its clock and its memory."""

    def __init__(self, number, generation=2, blocks=8, memory=None):
        self.number = number
        self.generation = generation
        self.ident5 = 0x01
        self.memory = memory if memory is not None else memory_pattern(number, UNIT_RING_BLOCKS * 128)
        self.start = 0
        self.end = blocks * 128
        self.speed = 0
        self.mode = 1
        self.next_block = None
        self.speed_writes = []  # every speed and mode written, in order
        # Parameters 0 to 15 as the data bytes 5 to 12 they are read with.
        self.params = {p: [0] * 8 for p in range(16)}
        self.params[0] = [0, 0, 6, 5, 4, 3, 2, 1]        # 12:34:56.00, pairs units first
        self.params[1] = [3, 1, 10, 3, 0, 0, 0, 0]       # weekday 3, flag, week 58
        self.params[2] = [5] + [0] * 7
        self.params[3] = [2] + [0] * 7
        self.params[12] = [0, 1] + [0] * 6
        self.params[15] = [4, 3, 2, 1] + [0] * 4

    def memory_info(self):
        end, start = self.end % 131072, self.start % 131072
        wrapped = self.end >= 131072
        return {4: end & 0xF, 5: (end >> 4) & 0xF, 6: (end >> 8) & 0xF, 7: (end >> 12) & 0xF,
                8: ((end >> 16) & 1) | (8 if wrapped else 0), 9: (start >> 12) & 0xF, 10: (start >> 16) & 1}

    def block(self, number):
        number %= UNIT_RING_BLOCKS
        return self.memory[128 * number:128 * number + 128]

    def command(self, command, sub, data):
        """The answer fields of a command, or None when no answer is sent."""
        if command == 1:
            return self.memory_info()
        if command == 2:
            self.end = self.start
            return {}
        if command == 3:
            return {4: self.generation, 5: self.ident5}
        if command == 4 and 0 <= sub < 16:
            self.params[sub] = list(data[:8])
            if sub == 12:
                self.speed, self.mode = data[0] & 3, data[1] & 3
                self.speed_writes.append([self.speed, self.mode])
            return {}
        if command == 5 and 0 <= sub < 16:
            if sub == 12:
                return {5: self.speed, 6: self.mode}
            return {5 + i: v for i, v in enumerate(self.params[sub])}
        if command == 0:
            return {}  # the block command; the blocks follow the request bytes
        if command in (6, 7, 8) and not (command == 6 and sub == 0):
            return None
        return {}

    def state(self):
        return {"number": self.number, "generation": self.generation, "start": self.start, "end": self.end,
                "speed": self.speed, "mode": self.mode, "params": self.params, "speed_writes": self.speed_writes,
                "memory": self.memory[:self.end + 128].hex() if self.end < 131072 else ""}


def block_number(sub, data):
    """Block number of a block request: sub 8 = odd, data bytes 5, 6, 7."""
    return (1 if sub & 8 else 0) + 2 * (data[0] & 0xF) + 32 * (data[1] & 0xF) + 512 * (data[2] & 1)


class SimDevice(devices.Device):
    """Common fault handling and the line speed."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.pending = b""
        self.fault = os.environ.get("VT_AKKU_FAULT", "")
        self.answers = 0
        self.stalled = False
        self.lock = threading.Lock()

    def port_speed(self):
        try:
            return BAUDS.get(termios.tcgetattr(self.fd)[4], -1)
        except termios.error:
            return -1

    def wait_speed(self, wanted, limit=0.3):
        """The program switches the line after its request; give it a moment."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if self.port_speed() == wanted:
                return True
            time.sleep(0.002)
        return self.port_speed() == wanted

    def reply(self, data):
        self.answers += 1
        if self.stalled or self.fault == "silence":
            return
        if self.fault == "vanish" and self.answers > 30:
            self.running = False
            return
        if self.fault == "cut":
            data = data[: max(1, len(data) // 2)]
        if self.fault == "garbage":
            data = bytes(random.getrandbits(6) for _ in range(5)) + data
        self.send(data)

    def state(self):
        return {}

    def stop(self):
        super().stop()
        path = os.environ.get("VT_AKKU_STATE")
        if path:
            with open(path, "w", encoding="ascii") as f:
                json.dump(self.state(), f)


class AkkuDevice(SimDevice):
    """Units spoken to directly with 14-byte frames."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        blocks = int(os.environ.get("VT_AKKU_BLOCKS", "8"))
        self.units = {}
        for a in os.environ.get("VT_AKKU_UNITS", "1,2").split(","):
            if a.strip():
                # Units of both generations: odd numbers new, even old.
                self.units[int(a)] = Unit(int(a), generation=2 if int(a) % 2 else 1, blocks=blocks)
        # Units whose memory holds a file's bytes from address 0 on (the
        # recordings an encoder wrote); the memory ends after them.
        for part in os.environ.get("VT_AKKU_MEMORY", "").split(","):
            if ":" not in part:
                continue
            number, path = part.split(":", 1)
            with open(path, "rb") as f:
                data = f.read()[:UNIT_RING_BLOCKS * 128]
            unit = self.units.get(int(number))
            if unit is not None:
                unit.memory = data + bytes(UNIT_RING_BLOCKS * 128 - len(data))
                unit.end = len(data)
        self.block_unit = None
        self.blocks_sent = 0
        self.stall_unit = int(os.environ.get("VT_AKKU_STALL_ADDRESS", "2"))
        self.stall_at = int(os.environ.get("VT_AKKU_STALL_PAGE", "20"))

    def state(self):
        return {"units": {str(n): u.state() for n, u in self.units.items()}}

    def received(self, data):
        self.pending += data
        while self.pending:
            b = self.pending[0]
            if 0x70 <= b <= 0x7A:
                if len(self.pending) < 14:
                    return
                frame, self.pending = self.pending[:14], self.pending[14:]
                if frame[1] == 0x2A and request_check(frame[:13]) == frame[13]:
                    self.frame(frame)
                continue
            self.pending = self.pending[1:]
            if b in SPEED_BYTES:
                self.block_request(SPEED_BYTES[b])
            # Anything else (the wake-up's "ADDR 0" lines and 0xAA bytes,
            # line noise) is no request.

    def frame(self, f):
        number, command, sub, data = f[0] & 0xF, f[3], f[4], list(f[5:13])
        targets = sorted(self.units) if number == 0 else [number]
        for n in targets:
            unit = self.units.get(n)
            if unit is None:
                continue
            if command == 0:
                unit.next_block = block_number(sub, data)
                self.block_unit = unit
            fields = unit.command(command, sub, data)
            if fields is not None:
                time.sleep(0.003)
                self.reply(direct_answer(n, fields))

    def block_request(self, speed):
        unit = self.block_unit
        if unit is None or unit.next_block is None:
            return
        # The unit sends at the speed it was told; the program must listen at
        # the same speed and ask with that speed's byte.
        if speed != unit.speed or not self.wait_speed(unit.speed):
            return
        answer = block_answer(unit.number, unit.block(unit.next_block))
        if self.fault == "slow38400" and unit.speed == 2:
            answer = bytes(b ^ 0x03 for b in answer)  # too fast for the line: misread bits
        if self.fault == "checksum":
            answer = answer[:-1] + bytes([answer[-1] ^ 1])
        self.blocks_sent += 1
        if self.fault == "stall" and unit.number == self.stall_unit and self.blocks_sent >= self.stall_at:
            if not self.stalled:
                self.send(answer[:100])
            self.stalled = True
            return
        unit.next_block = (unit.next_block + 1) % UNIT_RING_BLOCKS
        self.reply(answer)


class BusAkkuDevice(bus_devices.BusMeterDevice, SimDevice):
    """Family I bus meters with a unit each: the meter answers at address x 4
    + 3, its unit at address x 4 + 1."""

    def __init__(self, fd, log_path=None):
        bus_devices.BusMeterDevice.__init__(self, fd, log_path)
        self.fault = os.environ.get("VT_AKKU_FAULT", self.fault)
        self.stalled = False
        self.pages_sent = 0
        self.stall_address = int(os.environ.get("VT_AKKU_STALL_ADDRESS", "2"))
        self.stall_at = int(os.environ.get("VT_AKKU_STALL_PAGE", "20"))
        self.setup = {}
        states = {}
        for part in os.environ.get("VT_AKKU_METER_STATE", "").split(","):
            if ":" in part:
                a, v = part.split(":", 1)
                states[int(a)] = int(v)
        rings = {}
        for part in os.environ.get("VT_BUS_METER_MEMORY", "").split(","):
            if part.count(":") >= 2:
                a, rest = part.split(":", 1)
                path, codes = rest.rsplit(":", 1)
                rings[int(a)] = (path, int(codes))
        for a, m in self.meters.items():
            self.setup[a] = self.meter_setup(a, m)
            self.setup[a]["state"] = states.get(a, 0)
            if a in rings:
                path, codes = rings[a]
                with open(path, "rb") as f:
                    data = f.read()[:RING_BLOCKS * 128]
                m.memory = data + bytes(RING_BLOCKS * 128 - len(data))
                # The ring from segment 0 to the byte holding the last code;
                # an odd count ends in the low nibble of that byte.
                self.setup[a].update({"start_segment": 0, "end": codes // 2, "half": codes % 2})
            m.unit = Unit(a, memory=m.memory)

    @staticmethod
    def meter_setup(address, meter):
        """The values a memory dump reads from a meter, chosen so that each
        field of the dump's entry header is told apart."""
        if address == 1:
            # Wrapped ring: start segment 30, end 2000 bytes in (bit 1 set),
            # so the memory runs from block 960 over 991 to block 15.
            start_segment, end, half = 30, 2000, 1
        else:
            start_segment, end, half = 0, 1000 + 128 * address, 0
        return {
            "start_segment": start_segment, "end": end, "half": half,
            "mode": 2,
            "clock": [0, 0, 6, 5, 4, 3, 2, 1],            # 12:34:56.00
            "date": [2, 1, 1, 1, 6, 2],                    # 13.12.26 as day-1, month-1, year
            "number5": (0x05, [6, 5, 4, 3, 2, 1]),         # 1.23456 x 10^5
            "number4": (0x23, [0, 0, 0, 0, 5, 2]),         # -2.50000 x 10^3
            "p6": [3, 1, 9, 2],                            # symbols 7, 8, 9, 10
            "counter0": 0x1234567 + address,
            "counter1": 0x0ABCDEF0 + address,
            # Set 0x66543210 (bytes 1 to 4, low first) with its check byte.
            "stamp": [0x80 | (15 ^ 0x10 ^ 0x32 ^ 0x54 ^ 0x66), 0x10, 0x32, 0x54, 0x66, 2],
            "signed": 0x85,                                 # -5
            "set_counter": 8,
        }

    def state(self):
        out = {}
        for a, m in self.meters.items():
            s = dict(self.setup[a])
            s["memory"] = m.memory.hex()
            s["sending"] = m.sending
            s["unit_speed_writes"] = m.unit.speed_writes
            out[str(a)] = s
        return {"meters": out}

    def write_parameter(self, m, s):
        """Meter command 4: the clock's time and date, the counter mode and
        the clock stamp are kept (and written to the state); the time
        setting advances the set counter by 4."""
        st = self.setup[m.address]
        sub = s[4]
        if sub == 0:
            st["clock"] = [x & 0xF for x in s[5:13]]
            st["set_counter"] = (st["set_counter"] + 4) % 64
            st["clock_written"] = time.time()
        elif sub == 1:
            st["date"] = [x & 0xF for x in s[7:13]]
        elif sub == 16 and s[5] in (0, 1):
            part = [(s[6 + 2 * i] & 0xF) | (s[7 + 2 * i] & 0xF) << 4 for i in range(3)]
            st["stamp"][3 * s[5]:3 * s[5] + 3] = part
        st.setdefault("writes", []).append(sub)

    def frame(self, s):
        address, kind = s[0] >> 2, s[0] & 3
        m = self.meters.get(address)
        if address == 0 and s[1] == 0x2B and s[3] == 4:
            # A broadcast parameter: every meter takes it, none answers.
            for meter in self.meters.values():
                self.write_parameter(meter, s)
            return
        if address and m is not None and kind == 1 and s[1] == 0x2A:
            self.unit_frame(m, s)
            return
        if address and m is not None and kind == 3 and self.meter_frame(m, s):
            return
        bus_devices.BusMeterDevice.frame(self, s)

    def reply(self, data):
        if self.stalled:
            return
        bus_devices.BusMeterDevice.reply(self, data)

    def meter_frame(self, m, s):
        """Meter requests of the memory dump; False leaves others to the
        send-mode meter."""
        st = self.setup[m.address]
        first, cmd, sub = s[0], s[3], s[4]
        if cmd == 3 and sub == 0:
            self.reply(bus_devices.answer14(first, {4: 3, 5: 1, 7: st["state"], 12: 14}))
            return True
        if cmd == 4:
            self.write_parameter(m, s)
            self.reply(bus_devices.answer14(first, {}))
            return True
        if cmd == 2:
            # Clear memory (symbols 11 and 12 = 15): the ring is empty.
            if s[11] == 15 and s[12] == 15:
                st["end"] = st["start_segment"] * 4096
                st["half"] = 0
                st["cleared"] = True
            self.reply(bus_devices.answer14(first, {}))
            return True
        if cmd == 3 and sub == 1:
            signed = st["signed"]
            self.reply(bus_devices.answer14(first, {4: 0x00, 5: 0x13, 6: 4 if m.sending else 0,
                                                    7: st["set_counter"], 8: signed & 0xF, 9: signed >> 4}))
            return True
        if cmd == 1:
            end = st["end"]
            self.reply(bus_devices.answer14(first, {4: end & 0xF, 5: (end >> 4) & 0xF, 6: (end >> 8) & 0xF,
                                                    7: (end >> 12) & 0xF, 8: ((end >> 16) & 1) | (2 * st["half"]),
                                                    9: st["start_segment"]}))
            return True
        if cmd == 5:
            fields = {}
            if sub == 0:
                fields = {5 + i: d for i, d in enumerate(st["clock"])}
            elif sub == 1:
                fields = {7 + i: d for i, d in enumerate(st["date"])}
            elif sub == 3:
                value = st["counter1"] if s[5] == 1 else st["counter0"]
                fields = {5 + i: (value >> (4 * i)) & 0xF for i in range(8)}
            elif sub in (4, 5):
                flag, digits = st["number4" if sub == 4 else "number5"]
                fields = {6: flag}
                fields.update({7 + i: d for i, d in enumerate(digits)})
            elif sub == 6:
                fields = dict(zip((7, 8, 9, 10), st["p6"]))
            elif sub == 12:
                fields = {5: st["mode"]}
            elif sub == 16:
                part = st["stamp"][0:3] if s[5] == 0 else st["stamp"][3:6]
                for i, b in enumerate(part):
                    fields[6 + 2 * i] = b & 0xF
                    fields[7 + 2 * i] = b >> 4
            else:
                return False
            self.reply(bus_devices.answer14(first, fields))
            return True
        return False

    def unit_frame(self, m, s):
        unit, first, cmd, sub = m.unit, s[0], s[3], s[4]
        if cmd == 9:
            self.reply(bus_devices.answer14(first, {}))
            self.page_stream(m, block_number(sub, s[5:8]), s[8] or 16)
            return
        if cmd == 1:
            # The unit holds what the meter holds: the same ring and pointers.
            st = self.setup[m.address]
            start = st["start_segment"] * 4096
            wrapped = st["end"] < start
            self.reply(bus_devices.answer14(first, {4: st["end"] & 0xF, 5: (st["end"] >> 4) & 0xF,
                                                    6: (st["end"] >> 8) & 0xF, 7: (st["end"] >> 12) & 0xF,
                                                    8: (st["end"] >> 16 & 1) | (8 if wrapped else 0),
                                                    9: st["start_segment"] & 0xF,
                                                    10: (start >> 16) & 1}))
            return
        fields = unit.command(cmd, sub, list(s[5:13]))
        if fields is not None:
            self.reply(bus_devices.answer14(first, fields))

    def page_stream(self, m, first_block, count):
        """The pages at 38400 baud once the program listens at that speed."""
        if not SimDevice.wait_speed(self, 2, limit=1.0):
            return  # the program never switched: a unit cannot be heard
        out = bytearray()
        out += bytes([m.address, ord("?")]) * 2  # "keep waiting" heads before the first page
        for i in range(count):
            block = (first_block + i) % RING_BLOCKS
            page = page_symbols(m.address, m.memory[128 * block:128 * block + 128])
            self.pages_sent += 1
            if self.fault == "stall" and m.address == self.stall_address and self.pages_sent >= self.stall_at:
                out += page[:120]
                self.send(bytes(out))
                self.stalled = True  # silent from now on, the meter with it
                return
            if self.fault == "checksum":
                page = page[:-1] + bytes([page[-1] ^ 1])
            out += page
        self.reply(bytes(out))


devices.DEVICES["akku"] = AkkuDevice
devices.DEVICES["busakku"] = BusAkkuDevice


def self_test():
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print("FAIL %s: %r != %r" % (what, got, want))

    # A unit 3 answer with 39 in byte 1: six-bit sum 0.
    a = direct_answer(3, {4: 2})
    check("answer sum", sum(a) & 0x3F, 0)
    check("answer head", (a[0] & 0xF, a[1]), (3, 39))
    # Check bits: 0 has both pairs equal, 5 (0101) neither, 3 (0011) both.
    check("checked nibbles", [checked_nibble(n) for n in (0, 5, 3, 6)], [0x30, 0x05, 0x33, 0x06])
    # Block 5: sub 8, data 2, 0, 0; block 1000: 0, 4, 15, 1.
    check("block 5", block_number(8, [2, 0, 0]), 5)
    check("block 1000", block_number(0, [4, 15, 1]), 1000)
    # A block of 128 zero bytes from unit 2: 259 bytes, sum 2.
    b = block_answer(2, bytes(128))
    check("block length", len(b), 259)
    check("block sum", (b[0], b[1], b[257], b[258]), (2, 0x30, 2, 0))
    # Identify unit 1: 0x71 + 0x2A + 3 = 0x9E, its two's complement 0x62.
    check("request check", request_check([0x71, 0x2A, 0, 3] + [0] * 9), 0x62)
    # Memory information of a wrapped unit: end 0x1A2B3 unwrapped over 131072.
    u = Unit(1)
    u.start, u.end = 4096 * 3, 131072 + 0x0A2B3
    info = u.memory_info()
    check("memory info", [info[k] for k in range(4, 11)], [3, 0xB, 2, 0xA, 8, 3, 0])
    # A page: the address, marker 0, six symbols, 256 nibbles, 2 sum nibbles.
    p = page_symbols(4, bytes(range(128)))
    check("page length", len(p), 266)
    check("page sum", (p[0], p[1], p[264], p[265]), (4, 0, sum(range(128)) & 0xF, (sum(range(128)) >> 4) & 0xF))
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
