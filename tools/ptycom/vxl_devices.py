"""Simulated family R meters and a family O line for the pty COM ports.

Family R: one meter per port. The PC sends text lines (and binary block
requests) byte-stuffed (0x0A as FE F5, '$' as FE DB, 0xFE as FE 01), each
followed by '$', a check byte that makes the byte sum zero, CR and LF; a
meter in plain mode talks at 9600 baud without '$' and check byte (binary
requests still carry them) and stays silent at any other speed. Replies are
framed the same way; a reply beginning "Err" reports an error.

Family O: up to 15 K76 meters on one line. A command is the bus address as
one hexadecimal character, the command text and a line feed; "F" asks
whether a meter is there ("2D"), "2F0" for its revision, "1A2" for its
buffered reading lines; multi-line replies end with a line "195" or "196".

The identification strings below are the meters' own article codes, the
same facts the driver's model table holds.
"""
import os
import select
import termios
import time

from devices import Device

# Article codes by model index (0..13), as printed on the meters.
MODEL_CODES = ["RV210", "RV220", "RV230", "RV240", "RV310", "RV320", "RV330", "RV340", "RV410", "RV420",
               "RV510", "RV610", "RV620", "RV350"]

STUFF = {0x0A: b"\xfe\xf5", 0x24: b"\xfe\xdb", 0xFE: b"\xfe\x01"}
UNSTUFF = {0xF5: 0x0A, 0xDB: 0x24, 0x01: 0xFE}


def stuff(data):
    return b"".join(STUFF.get(b, bytes([b])) for b in data)


def frame(text, plain):
    out = stuff(text)
    if not plain:
        check = (-(sum(text) + 0x24 + 0x0D + 0x0A)) & 0xFF
        out += b"$" + stuff(bytes([check]))
    return out + b"\r\n"


