#!/usr/bin/env python3
"""Puts family R meters and family O lines behind several Wine COM ports and
runs a command while they answer.

    vxl_ptycom.py --setup setup.json -- wine some_test.exe

setup.json: {"COM3": {"kind": "vxl", "address": 3, "model": 3, "answers": {...}},
             "COM5": {"kind": "k76", "meters": {"1": {"readings": [...]}}}, ...}
A "memory_hex" entry of a vxl port gives its memory image in hex.
"""
import argparse
import json
import os
import subprocess
import sys
import threading
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptycom import map_com_port  # noqa: E402
import vxl_devices  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--log", help="file that receives a log of the bytes exchanged")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    with open(args.setup, encoding="utf-8") as f:
        setup = json.load(f)
    started = []
    links = []
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    for com, config in setup.items():
        links.append(os.path.join(prefix, "dosdevices", com.lower()))
        master, slave = os.openpty()
        tty.setraw(slave)
        map_com_port(com, os.ttyname(slave))
        config = dict(config)
        kind = config.pop("kind")
        if "memory_hex" in config:
            config["memory"] = bytes.fromhex(config.pop("memory_hex"))
        if kind == "vxl":
            device = vxl_devices.VxlMeter(master, args.log, slave=slave, **config)
        else:
            device = vxl_devices.K76Line(master, args.log, **config)
        worker = threading.Thread(target=device.run, daemon=True)
        worker.start()
        started.append((device, worker, master, slave))
    try:
        # No limit of its own: the check that runs this holds the one limit.
        code = subprocess.run(command).returncode
    finally:
        for device, worker, master, slave in started:
            device.stop()
            worker.join(timeout=5)
            os.close(slave)
            if device.fd >= 0:
                os.close(master)
        # The ports go away with their meters, so that later tests find
        # them unmapped.
        for com, link in zip(setup, links):
            subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Wine\Ports", "/v", com, "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.islink(link):
                os.remove(link)
    sys.exit(code)


if __name__ == "__main__":
    main()
