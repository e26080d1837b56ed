#!/usr/bin/env python3
"""Runs the family K bus test program against the bus simulator on COM1 and
checks the frames the simulator received.

    run_bus_test.py <source root> <test program> <frame log>
"""
import os
import subprocess
import sys


def main():
    root, program, log = sys.argv[1:4]
    os.makedirs(os.path.dirname(log), exist_ok=True)
    env = dict(os.environ, VT_BUSK_LOG=log, VT_BUSK_ADDRESSES="5,7")
    command = [sys.executable, os.path.join(root, "tools/ptycom/bus_k_devices.py"), "--com", "COM1",
               "--device", "busk", "--", os.path.join(root, "tools/wine/wine-run.sh"), program, "--gtest_brief=1"]
    code = subprocess.run(command, env=env).returncode
    if code != 0:
        return code
    frames = [line.strip() for line in open(log, encoding="ascii") if line.strip()]
    faults = []
    # The first exchange reads registers 10 and 11 of address 5.
    expected_first = "02 03 05 01 21 24 21 02 00 0A 00 0B 21 03"
    if not frames or frames[0] != expected_first:
        faults.append(f"first frame {frames[:1]} is not {expected_first}")
    resyncs = [f for f in frames if f.startswith("FF x")]
    if not resyncs or any(f != "FF x 256" for f in resyncs):
        faults.append(f"resynchronisation bytes: {resyncs}")
    for f in frames:
        if f.startswith("FF x"):
            continue
        b = bytes.fromhex(f.replace(" ", ""))
        x = 0
        for v in b[:6]:
            x ^= v
        n = b[7]
        size = 2 * n + 10 if b[6] == 0x21 else 4 * n + 10
        if x != 0 or len(b) != size or b[1] != (n + 1 if b[6] == 0x21 else 2 * n + 1):
            faults.append(f"bad frame {f}")
    for fault in faults:
        print("family_k_bus_tests:", fault, file=sys.stderr)
    print(f"{len(frames)} frames checked", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
