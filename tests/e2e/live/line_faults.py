#!/usr/bin/env python3
"""Faulty adapter lines for the live checks, as ptycom devices.

    line_faults.py --com COM1 --device noise -- command ...

"noise"   random bytes, nothing else;
"cut"     frames of one meter (device 1, volts DC, "01.250") of the adapter's
          multiplexed stream, every second frame cut off after a random
          number of symbols and followed by a data symbol and random bytes
          that hold no marker of device 1 (so that the only whole frames on
          the line are the good ones);
"silent"  never sends a byte.

The frame form (six-bit symbols, each data symbol followed by the marker
0x30 + device): start byte 0x0D, 0x30 + function, 0x30 + status, 0x30 +
flags, then the range byte (0x10 or 0x20 + range nibble) and five digits
0x30 + digit, the least significant first.
"""
import os
import random
import select
import sys
import time

sys.path.insert(0, os.environ.get("VT_PTYCOM_DIR", ""))
import devices  # noqa: E402

PERIOD = 0.05
GOOD_DIGITS = [0, 1, 2, 5, 0]  # "01.250", most significant first


def good_frame(mark):
    header = [0x0D, 0x33, 0x30, 0x30]
    value = [mark | 2] + [0x30 | d for d in reversed(GOOD_DIGITS)]
    return header + value


def multiplex(symbols, device=1):
    out = []
    for b in symbols:
        out.append(b)
        if b & 0x30 != 0x30:
            out.append(0x30 + device)
    return out


def noise(rng, n):
    # Random data symbols and markers of devices other than 1.
    out = []
    for _ in range(n):
        b = rng.randrange(256)
        if b & 0x3F == 0x31:
            b ^= 0x03
        out.append(b)
    return out


class FaultDevice(devices.Device):
    kind = "noise"

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.rng = random.Random(int(os.environ.get("VT_FAULT_SEED", "7")))

    def chunk(self, n):
        if self.kind == "noise":
            return noise(self.rng, 12)
        frame = multiplex(good_frame(0x10 if n % 2 == 0 else 0x20))
        if n % 2 == 0:
            return frame
        # The noise after a cut starts with a data symbol: without a checksum
        # the line protocol could not tell noise markers from the missing
        # digits while the device is still known.
        cut = frame[: self.rng.randrange(1, len(frame) - 1)]
        return cut + [self.rng.randrange(0x30)] + noise(self.rng, self.rng.randrange(0, 8))

    def run(self):
        n = 0
        next_time = time.monotonic()
        while self.running:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, next_time - time.monotonic()))
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    return
                if data:
                    self.note("<", data)
                continue
            next_time += PERIOD
            if self.kind == "silent":
                continue
            data = bytes(self.chunk(n))
            n += 1
            _, writable, _ = select.select([], [self.fd], [], 0.1)
            if writable:
                try:
                    os.write(self.fd, data)
                    self.note(">", data)
                except OSError:
                    pass
            if next_time < time.monotonic() - 1.0:
                next_time = time.monotonic()


class CutDevice(FaultDevice):
    kind = "cut"


class SilentDevice(FaultDevice):
    kind = "silent"


devices.DEVICES["noise"] = FaultDevice
devices.DEVICES["cut"] = CutDevice
devices.DEVICES["silent"] = SilentDevice

if __name__ == "__main__":
    import ptycom  # noqa: E402

    ptycom.main()
