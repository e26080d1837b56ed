#!/usr/bin/env python3
"""Text-speaking meters on the line protocol, as a ptycom device: "linemeter".

Run this file in place of ptycom.py; it adds its devices and hands over:

    line_devices.py --com COM1 --device linemeter -- wine some_test.exe ...

Written from the line protocol's wire rules. The program selects one meter
with "ADDR n" CR LF (line address 15 stands for meter 10; "ADDR 0" deselects
every meter and is not answered); the selected meter answers "OK". Commands
end in CR LF, answers in LF: text lines, or binary blocks of a size the
command fixes, followed by CR LF. Three commands carry raw binary values and
so have a fixed length instead of a line end that can be trusted:
"INFO:RECN" + two bytes of the record number (14 bytes with CR LF), "RMEM"
+ three address bytes (high first) + "," + a size byte + "?" (13 bytes,
model 74C) and "RFL" in the same form (12 bytes, model 73).

The meters (VT_LINE_METERS, default "2:74C,3:73") answer:
    IDN?          "QVL 74C ..." or "QVL 73 ... SW:4.30"
    DATE? TIME?   "26.12.13" (year.month.day) and "12:34:56"
    SET? VAL?     "VDC 4V", a value such as "0.123450E+01$"
    TEMP:UNIT?    "C"
    RECN:MEM?     two bytes, the record count, high byte first (74C)
    INFO:RECN     12 bytes: bytes 6 to 8 the record's start address, 9 to 11
                  its size (both high byte first)
    RMEM / RFL    the memory bytes asked for
    DEL:MEM, DEB:WFL ..., RST   "OK" (the memory is cleared)
Unknown commands get "Error".

Fault modes (VT_LINE_FAULT): "garbage" (noise before every answer), "cut"
(answers cut short), "silence", "error" (memory reads answered "Error"),
"vanish" (the line closes after a few answers), "stall" (the meter falls
silent in the middle of its VT_LINE_STALL_CHUNK-th memory chunk, default 5,
and stays silent).

VT_LINE_STATE names a file that receives the meters' identification, clock
and records as JSON when the device stops.

The set-up of the calibrator and the 73I (VT_LINE_SETUP, a JSON file):

    {"2": {"idn": "QVL 74C calibrator,SW:1.20", "status": "01030000",
           "replies": {"RATE?": "00:00:05", "SET?": "R 25 ISINK",
                       "READ:RAMP": "...", "READ:INT": "...", "OUT?": "0.012",
                       "BATT?": "0.75E+1", "WIRE?": "4"},
           "busy": false}}

"status" is the answer to "STAT?": the 74C's four raw bytes, given in hex,
or the 73I's hex text as it stands; "replies" answer queries by their text
(taking the place of the answers above). A setting command is
acknowledged with "OK" and changes what its query answers: "SET:RATE ",
"SET:WIRE ", "SET:TEMP:COMP ", "SET:TEMP:UNIT ", "SET:TEMP:R_L ",
"SET:TEMP:EREF ", "SET:TIME " and "SET:DATE " (day.month.year; "DATE?"
answers year.month.day). "MODE:", "ZERO:", "SENS:", "SOUR:", "SET:RAMP:FUNC ",
"SET:INT:FUNC ", "STRT:" and "STOP:" lines are acknowledged. A busy meter
answers every command but "ADDR" and the queries with "MEASUREMENT IN
PROGRESS".

VT_LINE_LOG names a file that receives every command line as
"seconds address text" (the address selected when it came).

    line_devices.py --self-test   checks the command parsing and answers
"""
import json
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

FIXED_LENGTH = ((b"INFO:RECN ", 14), (b"RMEM ", 13), (b"RFL ", 12))


def pattern(seed, size):
    return bytes((i * 13 + seed * 37 + (i >> 8)) & 0xFF for i in range(size))


