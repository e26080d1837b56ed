#!/usr/bin/env python3
"""The lane split of the Windows tests: the end-to-end scripts that start the
program are shared out over the lanes by cost, whether they run as they are
or through the checks' runner; the test programs that start it, and every
test that does not, stay in lane 0; tests of a known fault are left out.

    wine_lanes_test.py <scripts/wine-lanes.py>
"""
import importlib.util
import sys

spec = importlib.util.spec_from_file_location("wine_lanes", sys.argv[1])
lanes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(lanes)

LOCK = [{"name": "RESOURCE_LOCK", "value": ["veltrano_main_window", "COM1"]}]


def test(name, command, props=LOCK):
    return {"name": name, "command": command, "properties": props}


listing = {"tests": [
    test("a_e2e", ["/usr/bin/python3", "/src/tools/wine/run_check.py", "/bin/bash", "/src/a_e2e.sh", "x"]),
    test("b_e2e", ["/usr/bin/python3", "/src/tools/wine/run_check.py", "/usr/bin/bash", "/src/b_e2e.sh"]),
    test("c_e2e", ["/bin/bash", "/src/c_e2e.sh"]),
    test("d_e2e", ["/bin/bash", "/src/d_e2e.sh"]),
    test("dialog_tests", ["/src/scripts/wine-run.sh", "/build/dialog_tests.exe"]),
    test("core_tests", ["/src/scripts/wine-run.sh", "/build/core_tests.exe"], []),
    test("fault_e2e", ["/bin/bash", "/src/fault_e2e.sh"],
         LOCK + [{"name": "LABELS", "value": ["known_fault"]}]),
]}
costs = {"a_e2e": 100, "b_e2e": 90, "c_e2e": 80, "d_e2e": 10, "dialog_tests": 50}

failures = 0
cases = [
    # lanes, expected names per lane
    # Lane 0 starts with dialog_tests' 50; each script, longest first, goes
    # to the lane with the least so far (the first of equal ones).
    (3, [["core_tests", "dialog_tests", "c_e2e"], ["a_e2e"], ["b_e2e", "d_e2e"]]),
    (2, [["core_tests", "dialog_tests", "b_e2e", "d_e2e"], ["a_e2e", "c_e2e"]]),
    (1, [["core_tests", "dialog_tests", "a_e2e", "b_e2e", "c_e2e", "d_e2e"]]),
]
for count, expected in cases:
    got = lanes.split(listing, count, costs)
    if [sorted(lane) for lane in got] != [sorted(lane) for lane in expected]:
        print("FAIL: %d lanes: %s, expected %s" % (count, got, expected))
        failures += 1
    else:
        print("ok: %d lanes: %s" % (count, got))
sys.exit(1 if failures else 0)
