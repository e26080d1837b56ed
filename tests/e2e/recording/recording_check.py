#!/usr/bin/env python3
"""An independent reader of recorded-data files for the recording checks.

  recording_check.py saved FILE INTERVAL [options]
      a saved file (text part, header, format record, NRec records): every
      record's bytes sum to 0 modulo 256, the times run from the first on in
      steps of INTERVAL without a gap. Options:
        --count N       exactly N records
        --min N         at least N records
        --first T       the first record's time is T
        --killed EPOCH  the run was killed at this time (seconds since 1970):
                        the last record lies at most --lost seconds before it,
                        counted from the header's begin time (the start of a
                        recording is put on a whole second, so the header's
                        time is the records' time 0 itself)
        --lost S        (10)
  recording_check.py temp FILE
      a recording's temporary file as it lies: prints the header's NRec and
      the number of records from slot 0 on whose check bytes are good and
      whose times rise; exits 1 when they differ.
  recording_check.py watch FILE SECONDS [--lost S]
      watches a running recording's temporary file for SECONDS, reading it
      every 0.1 s: how far the newest record its header counts lies behind
      the present (from the header's begin time), what a kill at that moment
      would lose. Prints the largest; exits 1 when it is above S (10), and
      when no header count was read at all (no file, no name, or no
      recording in it).
  recording_check.py self-test

Family I recordings: a record is an 8-byte time, 5 bytes for each of three
lines of each recorded channel, and a check byte.
"""
import re
import struct
import sys
import time

HEADER = re.compile(rb"(?m)^([0-9A-Z]{7}) DATA FILE/Date = (\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)/Chan = ([01]{10})/"
                    rb"BNum = 001/LChn = (\d{3})/VNum = 3/Rate =([^/]{8})/NRec = (\d{8}) [^\r]*\r\n")
FIELD = 5


def parse(data):
    m = HEADER.search(data)
    if not m:
        raise ValueError("no header line of a live recording")
    channels = m.group(3).count(b"1")
    size = 8 + 3 * FIELD * channels + 1
    return {
        "begun": m.group(2).decode(),
        "count": int(m.group(6)),
        "size": size,
        "first": m.end() + size,  # after the format record
    }


def records(data, info, slots):
    out = []
    for k in range(slots):
        at = info["first"] + k * info["size"]
        rec = data[at:at + info["size"]]
        if len(rec) < info["size"]:
            break
        out.append((rec, struct.unpack("<d", rec[:8])[0]))
    return out


def good(rec, slot=None, data=None, info=None):
    """The check byte is right; in a temporary file a slot of zeros is one
    never written, but for slot 0 followed by a record: the empty first
    sample at time 0."""
    if sum(rec) % 256:
        return False
    if slot is None or any(rec):
        return True
    return slot == 0 and any(records(data, info, 2)[1][0])


def check_saved(path, interval, args, read=None):
    data = (read or (lambda: open(path, "rb").read()))()
    info = parse(data)
    recs = records(data, info, info["count"])
    errors = []
    if len(recs) != info["count"]:
        errors.append(f"the file holds {len(recs)} of {info['count']} records")
    for k, (rec, _) in enumerate(recs):
        if not good(rec):
            errors.append(f"record {k}: bad check byte")
            break
    times = [t for _, t in recs]
    for k in range(1, len(times)):
        if abs(times[k] - times[k - 1] - interval) > 1e-6:
            errors.append(f"record {k}: time {times[k]:.4f} after {times[k - 1]:.4f}")
            break
    n = len(recs)
    if "count" in args and n != int(args["count"]):
        errors.append(f"{n} records, expected {args['count']}")
    if "min" in args and n < int(args["min"]):
        errors.append(f"{n} records, expected at least {args['min']}")
    if times and "first" in args and abs(times[0] - float(args["first"])) > 1e-6:
        errors.append(f"first time {times[0]:.4f}, expected {args['first']}")
    summary = f"{path}: {n} records, {times[0] if times else 0:.2f} s to {times[-1] if times else 0:.2f} s"
    if "killed" in args and times:
        begun = time.mktime(time.strptime(info["begun"], "%Y.%m.%d %H:%M:%S"))
        lost = float(args["killed"]) - begun - times[-1]
        limit = float(args.get("lost", 10))
        summary += f", killed {float(args['killed']) - begun:.1f} s after the begin, {lost:.1f} s lost at most"
        if lost > limit:
            errors.append(f"{lost:.1f} s lost before the kill (more than {limit:.0f} s)")
    print(summary)
    for e in errors:
        print("FAIL:", e)
    return not errors


