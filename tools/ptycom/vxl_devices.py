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

A family R meter keeps its settings: "SET:<key> <value>" is answered "OK"
and sets what "<key>?" answers (the answers given in the set-up are its
settings and its defaults, which "SET:DEF" restores). "SENS:<token>" with
":AUTO" or ":RANG <value>" and a second range behind ",VOLT", ",CURR" or
",ICLIP" switches the measuring mode, which "SET?" reports as the mode name
followed by the range values in the order they came; "SENS:TEMP:<sensor>"
the temperature sensor. "POS?" gives the rotary switch position, "STAT?"
the status bytes (bit 6 storing, bit 2 relative), "STORE:ON/OFF" and
"REL:ON/OFF" switch them, "RST" resets them, "DEL:MEM" clears the memory,
"SET:TOFF" keeps a personal text, "IR:ON" answers "OK", and "OFF" switches
the meter off: the next line only wakes it up.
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


# The mode name of "SET?" for each mode command token; PWR:VOLT is the power
# of the current input (",CURR") or of a current clamp (",ICLIP").
MODE_NAMES = {
    "VOLT:AC": "VAC", "VOLT_F:AC": "VAC_F", "VOLT:DC": "VDC", "VOLT:ACDC": "VACDC", "CURR:AC": "IAC",
    "CURR:DC": "IDC", "CURR:ACDC": "IACDC", "FREQ:VAC": "FREQ_VAC", "FREQ:IAC": "FREQ_IAC",
    "FREQ_TTL": "FREQ_TTL", "DUTY": "DUTY", "DUTY_VAC": "DUTY_VAC", "RES": "RES", "SHORT": "BUZ",
    "DIODE": "DIO", "CAP": "CAP", "RSL": "RSL", "LEN": "LEN", "RISO": "RISO", "VISO": "VISO",
    "CLIP:AC": "CLIP_AC", "CLIP:DC": "CLIP_DC", "CLIP:ACDC": "CLIP_ACDC", "FREQ:CLIP:AC": "FREQ_CLIP",
    "DB": "DB", "DB:AC": "DB_VAC", "ICLIP:AC": "ICLIP_AC", "ICLIP:DC": "ICLIP_DC", "ICLIP:ACDC": "ICLIP_ACDC",
    "MAINS": "MAINS", "HARM:VOLT": "HARM_VOLT", "HARM:CURR": "HARM_CURR", "HARM:CLIP": "HARM_CLIP",
    "HARM:ICLIP": "HARM_ICLIP", "COND": "COND", "EVENTS:DC": "EVENTS_DC", "EVENTS:AC": "EVENTS_AC",
    "VOLT_F:ACDC": "VACDC_F", "FREQ:VACDC": "FREQ_VACDC", "FREQ:IACDC": "FREQ_IACDC",
    "FREQ:CLIP:ACDC": "FREQ_CLIP_ACDC", "FREQ:ICLIP:AC": "FREQ_ICLIP_AC", "FREQ:ICLIP:ACDC": "FREQ_ICLIP_ACDC",
    "DB:ACDC": "DB_VACDC",
}


def split_range(part):
    """"VOLT:AC:RANG 0.3E+1" -> ("VOLT:AC", "0.3E+1"); ":AUTO" gives "AUTO";
    no range gives None."""
    if part.endswith(":AUTO"):
        return part[:-5], "AUTO"
    at = part.find(":RANG ")
    if at >= 0:
        return part[:at], part[at + 6:].strip()
    return part, None


