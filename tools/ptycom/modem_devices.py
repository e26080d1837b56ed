#!/usr/bin/env python3
"""A Hayes-command modem for the modem link tests, registered with ptycom.

Run this file in place of ptycom.py:

    modem_devices.py --com COM1 --device modem -- wine modem_link_tests.exe

Command mode: the modem echoes what it gets (ATE0 stops it, ATZ brings it
back), answers every AT
line with OK and anything else with ERROR. A dial command (ATD, ATDT, ATDP,
also behind other AT commands such as ATX3DT) decides by the last digit of
the number what the far end does:

    ...2   BUSY
    ...3   NO CARRIER
    ...4   NO DIALTONE
    ...5   no answer at all (the caller's wait runs out)
    ...6   garbage without an end of line, for ten seconds
    other  CONNECT 9600, then the line is bridged to the far end: the
           "linkcmd" device of link_devices.py (SEND n, ECHO text, ...), or
           the device named by VT_MODEM_FAR, e.g. "busmeter" for the bus
           meters of bus_devices.py (their settings as there)

While connected, "+++" with a second's silence before and half a second
after it returns to command mode with OK; ATH0 then hangs up. A line that
goes silent while dialled stays connected.
"""
import os
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_devices  # noqa: E402,F401  (registers "busmeter")
import devices  # noqa: E402
import link_devices  # noqa: E402

GUARD_BEFORE = 0.9  # seconds of silence before "+++" (the program waits one second)
GUARD_AFTER = 0.5


class ModemDevice(devices.Device):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.line = b""
        self.echo = True
        self.connected = False
        # The far end lives as long as the modem: a second call reaches the
        # same instruments in the state the first call left them.
        far = os.environ.get("VT_MODEM_FAR", "linkcmd")
        self.remote = devices.DEVICES[far](fd, None)
        self.remote.send = self.send
        self.last_data = 0.0
        self.escape_at = None  # when "+++" arrived while connected
        self.garbage_until = 0.0

    def run(self):
        while self.running:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            now = time.monotonic()
            if self.escape_at is not None and now - self.escape_at >= GUARD_AFTER:
                self.escape_at = None
                self.connected = False
                self.reply(b"OK")
            if self.garbage_until > now:
                self.send(b"x#~" * 8)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            if not data:
                continue
            self.note("<", data)
            self.received(data)
            self.last_data = time.monotonic()

    def reply(self, word):
        self.send(b"\r\n" + word + b"\r\n")

    def received(self, data):
        now = time.monotonic()
        if self.connected:
            if data == b"+++" and now - self.last_data >= GUARD_BEFORE:
                self.escape_at = now
                return
            self.escape_at = None
            self.remote.received(data)
            return
        self.garbage_until = 0.0
        if self.echo:
            self.send(data)
        self.line += data
        while b"\r" in self.line:
            line, self.line = self.line.split(b"\r", 1)
            # An escape sent while already in command mode is only echoed.
            self.command(line.strip(b"\n ").upper().replace(b"+++", b""))

    def command(self, line):
        if not line:
            return
        if line == b"+++":
            self.reply(b"OK")
            return
        if not line.startswith(b"AT"):
            self.reply(b"ERROR")
            return
        if line.startswith(b"ATZ"):
            self.echo = True  # the stored profile echoes
        if b"E0" in line:
            self.echo = False
        if b"E1" in line:
            self.echo = True
        dial = line.find(b"D", 2)
        if dial < 0:
            self.reply(b"OK")
            return
        number = bytes(c for c in line[dial + 1:] if chr(c).isdigit())
        last = number[-1:] if number else b""
        if last == b"2":
            self.reply(b"BUSY")
        elif last == b"3":
            self.reply(b"NO CARRIER")
        elif last == b"4":
            self.reply(b"NO DIALTONE")
        elif last == b"5":
            pass
        elif last == b"6":
            self.garbage_until = time.monotonic() + 10
        else:
            self.reply(b"CONNECT 9600")
            self.connected = True
            self.remote.pending = b""


devices.DEVICES["modem"] = ModemDevice

if __name__ == "__main__":
    import ptycom  # noqa: E402

    ptycom.main()