def check_temp(path, read=None):
    data = (read or (lambda: open(path, "rb").read()))()
    info = parse(data)
    slots = (len(data) - info["first"]) // info["size"]
    recs = records(data, info, slots)

    def rising(start):
        n, last = 0, -1.0
        for k in range(start, len(recs)):
            rec, t = recs[k]
            if not good(rec, k, data, info) or t <= last:
                break
            n, last = n + 1, t
        return n
    n = rising(0)
    # A ring that went round: the newest records from slot 0 on, then the
    # oldest from the ring start to the end of the ring, all before slot 0.
    if 0 < n < slots == info["count"] and rising(n) == slots - n and recs[-1][1] < recs[0][1]:
        n = slots
    print(f"{path}: header {info['count']}, records {n}")
    return n == info["count"]


def newest(data, info):
    """The time of the newest record the header counts (a ring that has not
    gone round: the last one), or None."""
    if info["count"] < 1:
        return None
    recs = records(data, info, info["count"])
    return recs[-1][1] if len(recs) == info["count"] else None


def watch(path, seconds, lost, clock=time.time, read=None, pause=time.sleep):
    read = read or (lambda: open(path, "rb").read())
    end = clock() + seconds
    worst, at, blocks, last = 0.0, 0.0, 0, None
    while clock() < end:
        try:
            data = read()
            info = parse(data)
        except (OSError, ValueError):
            pause(0.1)
            continue
        now = clock()
        begun = time.mktime(time.strptime(info["begun"], "%Y.%m.%d %H:%M:%S"))
        t = newest(data, info)
        behind = now - begun - (t if t is not None else 0.0)
        if info["count"] != last:
            blocks, last = blocks + 1, info["count"]
        if behind > worst:
            worst, at = behind, now - begun
        pause(0.1)
    print(f"{path}: {blocks} header counts seen, the file at most {worst:.1f} s behind "
          f"({at:.1f} s after the begin)")
    if blocks == 0:
        print(f"FAIL: no header of a recording read from '{path}' in {seconds:.1f} s")
        return False
    if worst > lost:
        print(f"FAIL: a kill would have lost {worst:.1f} s (more than {lost:.0f} s)")
        return False
    return True


def make(count, interval=0.1, channels=2, damage=None, text=b"comment\r\n", slots=None):
    size = 8 + 3 * FIELD * channels + 1
    header = (b"K74F110 DATA FILE/Date = 2030.01.02 03:04:05/Chan = " + b"0" * (10 - channels) +
              b"1" * channels + b"/BNum = 001/LChn = %03d/VNum = 3/Rate =1.00e-01/NRec = %08d "
              b"/Trig = 00 0 99:00:00 00000000\r\n" % (channels, count))

    def rec(t, fill):
        body = struct.pack("<d", t) + bytes([fill]) * (size - 9)
        return body + bytes([(-sum(body)) % 256])
    out = text + header + rec(0, 1)
    for k in range(slots if slots is not None else count):
        r = bytearray(rec(k * interval, k % 7 + 1)) if k < count else bytearray(size)
        if damage == k:
            r[9] ^= 1
        out += bytes(r)
    return out


