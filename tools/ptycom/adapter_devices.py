#!/usr/bin/env python3
"""A meter behind the interface adapter, as a ptycom device: "adapter".

Run this file in place of ptycom.py; it adds its devices and hands over:

    adapter_devices.py --com COM1 --device adapter -- wine veltrano.exe ...

"adapter" sends the adapter's multiplexed stream (family I through the
adapter: every data symbol is followed by the marker of its device, 0x31 for
device 1 ... 0x3A for device 10); "adapter-direct" sends one meter's own
stream without markers (family A on its port, 8228 baud, 6 data bits). The
meters are of device code 13 and send binary frames of six-bit symbols:

    byte 0      0x00 + device code 13 (start byte)
    byte 1      0x30 + function code
    byte 2      0x30 + status bits
    byte 3      0x30 + flags: bits 0-1 sub-function, bit 3 overload
    byte 4      0x10 or 0x20 + range byte: bits 0-2 range nibble, bit 3 negative
    bytes 5-9   0x30 + digit, the most significant in byte 9; 10 is ':'

After one full frame a meter sends only the range byte and the digits of each
further reading; the header (bytes 0-3) comes again when the function or the
overload flag changes and every 11 frames while a reading repeats, so that the
program never puts an interpolated reading between two different values.

The readings come from a script, one line per reading:

    <device 1-10> <function code> <range nibble> <display> [<frames>]

<display> is what the meter shows: five digits with an optional sign and
decimal point ("01.234", "-0.0500"), "OL" for an overload or "----" for no
value; <frames> is how many frames carry it (default 1). Lines for different
devices run side by side; "#" starts a comment. The script is the file named
by VT_ADAPTER_SCRIPT (a small built-in one otherwise). Further settings:

    VT_ADAPTER_PERIOD   seconds between frames of a device (default 0.05,
                        0.4 for adapter-direct)
    VT_ADAPTER_LOOP     0: stop after the script, else start it again

    adapter_devices.py --self-test   checks the frames against a hand table
"""
import os
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

DEVICE_CODE = 13
HEADER_EVERY = 11

BUILT_IN_SCRIPT = """\
# volts DC with two integer digits on device 1, 2 s per value at 20 frames/s
1 3 2 01.000 40
1 3 2 02.500 40
1 3 2 -01.250 40
1 3 2 OL 40
"""


class ScriptError(ValueError):
    pass


def display_digits(display):
    """(negative, five digit nibbles most significant first, overload) of a display text."""
    if display.upper() == "OL":
        return False, [0, 10, 0, 0, 0], True
    if set(display) == {"-"}:
        return False, [12, 12, 12, 12, 12], False
    negative = display.startswith("-")
    body = display.lstrip("+-").replace(".", "")
    if len(body) != 5 or not body.isdigit():
        raise ScriptError("display needs five digits: %r" % display)
    return negative, [int(ch) for ch in body], False


def header_frame(function, flags=0, status=0):
    return bytes([DEVICE_CODE, 0x30 | (function & 15), 0x30 | (status & 15), 0x30 | (flags & 15)])


def value_frame(range_nibble, display, mark=0x10):
    """Range byte and digits; the overload flag lives in the header."""
    negative, digits, _ = display_digits(display)
    out = [mark | (8 if negative else 0) | (range_nibble & 7)]
    out += [0x30 | d for d in reversed(digits)]  # byte 5 is the least significant
    return bytes(out)


def multiplex(symbols, device):
    """Adds the device marker after every data symbol (and input 0 after a
    data symbol whose nibble is 0xF, which would otherwise announce one)."""
    out = bytearray()
    for b in symbols:
        out.append(b)
        if b & 0x30 != 0x30:
            out.append(0x30 + device)
            if b & 0x0F == 0x0F:
                out.append(0x30)
    return bytes(out)


def parse_script(text):
    """{device: [(function, range, display, frames), ...]} in script order."""
    plan = {}
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        if len(line) not in (4, 5):
            raise ScriptError("line %d: device function range display [frames]" % number)
        device, function, range_nibble = (int(x) for x in line[:3])
        frames = int(line[4]) if len(line) == 5 else 1
        if not 1 <= device <= 10 or not 0 <= function <= 14 or not 0 <= range_nibble <= 7 or frames < 1:
            raise ScriptError("line %d: value out of range" % number)
        display_digits(line[3])
        plan.setdefault(device, []).append((function, range_nibble, line[3], frames))
    if not plan:
        raise ScriptError("empty script")
    return plan


