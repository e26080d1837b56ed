#!/usr/bin/env python3
"""Family I bus meters and directly addressed memory-adapter units on one
serial line, as the ptycom device "busakku-units": the "busakku" meters and
the "akku" units of akku_devices.py (with their settings: VT_BUS_METERS,
VT_BUS_METER_MEMORY, VT_AKKU_UNITS, VT_AKKU_MEMORY, VT_AKKU_STATE).

Run this file in place of ptycom.py:

    bus_units_devices.py --com COM1 --device busakku-units -- wine veltrano.exe ...

The two protocols are told apart by their first byte: a unit request
begins with 0x70 | unit (0x70 to 0x7A) and is 14 bytes long, a block
request of a unit is one speed byte (0xFE, 0xF8, 0x80); everything else
(bus requests, whose bytes are all made of the nibbles 0 and 15, the
wake-up's text lines and 0xAA bytes) goes to the bus meters. The state file
holds the meters ("meters") and the units ("units").
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "ptycom"))
import akku_devices  # noqa: E402
import devices  # noqa: E402


def unit_byte(b):
    return 0x70 <= b <= 0x7A or b in akku_devices.SPEED_BYTES


class BusAndUnitsDevice(akku_devices.BusAkkuDevice):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.direct = akku_devices.AkkuDevice(fd)
        self.direct.send = self.send  # one log for both
        self.mixed = b""

    def received(self, data):
        self.mixed += data
        while self.mixed:
            b = self.mixed[0]
            if 0x70 <= b <= 0x7A:
                if len(self.mixed) < 14:
                    return
                self.direct.received(self.mixed[:14])
                self.mixed = self.mixed[14:]
            elif b in akku_devices.SPEED_BYTES:
                self.direct.received(self.mixed[:1])
                self.mixed = self.mixed[1:]
            else:
                n = next((i for i, x in enumerate(self.mixed) if unit_byte(x)), len(self.mixed))
                akku_devices.BusAkkuDevice.received(self, self.mixed[:n])
                self.mixed = self.mixed[n:]

    def state(self):
        out = super().state()
        out.update(self.direct.state())
        return out


devices.DEVICES["busakku-units"] = BusAndUnitsDevice

if __name__ == "__main__":
    import ptycom  # noqa: E402

    ptycom.main()