def self_test():
    # The files are made in memory and read from there: the self-test
    # leaves nothing behind, whenever it ends.
    path = "x.mdf"
    file = [b""]

    def read():
        return file[0]
    ok = True

    def expect(what, got, want):
        nonlocal ok
        if got != want:
            print(f"self-test FAIL: {what}")
            ok = False
    file[0] = make(30)
    expect("a good file", check_saved(path, 0.1, read=read, args={"count": 30, "first": 0}), True)
    expect("a wrong count", check_saved(path, 0.1, read=read, args={"count": 31}), False)
    expect("another interval", check_saved(path, 1.0, read=read, args={}), False)
    file[0] = make(30, damage=12)
    expect("a bad check byte", check_saved(path, 0.1, read=read, args={}), False)
    file[0] = make(30)[:-10]
    expect("a cut file", check_saved(path, 0.1, read=read, args={}), False)
    begun = time.mktime(time.strptime("2030.01.02 03:04:05", "%Y.%m.%d %H:%M:%S"))
    file[0] = make(30)
    expect("killed in time", check_saved(path, 0.1, read=read, args={"killed": begun + 12.8}), True)
    expect("killed too late", check_saved(path, 0.1, read=read, args={"killed": begun + 14.0}), False)
    file[0] = make(20, text=b"", slots=50)
    expect("a temporary file", check_temp(path, read), True)
    data = bytearray(make(20, text=b"", slots=50))
    data[data.index(b"NRec = ") + 14] = ord("9")  # 00000029
    file[0] = bytes(data)
    expect("a temporary file whose header counts more", check_temp(path, read), False)
    # A ring of 20 that went round by 5: slots 0 to 4 hold records 20 to 24.
    data = bytearray(make(25, text=b"", slots=25))
    data[data.index(b"NRec = ") + 7:data.index(b"NRec = ") + 15] = b"00000020"
    size = 8 + 3 * FIELD * 2 + 1
    first = data.index(b"\r\n") + 2 + size
    ring = data[first:first + 25 * size]
    data[first:first + 20 * size] = ring[20 * size:] + ring[5 * size:20 * size]
    del data[first + 20 * size:]
    file[0] = bytes(data)
    expect("a ring that went round", check_temp(path, read), True)
    # Watching: a file whose header counts 30 records of 0.1 s, 2030.01.02
    # 03:04:05 on, read 6.0 s and 16.0 s after its begin: 3.1 s and 13.1 s
    # behind.
    clock = [begun + 6.0]
    data = make(30, text=b"", slots=50)
    expect("a file 3.1 s behind", watch(path, 0.05, 10, clock=lambda: clock[0], read=lambda: data,
                                        pause=lambda s: clock.__setitem__(0, clock[0] + s)), True)
    clock = [begun + 16.0]
    expect("a file 13.1 s behind", watch(path, 0.05, 10, clock=lambda: clock[0], read=lambda: data,
                                         pause=lambda s: clock.__setitem__(0, clock[0] + s)), False)
    # Nothing to watch: no header count is read, which is no pass.
    file[0] = b"\x00garbage, no header line" * 40
    # A missing file: a name below this script, a file and no folder.
    for what, name, reader in (("a missing file", __file__ + "/none.tmp", None), ("a file of garbage", path, read),
                               ("an empty name", "", None)):
        clock = [begun + 6.0]
        expect(what, watch(name, 0.3, 10, clock=lambda: clock[0], read=reader,
                           pause=lambda s: clock.__setitem__(0, clock[0] + s)), False)
    print("self-test", "ok" if ok else "FAILED")
    return ok


def main(argv):
    if argv[1:2] == ["self-test"]:
        return 0 if self_test() else 1
    if argv[1:2] == ["watch"] and len(argv) in (4, 6):
        lost = float(argv[5]) if len(argv) == 6 and argv[4] == "--lost" else 10.0
        return 0 if watch(argv[2], float(argv[3]), lost) else 1
    if argv[1:2] == ["temp"] and len(argv) == 3:
        return 0 if check_temp(argv[2]) else 1
    if argv[1:2] == ["saved"] and len(argv) >= 4:
        args, rest = {}, argv[4:]
        while rest:
            args[rest[0].lstrip("-")] = rest[1]
            rest = rest[2:]
        return 0 if check_saved(argv[2], float(argv[3]), args) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
