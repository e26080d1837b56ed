#!/usr/bin/env python3
"""Checks of saved recordings for the live end-to-end checks. The input is
the output of live_mdfdump: a head line, then per record and channel
"record time channel" and state, value, mantissa and range of the minimum,
sample and maximum lines.

    live_check.py demo DUMP SECONDS
        every channel follows its simulated meter (the waves of the
        demonstration stream, computed here from their definition) within
        the time tolerance of one acquisition step
    live_check.py values DUMP CHANNEL V1,V2,.. MIN_RECORDS
        the channel's valid lines hold only these values (one common power of
        ten, the unit of the decoded readings, may scale them); each value is
        the whole sample of some record
    live_check.py runs DUMP CHANNEL V1,V2,.. HOLD
        the channel's whole samples follow the values in their order (from
        any of them, over and over), each value for HOLD records give or
        take one; runs at the ends of the recording may be shorter, and
        never two records in a row are without a whole sample (mixing two
        values or without a reading)
    live_check.py within DUMP CHANNEL LOW HIGH MIN_RECORDS
        every record after the first holds a valid sample line of the
        channel, each of its valid lines between LOW and HIGH (in the
        decoded readings' unit, with one common power of ten)
    live_check.py empty DUMP MIN_RECORDS [CHANNEL...]
        no channel (of those named) holds a valid line
    live_check.py overload DUMP CHANNEL
        some record of the channel is an overload in all three lines, and
        every overloaded line carries the overload value, not a number
    python3 live_check.py self-test
"""
import math
import sys

VALID = 2
OVERLOAD = 3
OVERLOAD_VALUE = 1.1e37
FRAME = 0.05   # seconds between frames of the demonstration stream
SLACK = 0.6    # a poll every 0.4 to 0.5 s: readings arrive up to that late
HEADER_EVERY = 11

# Demonstration meters: wave, period, polarity, amplitude (1/10000).
SINE, TRIANGLE, SQUARE = 0, 1, 2
DEMO = [(SINE, 320, 0, 2000), (TRIANGLE, 300, 0, 2000), (SQUARE, 80, 1, 1800), (TRIANGLE, 165, 1, 1500),
        (SINE, 160, 0, 1500), (TRIANGLE, 120, 0, 1500), (SQUARE, 120, 0, 1500), (TRIANGLE, 325, 1, 1500),
        (TRIANGLE, 105, 1, 1200), (SQUARE, 50, 1, 1200)]


def read_dump(dump):
    """The head and the rows of a dump: a file's path, or its lines (the
    self-test's dumps, which so leave no file behind)."""
    if isinstance(dump, str):
        with open(dump, encoding="ascii") as f:
            return parse_dump(f, dump)
    return parse_dump(dump, "the dump")


def parse_dump(lines, name):
    head = None
    rows = []
    for line in lines:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "channels":
            head = {"mask": int(parts[1]), "records": int(parts[3]), "interval": float(parts[5])}
            continue
        rec, t, ch = int(parts[0]), float(parts[1]), int(parts[2])
        lines = []
        for k in range(3):
            st, val, man, rng = parts[3 + 4 * k: 7 + 4 * k]
            lines.append((int(st), float(val), int(man), int(rng)))
        rows.append((rec, t, ch, lines))
    if head is None:
        raise SystemExit("no head line in %s" % name)
    return head, rows


