#!/usr/bin/env python3
"""Watches the settings file from outside while the program ends.

    exit_watch.py watch INI PID     until the program PID has ended (60 s at most):
                                    prints "samples N", "smallest S" (the
                                    smallest size seen, -1 when the file was
                                    missing at some look) and "saved 0|1"
                                    (whether the file changed)
    exit_watch.py stop INI PID      at the first sign of the save (the file
                                    changed, or the copy it is written into
                                    beside it, its name's last character '~',
                                    appeared) stops the program (SIGSTOP) and
                                    prints "stopped"; "ended" when the program
                                    ended first, "no save" after 60 s

The first line, "ready", comes once the file has been looked at the first
time: what changes after it is seen. A look every half millisecond: the
profile functions left the file empty for a millisecond or so at each key.
"""
import os
import signal
import sys
import time


def look(path):
    try:
        s = os.stat(path)
        return (s.st_size, s.st_mtime_ns, s.st_ino)
    except OSError:
        return None


def ended(pid):
    """Gone, or a zombie that its starter has not yet waited for."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def main():
    mode, ini, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
    copy = ini[:-1] + "~"
    first = look(ini)
    print("ready", flush=True)
    smallest = first[0] if first else -1
    samples = 0
    end = time.monotonic() + 60
    while time.monotonic() < end:
        now = look(ini)
        samples += 1
        size = now[0] if now else -1
        smallest = min(smallest, size)
        if mode == "stop" and (now != first or os.path.exists(copy)):
            os.kill(pid, signal.SIGSTOP)
            print("stopped" if not ended(pid) else "ended")
            return
        if ended(pid):
            if mode == "stop":
                print("ended")
                return
            break
        time.sleep(0.0005)
    if mode == "stop":
        print("no save")
        return
    last = look(ini)
    print(f"samples {samples}")
    print(f"smallest {smallest}")
    print(f"saved {int(last is not None and last != first)}")


main()
