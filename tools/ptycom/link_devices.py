#!/usr/bin/env python3
"""Simulated devices for the serial link tests, registered with ptycom.

Run this file in place of ptycom.py; it adds its devices to the list and then
hands over to ptycom:

    link_devices.py --com COM1 --device linkcmd -- wine links_serial_tests.exe

"linkcmd" is a command-line device for the port layer. Commands end with a
carriage return:

    SEND <n>     answers with n bytes 0, 1, 2, ... (modulo 256)
    ECHO <text>  answers with the text and a carriage return
    ADAPTER      answers with a short interface-adapter stream: data symbol
                 0x05 for device 1, 0x06 for device 2, then 0x07 for device 1
    HANGUP       the device goes away: its side of the line is closed, as when
                 a USB adapter is pulled out

Anything else is answered with "?" and a carriage return.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402

ADAPTER_STREAM = bytes([0x05, 0x31, 0x06, 0x32, 0x07, 0x31])


class LinkCommandDevice(devices.Device):
    def __init__(self, fd, log_path=None):
        super().__init__(fd, log_path)
        self.pending = b""

    def received(self, data):
        self.pending += data
        while b"\r" in self.pending:
            line, self.pending = self.pending.split(b"\r", 1)
            self.command(line)
            if not self.running:
                return

    def command(self, line):
        word, _, rest = line.partition(b" ")
        if word == b"SEND":
            count = int(rest or b"0")
            self.send(bytes(i % 256 for i in range(count)))
        elif word == b"ECHO":
            self.send(rest + b"\r")
        elif word == b"ADAPTER":
            self.send(ADAPTER_STREAM)
        elif word == b"HANGUP":
            self.hang_up()
        else:
            self.send(b"?\r")

    def hang_up(self):
        # Closing the master side hangs the line up. ptycom closes the same
        # descriptor number at the end, so /dev/null takes its place.
        self.note("x", b"")
        null = os.open(os.devnull, os.O_RDWR)
        os.dup2(null, self.fd)
        os.close(null)
        self.running = False


devices.DEVICES["linkcmd"] = LinkCommandDevice

if __name__ == "__main__":
    import ptycom  # noqa: E402

    ptycom.main()
