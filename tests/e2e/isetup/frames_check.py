#!/usr/bin/env python3
"""Checks the frames the multimeter set-up put on the bus, as the set-up
simulator logged them (lines "seconds address payload-hex").

    frames_check.py payloads FRAMES ADDRESS GOLDEN
        the write (command 4) and mode (command 7) payloads to ADDRESS are
        the golden file's, byte for byte and in order
    frames_check.py clock FRAMES ADDRESS
        the last time write (command 4, register 0) to ADDRESS holds the PC
        second it went out at, and the date write after it the PC date; for
        address 0 (all meters) the newest meter also got the check bytes of
        that second (parameters 0 and 1)
    frames_check.py mode FRAMES ADDRESS FUNCTION
        the last mode frame to ADDRESS sets FUNCTION
    frames_check.py none FRAMES ADDRESS COMMAND
        no frame with COMMAND went to ADDRESS
    frames_check.py self-test
"""
import calendar
import datetime
import sys


def frames(path):
    out = []
    with open(path, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 14:
                out.append((float(parts[0]), int(parts[1]), [int(x, 16) for x in parts[2:]]))
    return out


def golden(path):
    out = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                out.append([int(x, 16) for x in line.split()])
    return out


def two(p, at):
    return p[at] + 10 * p[at + 1]


def check_payloads(log, address, want):
    got = [p for _, a, p in log if a == address and p[2] in (4, 7)]
    ok = got == want
    if not ok:
        for i in range(max(len(got), len(want))):
            g = got[i] if i < len(got) else None
            w = want[i] if i < len(want) else None
            if g != w:
                print("frame %d: got %s, expected %s" % (i, g and bytes(g).hex(" "), w and bytes(w).hex(" ")))
    return ok


def check_clock(log, address):
    times = [(t, p) for t, a, p in log if a == address and p[2] == 4 and p[3] == 0]
    if not times:
        print("no time write to address %d" % address)
        return False
    sent, p = times[-1]
    dates = [q for t, a, q in log if a == address and q[2] == 4 and q[3] == 1 and t >= sent]
    if not dates:
        print("no date write after the time write")
        return False
    d = dates[0]
    clock = datetime.datetime(2000 + two(d, 10), two(d, 8) + 1, two(d, 6) + 1, two(p, 10), two(p, 8), two(p, 6))
    pc = datetime.datetime.fromtimestamp(sent)
    # The meter's second is the PC second that began just before the frame.
    if not datetime.timedelta(seconds=-1) <= pc - clock <= datetime.timedelta(seconds=1.5):
        print("clock %s, sent at %s" % (clock, pc))
        return False
    if address != 0:
        return True
    seconds = calendar.timegm(clock.timetuple())
    b = [(seconds >> (8 * i)) & 0xFF for i in range(4)]
    b0 = (15 ^ b[0] ^ b[1] ^ b[2] ^ b[3]) | 0x80
    params = [q for t, a, q in log if a != 0 and q[2] == 4 and q[3] == 16 and t >= sent]
    first = [q for q in params if q[4] == 0]
    second = [q for q in params if q[4] == 1]
    nibbles = lambda q: [q[5 + 2 * k] | q[6 + 2 * k] << 4 for k in range(3)]
    if not first or not second or nibbles(first[0]) != [b0, b[0], b[1]] or nibbles(second[0])[:2] != [b[2], b[3]]:
        print("check bytes: %s %s, expected %s" % (first[:1], second[:1], [b0] + b))
        return False
    return True


def check_mode(log, address, function):
    modes = [p for _, a, p in log if a == address and p[2] == 7]
    if not modes or modes[-1][6] != function:
        print("mode frames to %d: %s" % (address, modes))
        return False
    return True


def self_test():
    log = [(0.0, 6, [0x2B, 0x3F, 4, 2, 2, 63, 63, 3, 63, 0, 63, 63]), (0.1, 6, [0x2B, 0x3F, 5, 2] + [0] * 8)]
    ok = check_payloads(log, 6, [[0x2B, 0x3F, 4, 2, 2, 63, 63, 3, 63, 0, 63, 63]])
    # 2026-03-14 09:26:53 sent at that second.
    sent = datetime.datetime(2026, 3, 14, 9, 26, 53, 300000).timestamp()
    log = [(sent, 2, [0x2B, 0x3F, 4, 0, 0, 0, 3, 5, 6, 2, 9, 0]),
           (sent + 0.2, 2, [0x2B, 0x3F, 4, 1, 0, 0, 3, 1, 2, 0, 6, 2])]
    ok = check_clock(log, 2) and ok
    ok = not check_clock([(sent + 5, 2, log[0][2]), (sent + 5, 2, log[1][2])], 2) and ok
    print("self-test", "ok" if ok else "failed")
    return 0 if ok else 1


def main(argv):
    if argv[:1] == ["self-test"]:
        return self_test()
    what, path = argv[0], argv[1]
    log = frames(path)
    if what == "payloads":
        return 0 if check_payloads(log, int(argv[2]), golden(argv[3])) else 1
    if what == "clock":
        return 0 if check_clock(log, int(argv[2])) else 1
    if what == "mode":
        return 0 if check_mode(log, int(argv[2]), int(argv[3])) else 1
    if what == "none":
        return 0 if not [p for _, a, p in log if a == int(argv[2]) and p[2] == int(argv[3])] else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