def wave_digits(meter, frames):
    """Signed display digits of each frame of a demonstration meter: the
    first five decimals of the value printed with six."""
    kind, period, polarity, amplitude = meter
    step, direction = 0, 1
    out = []
    for _ in range(frames):
        if kind == SINE:
            x = math.sin(step / period * 6.28)
            step = (step + 1) % period
        elif kind == TRIANGLE:
            x = (step - period // 4) / period * 4
            if step == 0:
                direction = 1
            if step >= period // 2:
                direction = -1
            step += direction
        else:
            x = -1.0 if step < period // 2 else 1.0
            step = (step + 1) % period
        if polarity == 1:
            x = x / 2 + 0.5
        elif polarity == 2:
            x = x / 2 - 0.5
        v = abs(amplitude) * 0.0001 * x
        text = "%+.6f" % v
        digits = int(text[3:8])
        out.append(-digits if v < 0 else digits)
    return out


def reading_frames(n):
    """Frames that carry readings: value frames after the first header."""
    return [k for k in range(n) if k > 4 and k % HEADER_EVERY != 4]


def demo_fits(rows, interval, offset, waves, scales):
    """None when every line fits the waves with this stream offset, else why."""
    frames = reading_frames(len(waves[0]))
    for rec, t, ch, lines in rows:
        lo_t, hi_t = t - interval - SLACK, t + SLACK
        window = [waves[ch][k] for k in frames if lo_t <= (k + 1) * FRAME + offset <= hi_t]
        if not window:
            return "record %d channel %d: no frame in its time" % (rec, ch)
        lo, hi = min(window), max(window)
        tol = 2 + 0.002 * DEMO[ch][3] * 10
        for name, (st, val, _, _) in zip(("min", "sample", "max"), lines):
            if st != VALID:
                if rec == 0:
                    continue  # the first record may come before the first reading
                return "record %d channel %d: %s line not valid" % (rec, ch, name)
            d = val / scales[ch]
            if d < lo - tol or d > hi + tol:
                return "record %d channel %d: %s %.1f outside %d..%d" % (rec, ch, name, d, lo, hi)
    return None


def channel_scale(rows, ch, waves):
    """The power of ten between the decoded values and the display digits."""
    vals = [abs(l[1]) for _, _, c, ls in rows if c == ch for l in ls if l[0] == VALID and l[1] != 0]
    peak = max(abs(d) for d in waves[ch])
    if not vals or peak == 0:
        return 1.0
    return 10.0 ** round(math.log10(max(vals) / peak))


def check_demo(path, seconds):
    head, rows = read_dump(path)
    mask = head["mask"]
    channels = [ch for ch in range(10) if mask & (1 << ch)]
    if len(channels) < 6:
        return ["channel mask %d: fewer than six channels recorded" % mask]
    if head["records"] < seconds - 2:
        return ["%d records for %d s" % (head["records"], seconds)]
    n = int((seconds + 10) / FRAME)
    waves = [wave_digits(m, n) for m in DEMO]
    scales = [channel_scale(rows, ch, waves) for ch in range(10)]
    interval = head["interval"]
    best = None
    for i in range(-60, 61):
        offset = i * FRAME
        why = demo_fits(rows, interval, offset, waves, scales)
        if why is None:
            print("demo: all %d records of channels %s fit the waves, stream offset %+.2f s" %
                  (head["records"], channels, offset))
            return []
        best = best or why
    return ["no stream offset fits, e.g. " + best]


def close(a, b):
    return abs(a - b) <= 1e-6 * max(1.0, abs(a), abs(b))


def unit_scale(valid, values):
    """The unit's power of ten: the one under which the most lines are one
    of the values (whichever value the recording happened to start with)."""
    def matches(k):
        return sum(any(close(v, w * 10.0 ** k) for w in values) for v in valid)
    return 10.0 ** max(range(-9, 10), key=lambda k: (matches(k), -abs(k)))


def check_runs(dump, channel, values, hold):
    _, rows = read_dump(dump)
    # Per record of the channel: the index of the value that is its whole
    # sample, None for a record that mixes values, and -1 for no value.
    samples = []
    for rec, _, ch, ls in rows:
        if ch != channel:
            continue
        if any(st != VALID for st, _, _, _ in ls):
            samples.append((rec, -1, None))
            continue
        lo, mean, hi = (v for _, v, _, _ in ls)
        samples.append((rec, None if not (close(lo, mean) and close(mean, hi)) else mean, mean))
    valid = [v for _, _, v in samples if v is not None]
    if not valid:
        return ["channel %d holds no value" % channel]
    scale = unit_scale(valid, values)
    errors = []
    runs = []  # [value index, records, first record]
    gap = 0  # records in a row without a whole sample, after the first value
    for rec, whole, _ in samples:
        if whole == -1 and not runs:
            continue
        if whole is None or whole == -1:
            # A record that mixes two values, or one that no reading reached
            # in time: one between two samples, as the poll's delay allows.
            gap += 1
            if gap == 2:
                errors.append("record %d: two records in a row without a whole sample" % rec)
            continue
        index = [i for i, w in enumerate(values) if close(whole, w * scale)]
        if not index:
            errors.append("record %d: %g is none of the values" % (rec, whole))
            continue
        if runs and runs[-1][0] == index[0]:
            runs[-1][1] += 1 + gap
        else:
            if runs and index[0] != (runs[-1][0] + 1) % len(values):
                errors.append("record %d: %g follows %g" % (rec, values[index[0]], values[runs[-1][0]]))
            runs.append([index[0], 1, rec])
        gap = 0
    if len(runs) < 3:
        errors.append("channel %d: %d runs of values, expected at least 3" % (channel, len(runs)))
    for index, n, first in runs[1:-1]:
        if abs(n - hold) > 1:
            errors.append("record %d: %g for %d records, expected %d" % (first, values[index], n, hold))
    if not errors:
        print("runs: channel %d follows %s, %s records a value" %
              (channel, ",".join("%g" % v for v in values), "/".join(str(n) for _, n, _ in runs)))
    return errors[:10]


def check_values(dump, channel, values, min_records):
    head, rows = read_dump(dump)
    errors = []
    if head["records"] < min_records:
        errors.append("%d records, expected at least %d" % (head["records"], min_records))
    lines = [(rec, ls) for rec, _, ch, ls in rows if ch == channel]
    valid = [l[1] for _, ls in lines for l in ls if l[0] == VALID]
    if not valid:
        return errors + ["channel %d holds no value" % channel]
    scale = unit_scale(valid, values)
    wanted = [w * scale for w in values]
    whole = set()
    for rec, ls in lines:
        (s0, lo, _, _), (s1, mean, _, _), (s2, hi, _, _) = ls
        for st, v in ((s0, lo), (s2, hi)):
            if st == VALID and not any(close(v, w) for w in wanted):
                errors.append("record %d: %g is none of the values" % (rec, v))
        if s1 == VALID:
            if not (lo - 1e-9 <= mean <= hi + 1e-9):
                errors.append("record %d: sample %g outside %g..%g" % (rec, mean, lo, hi))
            for i, w in enumerate(wanted):
                if close(mean, w) and close(lo, w) and close(hi, w):
                    whole.add(i)
    for i, w in enumerate(values):
        if i not in whole:
            errors.append("value %g is the whole sample of no record" % w)
    if not errors:
        print("values: channel %d holds exactly %s (unit factor %g) in %d records" %
              (channel, ",".join("%g" % v for v in values), scale, head["records"]))
    return errors


def check_within(path, channel, low, high, min_records):
    head, rows = read_dump(path)
    errors = []
    if head["records"] < min_records:
        errors.append("%d records, expected at least %d" % (head["records"], min_records))
    lines = [(rec, ls) for rec, _, ch, ls in rows if ch == channel]
    valid = [l[1] for _, ls in lines for l in ls if l[0] == VALID]
    if not valid:
        return errors + ["channel %d holds no value" % channel]
    middle = (low + high) / 2
    scale = 10.0 ** round(math.log10(abs(valid[0] / middle))) if valid[0] and middle else 1.0
    for rec, ls in lines:
        if rec > 0 and ls[1][0] != VALID:
            errors.append("record %d: no valid sample" % rec)
        for st, v, _, _ in ls:
            if st == VALID and not (low * scale - 1e-9 <= v <= high * scale + 1e-9):
                errors.append("record %d: %g outside %g..%g" % (rec, v, low * scale, high * scale))
    if not errors:
        print("within: channel %d between %g and %g (unit factor %g) in %d records" %
              (channel, low, high, scale, head["records"]))
    return errors[:10]


def check_empty(path, min_records, channels=None):
    head, rows = read_dump(path)
    errors = []
    if head["records"] < min_records:
        errors.append("%d records, expected at least %d" % (head["records"], min_records))
    for rec, _, ch, ls in rows:
        if channels and ch not in channels:
            continue
        for st, v, _, _ in ls:
            if st == VALID:
                errors.append("record %d channel %d: value %g from a line without readings" % (rec, ch, v))
    if not errors:
        print("empty: %d records, no value" % head["records"])
    return errors[:10]


def check_overload(path, channel):
    _, rows = read_dump(path)
    errors = []
    whole = 0
    for rec, _, ch, ls in rows:
        if ch != channel:
            continue
        for st, v, _, _ in ls:
            if st == OVERLOAD and not close(abs(v), OVERLOAD_VALUE):
                errors.append("record %d: overloaded line with the value %g" % (rec, v))
        whole += all(st == OVERLOAD for st, _, _, _ in ls)
    if not whole:
        errors.append("channel %d: no record is an overload" % channel)
    if not errors:
        print("overload: channel %d overloaded in %d records" % (channel, whole))
    return errors[:10]


def self_test():
    failed = 0
    # Channel 2 of the stream alternates 0 and 0.18 every 40 frames.
    sq = wave_digits(DEMO[2], 120)
    for what, got, want in [
        ("square low", sq[:40], [0] * 40), ("square high", sq[40:80], [18000] * 40),
        ("sine start", wave_digits(DEMO[0], 2), [0, 392]),
        ("triangle start", wave_digits(DEMO[1], 3), [-20000, -19733, -19466]),
        ("reading frames", reading_frames(17), [5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16]),
    ]:
        if got != want:
            failed += 1
            print("FAIL %s: %r != %r" % (what, got[:6], want[:6]))
    # The unit factor does not depend on which value comes first.
    errors = check_values(["channels 2 records 2 interval 1.0\n",
                           "0 1.0 1  2 700 7000 4  2 700 7000 4  2 700 7000 4\n",
                           "1 2.0 1  2 3300 33000 4  2 3300 33000 4  2 3300 33000 4\n"], 1, [3.3, 0.7], 2)
    if errors:
        failed += 1
        print("FAIL unit factor: %s" % errors)
    # Runs: a value held four records at a time, in order, against a lost
    # value, a swapped order, a value held too long and a second mixed record.
    def record_lines(values):
        out = ["channels 1 records %d interval 1.0\n" % len(values)]
        for rec, v in enumerate(values):
            if v is None:
                out.append("%d %d.0 0  0 1.2e+37 0 0  0 1.2e+37 0 0  0 1.2e+37 0 0\n" % (rec, rec))
            elif isinstance(v, tuple):
                out.append("%d %d.0 0  2 %g 0 4  2 %g 0 4  2 %g 0 4\n" % (rec, rec, v[0], (v[0] + v[1]) / 2, v[1]))
            else:
                out.append("%d %d.0 0  2 %g 0 4  2 %g 0 4  2 %g 0 4\n" % (rec, rec, v, v, v))
        return out
    a, b, c = 4200, -3100, 1500
    for what, recs, ok in [
        ("runs in order", [None, a, a, b, b, b, b, (b, c), c, c, c, a, a], True),
        ("a lost value", [a, a, b, b, b, b, a, a, a, a, b], False),
        ("a swapped order", [a, a, c, c, c, c, b, b, b, b, a], False),
        ("held too long", [a, b, b, b, b, b, b, c, c, c, c, a], False),
        ("two mixed records", [a, b, b, b, (b, c), (b, c), c, c, c, a], False),
        ("a record without a reading", [a, b, b, None, b, c, c, c, c, a], True),
        ("two records without a reading", [a, b, b, b, b, None, None, c, c], False),
    ]:
        errors = check_runs(record_lines(recs), 0, [4.2, -3.1, 1.5], 4)
        if bool(errors) == ok:
            failed += 1
            print("FAIL runs, %s: %s" % (what, errors or "accepted"))
    print("live_check self-test: %d failed" % failed)
    return 1 if failed else 0


def main(argv):
    if argv[:1] == ["self-test"]:
        return self_test()
    if argv[:1] == ["demo"] and len(argv) == 3:
        errors = check_demo(argv[1], int(argv[2]))
    elif argv[:1] == ["values"] and len(argv) == 5:
        errors = check_values(argv[1], int(argv[2]), [float(v) for v in argv[3].split(",")], int(argv[4]))
    elif argv[:1] == ["runs"] and len(argv) == 5:
        errors = check_runs(argv[1], int(argv[2]), [float(v) for v in argv[3].split(",")], int(argv[4]))
    elif argv[:1] == ["within"] and len(argv) == 6:
        errors = check_within(argv[1], int(argv[2]), float(argv[3]), float(argv[4]), int(argv[5]))
    elif argv[:1] == ["overload"] and len(argv) == 3:
        errors = check_overload(argv[1], int(argv[2]))
    elif argv[:1] == ["empty"] and len(argv) >= 3:
        errors = check_empty(argv[1], int(argv[2]), [int(c) for c in argv[3:]])
    else:
        print(__doc__)
        return 2
    for e in errors:
        print("FAIL: " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