class LineMeter:
    def __init__(self, address, model):
        self.address = address
        self.model = model
        if model == "73":
            self.idn = "QVL 73 multimeter,SN 730%d,SW:4.30" % address
            # One record; its address has a CR byte, its data every byte value.
            self.records = [(0x000D00, pattern(address, 200))]
        else:
            self.idn = "QVL 74C multimeter,SN 740%d,SW:1.20" % address
            # The first record starts at an address with an LF byte (0x0A),
            # the record count 10 would too: binary commands have no line end
            # to trust.
            # The last record holds the text "Error" among its bytes, as any
            # binary memory may: a full binary answer is data all the same.
            last = bytearray(pattern(address + 2, 2000))
            last[600:605] = b"Error"
            self.records = [(0x000A0A, pattern(address, 300)), (0x001000, pattern(address + 1, 1)),
                            (0x010D0A, bytes(last))]
        self.memory = {}
        for start, data in self.records:
            for i, b in enumerate(data):
                self.memory[start + i] = b
        self.date = "26.12.13"
        self.time = "12:34:56"
        self.replies = {}
        self.status = None
        self.busy = False

    def configure(self, cfg):
        self.idn = cfg.get("idn", self.idn)
        self.replies.update(cfg.get("replies", {}))
        self.status = cfg.get("status", self.status)
        self.busy = cfg.get("busy", False)

    SETTINGS = (("SET:RATE ", "RATE?"), ("SET:WIRE ", "WIRE?"), ("SET:TEMP:COMP ", "TEMP:COMP?"),
                ("SET:TEMP:UNIT ", "TEMP:UNIT?"), ("SET:TEMP:R_L ", "TEMP:R_L?"), ("SET:TEMP:EREF ", "TEMP:EREF?"))
    ACKNOWLEDGED = ("MODE:", "ZERO:", "SENS:", "SOUR:", "SET:RAMP:FUNC ", "SET:INT:FUNC ", "STRT:", "STOP:")

    def setting(self, text):
        """The answer to a setting command, or None when it is none."""
        upper = text.upper()
        for command, query in self.SETTINGS:
            if upper.startswith(command):
                self.replies[query] = text[len(command):]
                return "OK"
        if upper.startswith("SET:TIME "):
            self.time = text[9:]
            return "OK"
        if upper.startswith("SET:DATE "):
            parts = text[9:].split(".")
            if len(parts) == 3:
                self.date = ".".join(reversed(parts))
            return "OK"
        if upper.startswith(self.ACKNOWLEDGED):
            return "OK"
        return None

    def info(self, k):
        if not 1 <= k <= len(self.records):
            return None
        start, data = self.records[k - 1]
        size = len(data)
        return bytes([0x74, 0x43, 0, k >> 8, k & 0xFF, 1]) + start.to_bytes(3, "big") + size.to_bytes(3, "big")

    def read(self, start, count):
        return bytes(self.memory.get(start + i, 0xFF) for i in range(count))

    def state(self):
        return {"address": self.address, "model": self.model, "idn": self.idn, "date": self.date,
                "time": self.time, "records": [[s, d.hex()] for s, d in self.records]}


def split_command(pending):
    """(command bytes without CR LF, rest), or (None, pending) when the
    command is not complete yet."""
    for head, length in FIXED_LENGTH:
        if pending.startswith(head):
            if len(pending) < length:
                return None, pending
            return pending[:length - 2], pending[length:]
        if len(pending) < len(head) and head.startswith(pending):
            return None, pending  # may still become a fixed-length command
    if b"\n" not in pending:
        return None, pending
    line, rest = pending.split(b"\n", 1)
    return line.rstrip(b"\r"), rest