class VxlMeter(Device):
    """One family R meter.

    config: address, model (index), plain (bool), fault (None, "checksum",
    "cut", "silent", "garbage", "vanish"), answers (dict of question ->
    reply text: its settings), memory (bytes), slave (the pty's slave fd, to
    read the speed the PC set); sw (software version of the identity),
    position (rotary switch position; "POS?" is unknown without it),
    positions (token -> [first, last] switch position that the mode needs),
    ranges (token -> [first values, second values] that ":RANG" may name),
    errors (line prefix -> error reply), silent_after (a line prefix after
    which the meter stays silent), command_log (a file that receives each
    text line as "<second> <bus address> <line>").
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
        sw = config.get("sw", "1.15")
        self.answers = {
            "IDN?": f"VELTRANO,VXL {self.model},{MODEL_CODES[self.model]} SN {self.address},SW: {sw}",
            "ADDR?": str(self.address),
            "CLIP?": "1:1",
            "DATE?": "12.12.26",
            "TIME?": "10:00:00",
            "DEL:MEM": "OK",
            "TYPE:MEM?": "AT45DB011B",
        }
        self.answers.update(config.get("answers", {}))
        self.fixed_occupation = "OCC:MEM?" in self.answers
        self.defaults = dict(self.answers)
        self.position = config.get("position")
        self.positions = config.get("positions")
        self.ranges = config.get("ranges")
        self.errors = config.get("errors", {})
        self.silent_after = config.get("silent_after")
        self.command_log = config.get("command_log")
        self.storing = False
        self.relative = False
        self.asleep = False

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
        if self.asleep:
            # Switched off: this line only wakes the meter.
            self.asleep = False
            return
        if not text.startswith(b"RMEM "):
            self.log_command(text.decode("latin-1"))
        if self.silent_after and text.decode("latin-1").startswith(self.silent_after):
            self.fault = "silent"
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
        line = text.decode("latin-1")
        answer = self.settings(line)
        if answer is None:
            answer = self.answers.get(line)
        if answer is None:
            self.reply(b"Err 1 unknown command", self.plain)
            return
        self.reply(answer.encode("latin-1"), self.plain)
        if line == "OFF":
            self.asleep = True

    def log_command(self, line):
        if self.command_log:
            with open(self.command_log, "a", encoding="latin-1") as f:
                f.write("%.3f %d %s\n" % (time.monotonic(), self.address, line))

    def settings(self, line):
        """The answer of the settings store, None for a line it does not know."""
        for prefix, error in self.errors.items():
            if line.startswith(prefix):
                return error
        if line == "POS?":
            return None if self.position is None else str(self.position)
        if line == "STAT?":
            flags = (0x40 if self.storing else 0) | (0x04 if self.relative else 0)
            status = [0, 0, 0, flags, 0] if self.model == 10 else [flags, 0, 0, 0]
            return " ".join("%02X" % b for b in status)
        if line in ("STORE:ON", "STORE:OFF"):
            self.storing = line.endswith("ON")
            return "OK"
        if line in ("REL:ON", "REL:OFF"):
            self.relative = line.endswith("ON")
            return "OK"
        if line == "RST":
            self.storing = self.relative = False
            return "OK"
        if line == "DEL:MEM":
            self.memory = b""
            return "OK"
        if line in ("IR:ON", "OFF"):
            return "OK"
        if line == "SET:DEF":
            self.answers = dict(self.defaults)
            return "OK"
        if line.startswith("SENS:"):
            return self.mode_command(line[5:])
        if line.startswith("SET:") and " " in line:
            key, value = line[4:].split(" ", 1)
            self.answers[key + "?"] = value.strip()
            return "OK"
        return None

    def mode_command(self, rest):
        if rest.startswith("TEMP:"):
            sensor = rest[5:]
            token = "TEMP"
        else:
            head, _, tail = rest.partition(",")
            token, first = split_range(head)
            second = None
            word = None
            if tail:
                word, second = split_range(tail)
        if self.positions is not None:
            span = self.positions.get(token)
            if span is None or self.position is None or not span[0] <= self.position <= span[1]:
                return "Err 3 wrong switch position"
        if token == "TEMP":
            unit = self.answers.get("TEMP:UNIT?", "C")
            self.answers["SET?"] = "TEMP_%s,%s" % (unit, sensor.split()[-1] if sensor.split() else "")
            return "OK"
        name = MODE_NAMES.get(token)
        if token == "PWR:VOLT":
            name = "PWR_ICLIP" if word == "ICLIP" else "PWR"
        if name is None:
            return "Err 1 unknown command"
        if self.ranges is not None:
            allowed = self.ranges.get(token, [[], []])
            for value, values in ((first, allowed[0]), (second, allowed[1] if len(allowed) > 1 else [])):
                if value in (None, "AUTO"):
                    continue
                try:
                    number = float(value)
                except ValueError:
                    return "Err 4 range not available"
                if not any(abs(number - v) <= 1e-9 * max(1.0, abs(v)) for v in values):
                    return "Err 4 range not available"
        reply = name
        for value in (first, second):
            if value is not None:
                reply += "," + value
        self.answers["SET?"] = reply
        return "OK"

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
