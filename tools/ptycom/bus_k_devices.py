#!/usr/bin/env python3
"""Family K bus simulator for ptycom: several data loggers on one bus.

Run this file in place of ptycom.py; it adds the device "busk" and hands over
to ptycom:

    bus_k_devices.py --com COM1 --device busk -- wine family_k_bus_tests.exe

Wire format (every word high byte first):
  request  02 L A 01 21 X  cmd N ...  check      X makes the header XOR 0
           read  (cmd 21): N register numbers; L = N + 1; check = 0x2100|N
                           XOR the numbers
           write (cmd 22): N (register, value) pairs for consecutive
                           registers; L = 2N + 1; check = 0x2200|N XOR all
  reply    02 L A 01 21 X  L words  check word
           a read answers with the N values, a write with one word whose low
           byte is 0 when accepted (registers from 1000 on are refused)
  fast     a write of register 565 (no acknowledgement) asks for a memory
           block: header 02 c A 01 (20 | h) X with C = (h - 3) * 254 + c,
           then C + 1 words: the echo of the request, C - 1 data words
           (request + i), and a check word that makes the XOR of all 0

Bytes 0xFF between frames (the driver's resynchronisation) and any byte
before a frame start are skipped; a request whose header or check word does
not XOR right is ignored, as the loggers do.

Devices: the addresses in VT_BUSK_ADDRESSES (default "5,7"); register r of
device A starts as (A * 256 + r) & 0xFFFF. Address 250 is the test's
control: writing register 0 selects a fault for the following requests
(0 none, 1 bad checks in replies, 2 replies cut after 3 bytes, 3 silence,
4 garbage before each reply, 5 late replies), register 1 how many requests
it lasts (0: until changed), register 2 the delay of a late reply in ms
(0: 4000). The control write itself is acknowledged. A late reply holds up
the bus: what arrives meanwhile is answered after it.

Memory (VT_BUSK_CONFIG, a JSON file {"devices": {"<address>": {"registers":
{"<r>": value}, "events": [words], "intervals": [words], "fast_block_words":
n}}}): the listed devices replace the addresses above; "events" is the
event block, "intervals" the interval records (the column header comes from
the registers IS 524..563 and QS 568..607). Register 564 selects the block
(0 events, 1 intervals); a write of 1 to register 565 starts the block page
by page and 2 moves to the next page, after which 565 reads non-zero for two
reads; 567 holds the size of the current page (0..120) and 648..767 its
words. A write of r >= 3 to 565 without acknowledgement asks for fast block
r - 3 of the selected block (fast_block_words words each; an empty block
past the end). Control register 3 selects a memory fault for the devices
(0 none, 1 silence after register 4's number of page or fast-block reads,
2 wrong check words in fast blocks, 3 page size 121, 4 a read pointer that
never becomes ready).

The configuration's "memory_fault" and "memory_fault_after" set control
registers 3 and 4 from the start, so that a logger falls silent in the
middle of a readout without a control write on the line. A device's own
"silent_after": n makes that logger alone fall silent after n page or
fast-block reads of its memory, while the others go on answering.

Line speed: with VT_BUSK_BAUD set (9600, 19200, 38400, 57600 or 115200) the
loggers hear only what arrives while the port is set to that speed; at any
other speed the bytes are lost, as on a real line they would be garbled.

Command registers: a write of 1 to register 77 (clear memory) reads back 1
for CLEAR_SECONDS, then 0 (control register 5 = 1, or VT_BUSK_CLEAR_STUCK=1
from the start, leaves it set for good);
a write to register 82 moves the logger to the written address once the
write is acknowledged; 516 (ACT), 63..65 (resets), 127 (speed code) and
54..57 (DAT, TIM) keep what was written. Control register 6 = 1 makes every
logger refuse its writes.

Every complete request frame received is written, as hexadecimal bytes, one
frame a line, to the file VT_BUSK_LOG (when set); resynchronisation bytes as
a line "FF x <count>". Every register write that a logger receives (accepted
or not, the memory-access registers aside) is written to the file
VT_BUSK_WRITES (when set) as a line "<address> <register> <value>".
"""
import json
import os
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

CONTROL = 250
FAST_REGISTER = 565
SELECT_REGISTER = 564
PAGE_SIZE_REGISTER = 567
PAGE_START = 648
PAGE_WORDS = 120
CLEAR_REGISTER = 77
ADDRESS_REGISTER = 82
CLEAR_SECONDS = 1.0
BAUDS = {termios.B9600: 9600, termios.B19200: 19200, termios.B38400: 38400, termios.B57600: 57600,
         termios.B115200: 115200}


def words_bytes(words):
    out = bytearray()
    for w in words:
        out += bytes([(w >> 8) & 0xFF, w & 0xFF])
    return bytes(out)


def header(length, address, fourth=0x21):
    h = [0x02, length & 0xFF, address & 0xFF, 0x01, fourth & 0xFF]
    x = 0
    for b in h:
        x ^= b
    return bytes(h + [x])