class LineMeterDevice(devices.Device):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.pending = b""
        self.fault = os.environ.get("VT_LINE_FAULT", "")
        self.meters = {}
        for part in os.environ.get("VT_LINE_METERS", "2:74C,3:73").split(","):
            if ":" in part:
                a, model = part.split(":", 1)
                self.meters[int(a)] = LineMeter(int(a), model.strip())
        self.selected = None
        self.answers = 0
        self.chunks = 0
        self.stalled = False
        self.stall_at = int(os.environ.get("VT_LINE_STALL_CHUNK", "5"))
        path = os.environ.get("VT_LINE_SETUP")
        if path:
            with open(path, encoding="utf-8") as f:
                for a, cfg in json.load(f).items():
                    if int(a) in self.meters:
                        self.meters[int(a)].configure(cfg)
        log = os.environ.get("VT_LINE_LOG")
        self.commands = open(log, "a", encoding="latin-1") if log else None

    def stop(self):
        super().stop()
        path = os.environ.get("VT_LINE_STATE")
        if path:
            with open(path, "w", encoding="ascii") as f:
                json.dump({str(a): m.state() for a, m in self.meters.items()}, f)

    def reply(self, data, binary=False):
        self.answers += 1
        if self.stalled or self.fault == "silence":
            return
        if self.fault == "vanish" and self.answers > 12:
            self.running = False
            return
        if self.fault == "cut":
            data = data[: max(1, len(data) // 2)]
        if self.fault == "garbage":
            data = bytes(random.choice(b"#%&") for _ in range(4)) + data
        time.sleep(0.002)
        self.send(data + (b"\r\n" if binary else b""))

    def text(self, line):
        self.reply(line.encode("latin-1") + b"\r\n")

    def received(self, data):
        self.pending += data
        while self.pending:
            command, self.pending = split_command(self.pending)
            if command is None:
                return
            self.command(command)

    def command(self, c):
        if self.commands:
            address = self.selected.address if self.selected is not None else 0
            self.commands.write("%.3f %d %s\n" % (time.time(), address, c.decode("latin-1")))
            self.commands.flush()
        if c.startswith(b"ADDR "):
            try:
                n = int(c[5:])
            except ValueError:
                return
            # Meter 10 answers to line address 15, and to nothing at 10.
            n = 10 if n == 15 else -1 if n == 10 else n
            self.selected = self.meters.get(n)
            if self.selected is not None:
                self.text("OK")
            return
        m = self.selected
        if m is None:
            return
        upper = c.upper()
        text = c.decode("latin-1")
        # A busy meter still answers queries.
        if m.busy and not (text.endswith("?") or upper.startswith(b"READ:")):
            self.text("MEASUREMENT IN PROGRESS")
            return
        if text in m.replies:
            if m.replies[text]:
                self.text(m.replies[text])
            return
        if upper == b"STAT?" and m.status is not None:
            if m.model == "73":
                self.text(m.status)
            else:
                self.reply(bytes.fromhex(m.status), binary=True)
            return
        answer = m.setting(text)
        if answer is not None:
            self.text(answer)
            return
        if upper == b"IDN?":
            self.text(m.idn)
        elif upper == b"DATE?":
            self.text(m.date)
        elif upper == b"TIME?":
            self.text(m.time)
        elif upper == b"SET?":
            self.text("VDC 4V")
        elif upper == b"VAL?":
            self.text("0.123450E+01$")
        elif upper == b"TEMP:UNIT?":
            self.text("C")
        elif upper == b"RECN:MEM?" and m.model != "73":
            self.reply(len(m.records).to_bytes(2, "big"), binary=True)
        elif c.startswith(b"INFO:RECN ") and len(c) == 12:
            info = m.info(c[10] * 256 + c[11])
            if info is None:
                self.text("Error")
            else:
                self.reply(info, binary=True)
        elif (c.startswith(b"RMEM ") and len(c) == 11 and m.model != "73") or \
                (c.startswith(b"RFL ") and len(c) == 10 and m.model == "73"):
            at = len(c) - 6
            start = int.from_bytes(c[at:at + 3], "big")
            count = c[at + 4]
            if c[at + 3:at + 4] != b"," or c[-1:] != b"?" or count == 0:
                self.text("Error")
                return
            if self.fault == "error":
                self.text("Error")
                return
            self.chunks += 1
            data = m.read(start, count)
            if self.fault == "stall" and self.chunks >= self.stall_at:
                self.send(data[: count // 2])
                self.stalled = True
                return
            self.reply(data, binary=True)
        elif upper in (b"DEL:MEM", b"RST") or upper.startswith(b"DEB:WFL "):
            if upper != b"DEB:WFL 0X30C,1,0XFF":
                m.records = []
            self.text("OK")
        else:
            self.text("Error")


devices.DEVICES["linemeter"] = LineMeterDevice


def self_test():
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print("FAIL %s: %r != %r" % (what, got, want))

    # A binary command whose record number is 10 (LF) is taken whole.
    check("info 10", split_command(b"INFO:RECN \x00\x0a\r\nIDN?\r\n"), (b"INFO:RECN \x00\x0a", b"IDN?\r\n"))
    check("info incomplete", split_command(b"INFO:RE"), (None, b"INFO:RE"))
    check("rmem", split_command(b"RMEM \x00\x0a\x0d,\x80?\r\n"), (b"RMEM \x00\x0a\x0d,\x80?", b""))
    check("text", split_command(b"ADDR 3\r\nID"), (b"ADDR 3", b"ID"))
    m = LineMeter(2, "74C")
    info = m.info(1)
    check("info start and size", (info[6:9], info[9:12]), (b"\x00\x0a\x0a", b"\x00\x01\x2c"))
    check("read", m.read(0x000A0A, 3), pattern(2, 3))
    # Setting commands change what their queries answer; the date turns
    # round into year.month.day.
    check("rate", (m.setting("SET:RATE 00:00:02"), m.replies["RATE?"]), ("OK", "00:00:02"))
    check("reference", (m.setting("SET:TEMP:EREF -0.5E+1"), m.replies["TEMP:EREF?"]), ("OK", "-0.5E+1"))
    check("date", (m.setting("SET:DATE 05.03.03"), m.date), ("OK", "03.03.05"))
    check("ramp", m.setting("SET:RAMP:FUNC U,RANG 0.15E+2, START 0, END 0.1E+2, T1 0, T2 0, T3 0,ONCE"), "OK")
    check("no setting", m.setting("FOO"), None)
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