def meter_frames(readings, loop=False):
    """The symbol groups one meter sends, one per frame period."""
    sent = None  # function and flags of the last header
    while True:
        for function, range_nibble, display, frames in readings:
            flags = 8 if display_digits(display)[2] else 0
            for i in range(frames):
                # A header starts the frame when the function or the overload
                # flag changes, and now and then while the same reading
                # repeats (never between two different valid readings).
                full = (function, flags) != sent or (i > 0 and i % HEADER_EVERY == 0)
                frame = value_frame(range_nibble, display, 0x10 if i % 2 == 0 else 0x20)
                if full:
                    frame = header_frame(function, flags) + frame
                    sent = (function, flags)
                yield frame
        if not loop:
            return


class AdapterDevice(devices.Device):
    direct = False
    default_period = 0.05

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        path = os.environ.get("VT_ADAPTER_SCRIPT")
        text = open(path, encoding="ascii").read() if path else BUILT_IN_SCRIPT
        self.plan = parse_script(text)
        if self.direct and len(self.plan) != 1:
            raise ScriptError("adapter-direct carries one meter")
        self.period = float(os.environ.get("VT_ADAPTER_PERIOD", self.default_period))
        self.loop = os.environ.get("VT_ADAPTER_LOOP", "1") != "0"

    def received(self, data):
        pass  # the meters only talk

    def write_all(self, data):
        # Nobody may be reading the line yet: give up rather than block.
        while data and self.running:
            _, ready, _ = select.select([], [self.fd], [], 0.1)
            if not ready:
                return
            try:
                n = os.write(self.fd, data)
            except BlockingIOError:
                continue
            except OSError:
                self.running = False
                return
            self.note(">", data[:n])
            data = data[n:]

    def run(self):
        meters = {device: meter_frames(readings, self.loop) for device, readings in self.plan.items()}
        next_time = time.monotonic()
        while self.running and meters:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, next_time - time.monotonic()))
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    return
                if data:
                    self.note("<", data)
                continue
            out = bytearray()
            for device in sorted(meters):
                frame = next(meters[device], None)
                if frame is None:
                    del meters[device]
                    continue
                out += frame if self.direct else multiplex(frame, device)
            if out:
                self.write_all(bytes(out))
            next_time += self.period
            if next_time < time.monotonic() - 1.0:
                next_time = time.monotonic()  # the line was blocked: no backlog


class DirectAdapterDevice(AdapterDevice):
    direct = True
    default_period = 0.4


devices.DEVICES["adapter"] = AdapterDevice
devices.DEVICES["adapter-direct"] = DirectAdapterDevice


def self_test():
    """Frames against a table worked out by hand from the wire form."""
    cases = [
        # what, got, expected
        ("header V DC", header_frame(3), bytes([0x0D, 0x33, 0x30, 0x30])),
        ("header overload", header_frame(3, 8), bytes([0x0D, 0x33, 0x30, 0x38])),
        ("1.234 V", value_frame(2, "01.234"), bytes([0x12, 0x34, 0x33, 0x32, 0x31, 0x30])),
        ("-1.234 V", value_frame(2, "-01.234", 0x20), bytes([0x2A, 0x34, 0x33, 0x32, 0x31, 0x30])),
        ("overload digits", value_frame(2, "OL"), bytes([0x12, 0x30, 0x30, 0x30, 0x3A, 0x30])),
        ("no value", value_frame(0, "----"), bytes([0x10, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C])),
        ("device 2", multiplex(bytes([0x0D, 0x33, 0x30, 0x30, 0x12, 0x34]), 2),
         bytes([0x0D, 0x32, 0x33, 0x30, 0x30, 0x12, 0x32, 0x34])),
        ("nibble F takes input 0", multiplex(bytes([0x1F, 0x31]), 10), bytes([0x1F, 0x3A, 0x30, 0x31])),
    ]
    plan = parse_script("1 3 2 01.000 12\n1 3 2 02.000 1\n1 2 2 02.000 1\n1 2 2 OL 2\n1 2 2 03.000 1\n")
    frames = list(meter_frames(plan[1]))
    starts = [i for i, f in enumerate(frames) if f[0] == DEVICE_CODE]
    cases += [
        ("frame count", len(frames), 17),
        # Headers: the first frame, within the repeat (frame 11), at the
        # change of function (13) and of the overload flag (14, 16); not at
        # the change of value (12).
        ("headers", starts, [0, 11, 13, 14, 16]),
        ("overload flag", [f[3] for f in frames if f[0] == DEVICE_CODE][-2:], [0x38, 0x30]),
        ("range marks", [f[-6] & 0x30 for f in frames[:3]], [0x10, 0x20, 0x10]),
    ]
    failed = 0
    for what, got, expected in cases:
        if got != expected:
            failed += 1
            print("FAIL %s: %r != %r" % (what, got, expected))
    for bad in ("1 3 2 1.23", "11 3 2 01.000", "1 3 2"):
        try:
            parse_script(bad)
        except ScriptError:
            continue
        failed += 1
        print("FAIL script accepted: %r" % bad)
    print("adapter_devices self-test: %d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