class BusKDevice(devices.Device):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        text = os.environ.get("VT_BUSK_ADDRESSES", "5,7")
        self.registers = {int(a): {} for a in text.split(",") if a.strip()}
        self.memory = {}
        self.memory_fault = 0
        self.memory_fault_after = 0
        config = os.environ.get("VT_BUSK_CONFIG")
        if config:
            with open(config, encoding="utf-8") as f:
                settings = json.load(f)
            devices = settings["devices"]
            self.memory_fault = settings.get("memory_fault", 0)
            self.memory_fault_after = settings.get("memory_fault_after", 0)
            self.registers = {}
            for address, d in devices.items():
                a = int(address)
                self.registers[a] = {int(r): v & 0xFFFF for r, v in d.get("registers", {}).items()}
                self.memory[a] = {"blocks": [d.get("events", []), d.get("intervals", [])],
                                  "fast_words": d.get("fast_block_words", 1000), "selected": 0, "page": 0,
                                  "busy": 0, "silent_after": d.get("silent_after"), "reads": 0}
        self.block_reads = 0
        self.baud = int(os.environ.get("VT_BUSK_BAUD", "0"))
        self.buffer = bytearray()
        self.fault = 0
        self.fault_left = 0
        self.late_ms = 0
        self.resync = 0
        self.clear_stuck = int(os.environ.get("VT_BUSK_CLEAR_STUCK", "0"))
        self.refuse_writes = 0
        self.clearing = {}
        self.frame_log = os.environ.get("VT_BUSK_LOG")
        if self.frame_log:
            open(self.frame_log, "w").close()
        self.write_file = os.environ.get("VT_BUSK_WRITES")
        if self.write_file:
            open(self.write_file, "w").close()

    def write_log(self, line):
        if self.frame_log:
            with open(self.frame_log, "a", encoding="ascii") as f:
                f.write(line + "\n")

    def register(self, address, number):
        if number == CLEAR_REGISTER and address in self.clearing:
            if self.clear_stuck or time.monotonic() < self.clearing[address]:
                return 1
            del self.clearing[address]
            self.registers[address][CLEAR_REGISTER] = 0
        return self.registers[address].get(number, (address * 256 + number) & 0xFFFF)

    def log_writes(self, address, pairs):
        if self.write_file:
            with open(self.write_file, "a", encoding="ascii") as f:
                for r, v in pairs:
                    f.write(f"{address} {r} {v}\n")

    def line_speed(self):
        try:
            return BAUDS.get(termios.tcgetattr(self.fd)[4], -1)
        except termios.error:
            return -1

    def received(self, data):
        if self.baud and self.line_speed() != self.baud:
            return
        self.buffer += data
        while self.buffer:
            if self.buffer[0] != 0x02:
                if self.buffer[0] == 0xFF:
                    self.resync += 1
                del self.buffer[0]
                continue
            if self.resync:
                self.write_log(f"FF x {self.resync}")
                self.resync = 0
            if len(self.buffer) < 8:
                return
            h = self.buffer[:6]
            x = 0
            for b in h:
                x ^= b
            if x != 0 or self.buffer[6] not in (0x21, 0x22):
                del self.buffer[0]
                continue
            n = self.buffer[7]
            size = 2 * n + 10 if self.buffer[6] == 0x21 else 4 * n + 10
            if len(self.buffer) < size:
                return
            frame = bytes(self.buffer[:size])
            del self.buffer[:size]
            self.write_log(frame.hex(" ").upper())
            self.answer(frame)

    def answer(self, frame):
        address, command, n = frame[2], frame[6], frame[7]
        body = [(frame[i] << 8) | frame[i + 1] for i in range(8, len(frame) - 2, 2)]
        check = (frame[-2] << 8) | frame[-1]
        x = (0x2100 if command == 0x21 else 0x2200) | n
        for w in body:
            x ^= w
        if x != check:
            return
        length = n + 1 if command == 0x21 else 2 * n + 1
        if frame[1] != length:
            return
        if address == CONTROL and command == 0x22:
            for i in range(n):
                register, value = body[2 * i], body[2 * i + 1]
                if register == 0:
                    self.fault = value
                if register == 1:
                    self.fault_left = value
                if register == 2:
                    self.late_ms = value
                if register == 3:
                    self.memory_fault = value
                    self.block_reads = 0
                if register == 4:
                    self.memory_fault_after = value
                if register == 5:
                    self.clear_stuck = value
                if register == 6:
                    self.refuse_writes = value
            self.reply(address, [0], faulty=False)
            return
        if address not in self.registers:
            return
        fault = self.fault
        if self.fault and self.fault_left:
            self.fault_left -= 1
            if self.fault_left == 0:
                self.fault = 0
        memory = self.memory.get(address)
        if fault == 3 or self.memory_silent() or self.device_silent(memory):
            return
        if command == 0x21:
            if memory and n > 1 and body[0] == PAGE_START:
                self.block_reads += 1
                memory["reads"] += 1
            values = [self.memory_register(memory, r) if memory else None for r in body]
            self.reply(address, [self.register(address, r) if v is None else v for r, v in zip(body, values)],
                       fault=fault)
            return
        pairs = [(body[2 * i], body[2 * i + 1]) for i in range(n)]
        if len(pairs) == 1 and pairs[0][0] == FAST_REGISTER and (not memory or pairs[0][1] >= 3):
            if memory:
                self.block_reads += 1
                memory["reads"] += 1
                self.memory_block(address, memory, pairs[0][1], fault)
            else:
                self.fast_block(address, pairs[0][1], fault)
            return
        refused = self.refuse_writes or any(r >= 1000 for r, _ in pairs)
        if not (memory and pairs[0][0] in (SELECT_REGISTER, FAST_REGISTER)):
            self.log_writes(address, pairs)
        moved_to = None
        if not refused:
            for r, v in pairs:
                if r == CLEAR_REGISTER and v == 1:
                    self.clearing[address] = time.monotonic() + CLEAR_SECONDS
                if r == ADDRESS_REGISTER and 2 <= v <= 254 and v != address:
                    moved_to = v
                if memory and r == SELECT_REGISTER:
                    memory["selected"], memory["page"] = v & 1, 0
                elif memory and r == FAST_REGISTER:
                    if v == 2:
                        memory["page"] += self.page_size(memory)
                    else:
                        memory["page"] = 0
                    memory["busy"] = 2
                else:
                    self.registers[address][r] = v
        self.reply(address, [1 if refused else 0], fault=fault)
        if moved_to is not None:
            # The logger answers at its new address from the next request on.
            self.registers[moved_to] = self.registers.pop(address)
            if address in self.memory:
                self.memory[moved_to] = self.memory.pop(address)
            if address in self.clearing:
                self.clearing[moved_to] = self.clearing.pop(address)

    def memory_silent(self):
        return self.memory_fault == 1 and self.block_reads > self.memory_fault_after

    @staticmethod
    def device_silent(memory):
        return bool(memory) and memory["silent_after"] is not None and memory["reads"] >= memory["silent_after"]

    @staticmethod
    def page_size(memory):
        block = memory["blocks"][memory["selected"]]
        return max(0, min(PAGE_WORDS, len(block) - memory["page"]))

    def memory_register(self, memory, r):
        """The memory-access registers' values, None for the others."""
        if r == FAST_REGISTER:
            if self.memory_fault == 4 or memory["busy"] > 0:
                memory["busy"] = max(0, memory["busy"] - 1)
                return 1
            return 0
        if r == PAGE_SIZE_REGISTER:
            return 121 if self.memory_fault == 3 else self.page_size(memory)
        if PAGE_START <= r < PAGE_START + PAGE_WORDS:
            block = memory["blocks"][memory["selected"]]
            at = memory["page"] + r - PAGE_START
            return block[at] if at < len(block) else 0
        return None

    def memory_block(self, address, memory, request, fault):
        """Fast block request - 3 of the selected block: C = data words + 1."""
        block = memory["blocks"][memory["selected"]]
        size = memory["fast_words"]
        data = block[(request - 3) * size:(request - 2) * size]
        count = len(data) + 1
        words = [request] + list(data)
        x = 0
        for w in words:
            x ^= w
        if self.memory_fault == 2:
            x ^= 1
        words.append(x)
        self.pause(fault)
        self.send(header(count % 254, address, 0x20 | (count // 254 + 3)) + words_bytes(words))

    def reply(self, address, words, fault=0, faulty=True):
        check = 0x2100 | (len(words) & 0xFF)
        for w in words:
            check ^= w
        data = bytearray(header(len(words), address) + words_bytes(words + [check]))
        if fault == 1:
            data[5] ^= 0x40
            data[-1] ^= 0x01
        if fault == 2:
            data = data[:3]
        if fault == 4:
            data = bytearray(b"\x55\xAA\x13") + data
        self.pause(fault)
        self.send(bytes(data))

    def pause(self, fault):
        """The loggers answer after a few milliseconds, or late (fault 5)."""
        time.sleep((self.late_ms or 4000) / 1000.0 if fault == 5 else 0.01)

    def fast_block(self, address, request, fault):
        count = max(1, min(request, 3000)) + 1  # C: echo excluded, check included
        high, low = count // 254 + 3, count % 254
        words = [request] + [(request + i) & 0xFFFF for i in range(1, count)]
        x = 0
        for w in words:
            x ^= w
        words.append(x)
        data = bytearray(header(low, address, 0x20 | high) + words_bytes(words))
        if fault == 1:
            data[-1] ^= 0x01
        if fault == 2:
            data = data[:3]
        if fault == 3:
            return
        self.pause(fault)
        self.send(bytes(data))


devices.DEVICES["busk"] = BusKDevice

if __name__ == "__main__":
    import ptycom  # noqa: E402

    ptycom.main()