class VxlMeter(Device):
    """One family R meter.

    config: address, model (index), plain (bool), fault (None, "checksum",
    "cut", "silent", "garbage", "vanish"), answers (dict of question ->
    reply text), memory (bytes), slave (the pty's slave fd, to read the
    speed the PC set).
    """

    def __init__(self, fd, log_path=None, **config):
        super().__init__(fd, log_path)
        self.pending = b""
        self.address = int(config.get("address", 1))
        self.model = int(config.get("model", 3))
        self.plain = bool(config.get("plain", False))
        self.fault = config.get("fault")
        self.slave = config.get("slave")
        self.memory = config.get("memory", b"")
        # A memory image that a test writes while the meter runs: read when
        # the memory is first asked for.
        self.memory_file = config.get("memory_file")
        self.answers = {
            "IDN?": f"VELTRANO,VXL {self.model},{MODEL_CODES[self.model]} SN {self.address},SW: 1.15",
            "ADDR?": str(self.address),
            "CLIP?": "1:1",
            "DATE?": "12.12.26",
            "TIME?": "10:00:00",
            "DEL:MEM": "OK",
            "TYPE:MEM?": "AT45DB011B",
        }
        self.answers.update(config.get("answers", {}))
        self.fixed_occupation = "OCC:MEM?" in self.answers

    def load_memory(self):
        if self.memory_file and os.path.exists(self.memory_file):
            with open(self.memory_file, "rb") as f:
                self.memory = f.read()
        if not self.fixed_occupation:
            self.answers["OCC:MEM?"] = "%.1f" % (100.0 * len(self.memory) / 135168)

    def speed_ok(self):
        if self.slave is None:
            return True
        speed = termios.tcgetattr(self.slave)[5]
        return (speed == termios.B9600) == self.plain

    def received(self, data):
        self.pending += data
        while True:
            # A line ends at the first line feed that is not part of an escape.
            end = -1
            i = 0
            while i < len(self.pending):
                if self.pending[i] == 0xFE:
                    i += 2
                    continue
                if self.pending[i] == 0x0A:
                    end = i
                    break
                i += 1
            if end < 0:
                return
            raw, self.pending = self.pending[:end + 1], self.pending[end + 1:]
            self.line(raw)

    def line(self, raw):
        data = bytearray()
        i = 0
        while i < len(raw):
            if raw[i] == 0xFE and i + 1 < len(raw):
                data.append(UNSTUFF.get(raw[i + 1], 0))
                i += 2
            else:
                data.append(raw[i])
                i += 1
        if not self.speed_ok() or self.fault == "silent":
            return
        if len(data) >= 4 and data[-4] == 0x24 and sum(data) & 0xFF == 0:
            text = bytes(data[:-4])
        elif self.plain and data.endswith(b"\r\n"):
            text = bytes(data[:-2])
        else:
            return
        if text in (b"TYPE:MEM?", b"OCC:MEM?"):
            self.load_memory()
        if text.startswith(b"RMEM ") and len(text) == 10:
            address = (text[5] << 16) | (text[6] << 8) | text[7]
            count = text[8]
            block = bytes(self.memory[address:address + count])
            block += b"\xff" * (count - len(block))
            self.reply(block, False)
            return
        answer = self.answers.get(text.decode("latin-1"))
        if answer is None:
            self.reply(b"Err 1 unknown command", self.plain)
            return
        self.reply(answer.encode("latin-1"), self.plain)

    def reply(self, text, plain):
        out = frame(text, plain)
        if self.fault == "checksum" and not plain:
            out = out[:-3] + bytes([out[-3] ^ 0x40]) + out[-2:]
        elif self.fault == "cut":
            out = out[:len(out) // 2]
        elif self.fault == "garbage":
            out = b"\x13\x99garbage\xfe\x77" + out[3:]
        elif self.fault == "vanish":
            # The port goes away: the PC's side of the line reports errors.
            self.running = False
            os.close(self.fd)
            self.fd = -1
            return
        self.send(out)


class K76Line(Device):
    """Several family O meters on one line.

    A command is the address as one hexadecimal character (0 reaches every
    meter and is never answered), the command and a line feed:
      F       "2D" when a meter is there ("presence" overrides it)
      2F0     the revision ("revision", default "REV 70125") and "195"
      1A2     the buffered reading lines ("readings") and "196"
      2C2     the settings lines and "196"
      1B<b>   memory bank b (1..F); 192 the rest of the bank last asked for
      0<m><r>, 10x, 11x, 12x, 13x, 14x, 1Cx   settings (mode and range, ...)
      190, 194, 160, 191   stop, clear the memory, record, run
    config: meters (dict address -> dict with "readings", "revision",
    "presence", "settings" (the settings lines, replaced by the setting
    commands), "banks" (dict bank 1..15 -> lines or a dict: "lines",
    "marker" ("195", "196" or null for none), "split" (lines sent for 1B<b>;
    the rest and the marker follow on 192), "stall" (with split: the rest
    never comes), "silent")), fault (None, "silent", "cut", "garbage"),
    command_log (file that receives every command line received, one a line,
    after the seconds since the line started).
    """

    SETTING_COMMANDS = ("10", "11", "12", "13", "14", "1C")

    def __init__(self, fd, log_path=None, **config):
        super().__init__(fd, log_path)
        self.pending = b""
        self.meters = {int(a): dict(m) for a, m in config.get("meters", {}).items()}
        for meter in self.meters.values():
            meter["banks"] = {int(b): (v if isinstance(v, dict) else {"lines": v})
                              for b, v in meter.get("banks", {}).items()}
            meter["settings"] = list(meter.get("settings", []))
            meter["state"] = "stopped"
            meter["last_bank"] = None
        self.fault = config.get("fault")
        self.command_log = config.get("command_log")
        self.started = time.monotonic()
        if self.command_log:
            open(self.command_log, "w", encoding="ascii").close()

    def received(self, data):
        self.pending += data
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.command(line.decode("latin-1"))

    def log_command(self, line):
        if self.command_log and line:
            with open(self.command_log, "a", encoding="latin-1") as f:
                f.write("%.3f %s\n" % (time.monotonic() - self.started, line))

    def command(self, line):
        self.log_command(line)
        if len(line) < 2 or self.fault == "silent":
            return
        try:
            address = int(line[0], 16)
        except ValueError:
            return
        command = line[1:]
        if address == 0:
            for meter in self.meters.values():
                self.setting(meter, command)
            return
        meter = self.meters.get(address)
        if meter is None:
            return
        if self.setting(meter, command):
            return
        if command == "F":
            self.answer(meter.get("presence", "2D") + "\n")
        elif command == "2F0":
            self.answer(meter.get("revision", "REV 70125") + "\n195\n")
        elif command == "1A2":
            self.answer("".join(r + "\n" for r in meter.get("readings", [])) + "196\n")
        elif command == "2C2":
            self.answer("".join(s + "\n" for s in meter["settings"]) + "196\n")
        elif len(command) == 3 and command.startswith("1B"):
            self.bank(meter, int(command[2], 16), first=True)
        elif command == "192":
            self.bank(meter, meter["last_bank"], first=False)

    def setting(self, meter, command):
        """Takes a setting or run command; False for any other command."""
        if len(command) == 3 and command[0] == "0":
            self.replace_setting(meter, "0", command)
        elif len(command) == 3 and command[:2] in self.SETTING_COMMANDS:
            self.replace_setting(meter, command[:2], command)
        elif command == "190":
            meter["state"] = "stopped"
        elif command == "194":
            meter["banks"] = {}
        elif command in ("160", "191"):
            meter["state"] = "recording"
        else:
            return False
        return True

    @staticmethod
    def replace_setting(meter, prefix, line):
        meter["settings"] = [s for s in meter["settings"] if not s.startswith(prefix)] + [line]

    def bank(self, meter, number, first):
        meter["last_bank"] = number
        spec = meter["banks"].get(number) if number else None
        if spec is None:
            if first and number:
                self.answer("195\n")  # an empty bank
            return
        if spec.get("silent"):
            return
        lines = spec.get("lines", [])
        marker = spec.get("marker", "195")
        split = spec.get("split")
        closing = marker + "\n" if marker else ""
        if split is None:
            if first:
                self.answer("".join(x + "\n" for x in lines) + closing)
        elif first:
            self.answer("".join(x + "\n" for x in lines[:split]))
        elif not spec.get("stall"):
            self.answer("".join(x + "\n" for x in lines[split:]) + closing)

    def answer(self, text):
        data = text.encode("latin-1")
        if self.fault == "cut":
            data = data[:len(data) // 2]
        elif self.fault == "garbage":
            data = b"\x00\xff" + data[1:]
        self.send(data)
