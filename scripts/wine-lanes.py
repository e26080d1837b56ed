#!/usr/bin/env python3
"""Splits the Windows tests of a build folder into lanes, one Wine prefix each.

    wine-lanes.py BUILD_DIR LANES COSTS_FILE

Only one program may run in a Wine prefix at a time (its instance check is a
named mutex), so every test that starts the main window holds the lock
"veltrano_main_window" and those tests run one after the other. Most of their
time is spent waiting on windows and simulated instruments in real time, so
several prefixes side by side shorten the run even on two processors.

Prints one line per lane: a ctest -R pattern of the tests that lane runs.
Lane 0 runs every test that does not hold the lock, and the test programs
that hold it (they share files of the build folder); the end-to-end scripts,
each of which works in a copy of the program folder of its own, are shared
out by their cost (longest first, each to the lane with the least so far),
also when tools/wine/run_check.py starts them.
Tests labelled known_fault are left out, as the run leaves them out.
"""
import json
import re
import subprocess
import sys

LOCK = "veltrano_main_window"


def script_command(command):
    """The command a test runs: an end-to-end check is started through
    tools/wine/run_check.py, which runs the command that follows it."""
    if len(command) > 1 and command[1].endswith("run_check.py"):
        return command[2:]
    return command


def split(listing, lanes, costs):
    """The tests of a ctest JSON listing shared out over `lanes` lanes: a
    list of test names per lane."""
    names = [[] for _ in range(max(lanes, 1))]
    load = [0.0] * len(names)
    shared = []
    for test in listing["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if "known_fault" in props.get("LABELS", []):
            continue
        name = test["name"]
        cost = costs.get(name, 30.0)
        starts_program = LOCK in props.get("RESOURCE_LOCK", [])
        if starts_program and (script_command(test.get("command") or []) or [""])[0].endswith("bash"):
            shared.append((cost, name))
        else:
            names[0].append(name)
            if starts_program:
                load[0] += cost
    for cost, name in sorted(shared, reverse=True):
        lane = load.index(min(load))
        names[lane].append(name)
        load[lane] += cost
    return names


def main():
    build, lanes, costs_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    costs = {}
    with open(costs_file, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and not line.startswith("#"):
                costs[parts[0]] = float(parts[1])
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    for lane in split(json.loads(listing), lanes, costs):
        print("^(" + "|".join(re.escape(n) for n in sorted(lane)) + ")$" if lane else "")


if __name__ == "__main__":
    main()
