#!/usr/bin/env python3
"""Runs one end-to-end check within its time limit and leaves nothing of it behind.

    run_check.py COMMAND...      the limit in seconds comes from VT_CHECK_LIMIT

The check runs in a process group of its own. Wine starts the children of a
Windows program through a double fork, so they are no longer the check's
descendants, but they stay in its group. When the check ends, passes its
limit, or this runner is told to stop (SIGTERM, SIGINT, SIGHUP), every
process of that group is ended, together with the processes that carry the
check's mark in their environment (VT_CHECK_MARK) and name one of its
folders; Wine's own processes of the prefix (its server and services, which
carry the mark of the check that happened to start them) are left alone.
The folders that the check wrote into the file named by VT_CHECK_FOLDERS,
one a line, are removed. A program left running would make the next check's
program end at once (one copy per prefix), and a folder left behind would be
offered by the file dialogs to the next check.

The exit code is the check's, 124 when it passed its limit.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Processes that Wine runs for the whole prefix: ending one would break every
# later check there.
WINE_OWN = ("services.exe", "explorer.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe",
            "wineboot.exe")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def process_group(pid):
    try:
        return os.getpgid(pid)
    except OSError:
        return None


def wine_own(pid, command):
    """Wine's server, or a service that Wine runs for the prefix."""
    exe = os.path.basename(os.readlink(f"/proc/{pid}/exe")) if os.path.exists(f"/proc/{pid}/exe") else ""
    if exe.startswith("wineserver"):
        return True
    first = command.split(b"\0", 1)[0].decode("latin-1").lower().replace("/", "\\")
    return first.startswith("c:\\windows\\") and first.rsplit("\\", 1)[-1] in WINE_OWN


def names_folder(command, folders):
    """Whether the command line names one of the folders, as a Linux path or as Wine's Z: path."""
    text = command.decode("latin-1").lower().replace("\\", "/")
    return any(f.lower() in text for f in folders)


def check_processes(group, mark, folders):
    """The processes of the check: its group, and the marked ones that name its folders."""
    found = {}
    own = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == own:
            continue
        pid = int(entry)
        command = read(f"/proc/{pid}/cmdline")
        if not command:
            continue  # a kernel thread, or gone
        try:
            if wine_own(pid, command):
                continue
        except OSError:
            continue
        in_group = process_group(pid) == group
        marked = mark in read(f"/proc/{pid}/environ").split(b"\0")
        if in_group or (marked and names_folder(command, folders)):
            found[pid] = command.replace(b"\0", b" ").decode("latin-1").strip()
    return found


def end_processes(group, mark, folders):
    """Ends the check's processes: politely first, then by force; prints what it ended."""
    seen = {}
    for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 5.0), (signal.SIGKILL, 5.0)):
        left = check_processes(group, mark, folders)
        if not left:
            break
        seen.update(left)
        for pid in left:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        end = time.monotonic() + grace
        while time.monotonic() < end and check_processes(group, mark, folders):
            time.sleep(0.1)
    for pid, command in sorted(seen.items()):
        print(f"run_check: ended {pid} {command}", flush=True)
    left = check_processes(group, mark, folders)
    for pid, command in sorted(left.items()):
        print(f"run_check: still running: {pid} {command}", flush=True)


def registered_folders(path):
    try:
        with open(path) as f:
            return [line.strip() for line in f if line.strip()]
    except OSError:
        return []


def main():
    command = sys.argv[1:]
    if not command:
        print("usage: run_check.py COMMAND... (VT_CHECK_LIMIT seconds)", file=sys.stderr)
        return 2
    try:
        limit = float(os.environ["VT_CHECK_LIMIT"])
    except (KeyError, ValueError):
        print("run_check: VT_CHECK_LIMIT gives no time limit in seconds", file=sys.stderr)
        return 2
    own = tempfile.mkdtemp(prefix="run_check_")
    folders_file = os.path.join(own, "folders")
    open(folders_file, "w").close()
    mark_value = os.path.basename(own)
    env = dict(os.environ, VT_CHECK_MARK=mark_value, VT_CHECK_FOLDERS=folders_file)
    mark = f"VT_CHECK_MARK={mark_value}".encode()

    stop = {"signal": None}

    def stopped(signum, _frame):
        stop["signal"] = signum

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stopped)
    child = subprocess.Popen(command, env=env, start_new_session=True)
    deadline = time.monotonic() + limit
    code = None
    while code is None and stop["signal"] is None:
        try:
            code = child.wait(timeout=max(0.0, min(0.5, deadline - time.monotonic())))
        except subprocess.TimeoutExpired:
            if time.monotonic() >= deadline:
                break
    if code is None:
        if stop["signal"] is None:
            print(f"run_check: the check passed its limit of {limit:g} s; it ends with all it started",
                  flush=True)
        else:
            print(f"run_check: stopped by signal {stop['signal']}; the check ends with all it started", flush=True)
        code = 124
    folders = registered_folders(folders_file)
    # After a normal end only what the check left running is found here.
    end_processes(child.pid, mark, [f.rstrip("/") for f in folders])
    try:
        child.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass
    for folder in folders:
        if os.path.isdir(folder):
            shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(own, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
