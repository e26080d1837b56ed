"""Simulated serial devices for ptycom.py.

Each device reads the bytes the program sends on the master side of the
pseudo-terminal and writes its answers back. Real instrument simulators are
written from their wire protocols and added here as further classes.
"""
import os
import select


class Device:
    def __init__(self, fd, log_path=None):
        self.fd = fd
        self.running = True
        self.log = open(log_path, "a", encoding="ascii", errors="replace") if log_path else None

    def stop(self):
        self.running = False

    def note(self, direction, data):
        if self.log:
            self.log.write(f"{direction} {data.hex(' ')}\n")
            self.log.flush()

    def send(self, data):
        self.note(">", data)
        os.write(self.fd, data)

    def run(self):
        while self.running:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            if data:
                self.note("<", data)
                self.received(data)

    def received(self, data):
        raise NotImplementedError


class LineDevice(Device):
    """Answers each command line ended by a carriage return with "OK:" and the
    line, so a test can check a byte-exact round trip in both directions."""

    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.pending = b""

    def received(self, data):
        self.pending += data
        while b"\r" in self.pending:
            line, self.pending = self.pending.split(b"\r", 1)
            self.send(b"OK:" + line + b"\r")


class SilentDevice(Device):
    """A port with nothing behind it: every byte the program sends is taken
    (and logged) and nothing ever answers."""

    def received(self, data):
        pass


DEVICES = {"line": LineDevice, "silent": SilentDevice}
