#!/usr/bin/env python3
"""The memory of the simulated family O meters of the memory test, and the
dump file that a read-out of them must give, worked out from the banks:

    k76_memory.py config SETUP.json COMMAND_LOG   the simulator's setup (COM6)
    k76_memory.py golden OUT.mdn ADDRESS...        the dump file of those meters

A bank reply is the bank's lines, each closed by a line feed, and the end
marker line; a bank asked for in two passes gives both passes' bytes, one
that stalls only the first pass; a reply with fewer than two line feeds is
stored empty. Each device block: int16 version 1, int32 dump time (zero
here: the runner masks it), 17 int32 absolute offsets (revision text, banks
1..15, block end), the revision reply, the banks.
"""
import json
import struct
import sys

REVISION = "REV 70125"
FULL_VALUES = 1000  # values in each bank of the meter with full banks


def meters():
    full = {}
    for bank in range(1, 16):
        lines = ["%03X" % (0x0C0 + bank % 9), "%X" % (0x111 + bank % 7)]
        lines += ["%d.%03d" % (bank, i) for i in range(FULL_VALUES)]
        full[str(bank)] = {"lines": lines, "marker": "196" if bank % 2 else "195"}
    return {
        "2": {"banks": {
            "1": ["113", "1.5", "2.5", "115", "3.5"],
            "2": {"silent": True},
            "3": {"lines": ["0C3", "111", "-1.25", "0.5", "0.75"], "marker": "196"},
            "4": {"lines": ["002", "112", "7.25", "8.5", "9"], "split": 2},
            "5": {"lines": ["0D1", "116", "12.5", "13.5"], "split": 3, "stall": True},
            "6": ["100"],
            "7": {"lines": ["0E2", "1.25"], "marker": None},
            "15": ["030", "-4.5e-3"],
        }},
        "3": {"presence": "3X"},
        "5": {"banks": {"1": ["1.0", "2.0"]}},
        "9": {"banks": full},
    }


def bank_text(spec):
    """The bytes the driver stores for one bank (empty when none)."""
    if spec is None:
        return b""  # an empty bank answers only the end marker line
    if isinstance(spec, list):
        spec = {"lines": spec}
    if spec.get("silent"):
        return b""
    lines = spec.get("lines", [])
    marker = spec.get("marker", "195")
    closing = marker + "\n" if marker else ""
    split = spec.get("split")
    if split is None:
        text = "".join(x + "\n" for x in lines) + closing
    elif spec.get("stall"):
        text = "".join(x + "\n" for x in lines[:split])
    else:
        text = "".join(x + "\n" for x in lines) + closing
    data = text.encode("ascii")
    return data if data.count(b"\n") >= 2 else b""


def golden(addresses):
    out = bytearray(b"K76DATA")
    check = 0
    for c in out:
        check ^= c
    out.append(check)
    table = meters()
    for address in addresses:
        banks = table[str(address)].get("banks", {})
        start = len(out)
        body = (REVISION + "\n195\n").encode("ascii")
        offsets = [start + 74]
        for bank in range(1, 16):
            offsets.append(start + 74 + len(body))
            body += bank_text(banks.get(str(bank)))
        offsets.append(start + 74 + len(body))
        out += struct.pack("<hi17i", 1, 0, *offsets) + body
    return bytes(out)


def masked(data):
    """A dump file with every block's dump time zeroed."""
    out = bytearray(data)
    at = 8
    while at + 74 <= len(out):
        out[at + 2:at + 6] = b"\0\0\0\0"
        end = struct.unpack_from("<i", out, at + 6 + 4 * 16)[0]
        if end <= at:
            break
        at = end
    return bytes(out)


def main():
    if sys.argv[1] == "config":
        setup = {"COM6": {"kind": "k76", "command_log": sys.argv[3], "meters": meters()}}
        with open(sys.argv[2], "w", encoding="ascii") as f:
            json.dump(setup, f)
    elif sys.argv[1] == "golden":
        with open(sys.argv[2], "wb") as f:
            f.write(golden([int(a) for a in sys.argv[3:]]))


if __name__ == "__main__":
    main()
