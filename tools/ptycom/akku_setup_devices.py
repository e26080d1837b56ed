#!/usr/bin/env python3
"""Memory-adapter units that keep a log of what the program told them: the
"akku" units of akku_devices.py, as the ptycom device "akku-setup".

Run this file in place of ptycom.py:

    akku_setup_devices.py --com COM1 --device akku-setup -- wine veltrano.exe ...

Every request frame that changes a unit is logged for each unit that takes
it, in the order the units received them. A request is 14 bytes: byte 0 =
0x70 | unit (0 = every unit), 0x2A, 0, command, sub-command, the data bytes
5 to 12 and a check byte; the logged commands are

    2   clear the memory
    4   write parameter <sub-command> (0 to 15) with the eight data bytes
    6   with a sub-command other than 0, and 8: the start commands

The log goes into the state file (VT_AKKU_STATE) as "writes": a list of
{"unit", "to" (0 for a broadcast), "command", "param", "data" (bytes 5 to
12), "time" (seconds of the host clock when the frame came)}. A frame sent
twice (the program's second attempt) is logged twice.

    akku_setup_devices.py --self-test   checks the log against hand-made frames
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import akku_devices  # noqa: E402
import devices  # noqa: E402

LOGGED_COMMANDS = (2, 4, 6, 8)


class LoggingAkkuDevice(akku_devices.AkkuDevice):
    """The direct units, each frame that changes a unit written to the log."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.writes = []

    def log_frame(self, f):
        to, command, sub = f[0] & 0xF, f[3], f[4]
        if command not in LOGGED_COMMANDS or (command == 6 and sub == 0):
            return
        now = time.time()
        for n in (sorted(self.units) if to == 0 else [to]):
            if n in self.units:
                self.writes.append({"unit": n, "to": to, "command": command, "param": sub,
                                    "data": list(f[5:13]), "time": now})

    def frame(self, f):
        self.log_frame(f)
        super().frame(f)

    def state(self):
        out = super().state()
        out["writes"] = self.writes
        return out


devices.DEVICES["akku-setup"] = LoggingAkkuDevice


def self_test():
    failures = 0

    def check(what, got, want):
        nonlocal failures
        if got != want:
            failures += 1
            print("FAIL %s: %r != %r" % (what, got, want))

    def request(unit, command, sub, data):
        head = [0x70 | unit, 0x2A, 0, command, sub] + list(data)
        return bytes(head + [akku_devices.request_check(head)])

    class Quiet(LoggingAkkuDevice):
        def __init__(self):  # no pty: only the units and the log
            self.units = {2: akku_devices.Unit(2), 4: akku_devices.Unit(4)}
            self.writes = []

    d = Quiet()
    # Write parameter 2 (rate 6) to unit 4; a broadcast of parameter 12
    # reaches both units; a read (command 5) and the start-up query 6/0 are
    # not logged; the clear command 2 to unit 2 is.
    for frame in (request(4, 4, 2, [6, 0, 0, 0, 0, 0, 0, 0]), request(0, 4, 12, [1] + [0] * 7),
                  request(2, 5, 2, [0] * 8), request(0, 6, 0, [0] * 8), request(2, 2, 0, [0] * 8)):
        d.log_frame(frame)
    check("log", [(w["unit"], w["to"], w["command"], w["param"], w["data"][0]) for w in d.writes],
          [(4, 4, 4, 2, 6), (2, 0, 4, 12, 1), (4, 0, 4, 12, 1), (2, 2, 2, 0, 0)])
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    import ptycom  # noqa: E402

    ptycom.main()
