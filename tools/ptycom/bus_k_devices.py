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

Every complete request frame received is written, as hexadecimal bytes, one
frame a line, to the file VT_BUSK_LOG (when set); resynchronisation bytes as
a line "FF x <count>".
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

CONTROL = 250
FAST_REGISTER = 565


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
        self.buffer = bytearray()
        self.fault = 0
        self.fault_left = 0
        self.late_ms = 0
        self.resync = 0
        self.frame_log = os.environ.get("VT_BUSK_LOG")
        if self.frame_log:
            open(self.frame_log, "w").close()

    def write_log(self, line):
        if self.frame_log:
            with open(self.frame_log, "a", encoding="ascii") as f:
                f.write(line + "\n")

    def register(self, address, number):
        return self.registers[address].get(number, (address * 256 + number) & 0xFFFF)

    def received(self, data):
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
            self.reply(address, [0], faulty=False)
            return
        if address not in self.registers:
            return
        fault = self.fault
        if self.fault and self.fault_left:
            self.fault_left -= 1
            if self.fault_left == 0:
                self.fault = 0
        if fault == 3:
            return
        if command == 0x21:
            self.reply(address, [self.register(address, r) for r in body], fault=fault)
            return
        pairs = [(body[2 * i], body[2 * i + 1]) for i in range(n)]
        if len(pairs) == 1 and pairs[0][0] == FAST_REGISTER:
            self.fast_block(address, pairs[0][1], fault)
            return
        refused = any(r >= 1000 for r, _ in pairs)
        if not refused:
            for r, v in pairs:
                self.registers[address][r] = v
        self.reply(address, [1 if refused else 0], fault=fault)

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
