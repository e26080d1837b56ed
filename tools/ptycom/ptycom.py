#!/usr/bin/env python3
"""Puts a simulated serial device behind a Wine COM port and runs a command.

A pseudo-terminal stands in for the serial line: its slave side becomes the
COM port (registry HKLM\\Software\\Wine\\Ports, value COMn = /dev/pts/N, and
the dosdevices link that Wine's mount manager would make from it), and the
device simulator talks on the master side. The command runs while the
device answers; its exit code is this script's exit code.

    ptycom.py --com COM1 --device line -- wine some_test.exe
"""
import argparse
import os
import subprocess
import sys
import threading
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devices  # noqa: E402


def map_com_port(com, slave_path):
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", com, "/d", slave_path, "/f"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The mount manager reads the registry only when Wine starts; link the
    # device now as well, so that a running wineserver need not be restarted.
    link = os.path.join(prefix, "dosdevices", com.lower())
    if os.path.islink(link) or os.path.exists(link):
        os.remove(link)
    os.symlink(slave_path, link)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--com", default="COM1")
    parser.add_argument("--device", default="line", choices=sorted(devices.DEVICES))
    parser.add_argument("--log", help="file that receives a log of the bytes exchanged")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    master, slave = os.openpty()
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    map_com_port(args.com, slave_path)

    device = devices.DEVICES[args.device](master, args.log)
    worker = threading.Thread(target=device.run, daemon=True)
    worker.start()
    try:
        # No limit of its own: the check or test that runs this holds the one
        # limit (tools/wine/run_check.py, ctest's time-out).
        code = subprocess.run(command).returncode
    finally:
        device.stop()
        worker.join(timeout=5)
        os.close(slave)
        os.close(master)
    sys.exit(code)


if __name__ == "__main__":
    main()
