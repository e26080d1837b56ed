#!/usr/bin/env python3
"""Runs the family O memory test program against the simulated meters on
COM6 (k76_memory.py) and compares the dump file it wrote with the one worked
out from the meters' banks, each block's dump time masked.

    run_memory_test.py <source root> <test program> <output folder>
"""
import importlib.util
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    root, program, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    spec = importlib.util.spec_from_file_location("k76_memory", os.path.join(HERE, "k76_memory.py"))
    memory = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(memory)
    setup = os.path.join(out, "setup.json")
    commands = os.path.join(out, "commands.txt")
    dump = os.path.join(out, "mask101.mdn")
    if os.path.exists(dump):
        os.remove(dump)
    subprocess.run([sys.executable, os.path.join(HERE, "k76_memory.py"), "config", setup, commands], check=True)
    env = dict(os.environ, VT_K76_DUMP="Z:" + dump)
    code = subprocess.run([sys.executable, os.path.join(root, "tools", "ptycom", "vxl_ptycom.py"),
                           "--setup", setup, "--",
                           os.path.join(root, "tools", "wine", "wine-run.sh"), program, "--gtest_brief=1"],
                          env=env).returncode
    faults = []
    if code != 0:
        faults.append("the test program failed (%d)" % code)
    if not os.path.exists(dump):
        faults.append("no dump file")
    else:
        with open(dump, "rb") as f:
            got = memory.masked(f.read())
        want = memory.golden([2, 9])
        with open(os.path.join(out, "golden.mdn"), "wb") as f:
            f.write(want)
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            faults.append("dump file differs from the golden file at byte %d (%d bytes, %d expected)"
                          % (at, len(got), len(want)))
    # The banks of the meter that was not selected were never asked for.
    with open(commands, encoding="latin-1") as f:
        sent = [line.split(" ", 1)[1].rstrip("\n") for line in f if " " in line]
    if any(c.startswith("51B") for c in sent):
        faults.append("banks of meter 5 were read")
    for fault in faults:
        print("FAIL:", fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
