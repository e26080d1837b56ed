#!/usr/bin/env python3
"""Runs one end-to-end check within its time limit and leaves nothing of it behind.

    run_check.py COMMAND...      the limit in seconds comes from VT_CHECK_LIMIT

The check runs in a process group of its own. Wine starts the children of a
Windows program through a double fork, so they are no longer the check's
descendants; they stay in its group, or go to one of their own (a program
started with cmd's start). When the check ends, passes its limit, or this
runner is told to stop (SIGTERM, SIGINT, SIGHUP), every process of that group
is ended, together with every process that carries the check's mark in its
environment (VT_CHECK_MARK), whatever its group; Wine's own processes of the
prefix (its server and services, which carry the mark of the check that
happened to start them) are left alone. A program left running would make the
next check's program end at once (one copy per prefix).

The check's leader is not reaped before that is done: while it stays a zombie
its id, the group's id, names no other process. Every other process is ended
through a process file descriptor opened before its group and mark are read,
so an id that a new process took meanwhile is never signalled.

The check gets a work folder of its own (VT_CHECK_WORK), in which it makes its
folders and files; the runner removes that folder with all in it, and nothing
outside it: a folder left behind would be offered by the file dialogs to the
next check. A check that put a link (or a file) in the folder's place leaves
nothing either: the link goes, not what it points to.

A check that changes the machine outside its work folder (a printer that it
registers in the Wine prefix) writes the steps that undo the change into the
script at_end.sh in its work folder, and runs them itself at its end, after
which it removes the script. When the check ended without (at its limit, say),
the runner runs the script with bash once every process of the check has
ended, within AT_END_LIMIT seconds, and then ends what the steps left running.

The exit code is the check's, 124 when it passed its limit.
"""
import os
import select
import shutil
import signal
import sys
import tempfile
import time

# Processes that Wine runs for the whole prefix: ending one would break every
# later check there.
WINE_OWN = ("services.exe", "explorer.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe",
            "wineboot.exe")

# The check's steps of clean-up outside its work folder, and their bound: a
# Windows program that they start takes some seconds on a busy machine, and
# the whole clean-up stays within the 30 s that ctest adds to the limit.
AT_END = "at_end.sh"
AT_END_LIMIT = 15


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


def of_check(pid, group, mark):
    """The command line of the process when it is one of the check's, else None."""
    command = read(f"/proc/{pid}/cmdline")
    if not command:
        return None  # a kernel thread, a zombie, or gone
    try:
        if wine_own(pid, command):
            return None
    except OSError:
        return None
    if process_group(pid) != group and mark not in read(f"/proc/{pid}/environ").split(b"\0"):
        return None
    return command.replace(b"\0", b" ").decode("latin-1").strip()


def running(pidfd):
    try:
        signal.pidfd_send_signal(pidfd, 0)
        return True
    except OSError:
        return False


def check_processes(group, mark):
    """The running processes of the check: {pid: (process file descriptor, command line)}.

    A process is taken when it is the check's both before and after its
    descriptor was opened, and is still running after that: its id then named
    the same process throughout."""
    found = {}
    own = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == own:
            continue
        pid = int(entry)
        if of_check(pid, group, mark) is None:
            continue
        try:
            pidfd = os.pidfd_open(pid)
        except OSError:
            continue  # gone
        command = of_check(pid, group, mark)
        if command is not None and running(pidfd):
            found[pid] = (pidfd, command)
        else:
            os.close(pidfd)
    return found


def wait_ended(pidfds, seconds):
    """Waits until every process has ended, or the seconds have passed; whether they all ended."""
    poll = select.poll()
    for pidfd in pidfds:
        poll.register(pidfd, select.POLLIN)
    left = set(pidfds)
    end = time.monotonic() + seconds
    while left:
        remaining = end - time.monotonic()
        if remaining <= 0:
            return False
        for pidfd, _ in poll.poll(remaining * 1000):
            poll.unregister(pidfd)
            left.discard(pidfd)
    return True


def close_all(processes):
    for pidfd, _ in processes.values():
        os.close(pidfd)


def end_processes(group, mark):
    """Ends the check's processes: politely first, then by force; prints what it ended."""
    seen = {}
    for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 5.0), (signal.SIGKILL, 5.0)):
        left = check_processes(group, mark)
        if not left:
            # A process that is changing its program (exec) reads as nothing
            # for an instant: nothing found holds only when a second look a
            # moment later finds nothing either.
            time.sleep(0.2)
            left = check_processes(group, mark)
        if not left:
            break
        for pid, (pidfd, command) in left.items():
            seen[pid] = command
            try:
                signal.pidfd_send_signal(pidfd, sig)
            except OSError:
                pass
        wait_ended([pidfd for pidfd, _ in left.values()], grace)
        close_all(left)
    for pid, command in sorted(seen.items()):
        print(f"run_check: ended {pid} {command}", flush=True)
    left = check_processes(group, mark)
    for pid, (_, command) in sorted(left.items()):
        print(f"run_check: still running: {pid} {command}", flush=True)
    close_all(left)


def run_at_end(work, env, mark):
    """Runs the check's steps of clean-up that it left undone, bounded, and ends what they left running."""
    script = os.path.join(work, AT_END)
    if os.path.islink(work) or not os.path.isfile(script):
        return
    print("run_check: the check's clean-up steps run", flush=True)
    try:
        steps = os.posix_spawnp("bash", ["bash", script], env, setsid=True,
                                setsigdef=(signal.SIGPIPE, signal.SIGXFSZ))
    except OSError as error:
        print(f"run_check: the clean-up steps do not start: {error}", flush=True)
        return
    steps_fd = os.pidfd_open(steps)
    if not wait_ended([steps_fd], AT_END_LIMIT):
        print(f"run_check: the clean-up steps passed their limit of {AT_END_LIMIT} s", flush=True)
    # Unreaped, the steps' id names their group alone, as the check's
    # leader's does; what they started carries the check's mark.
    end_processes(steps, mark)
    if wait_ended([steps_fd], 5):
        os.waitid(os.P_PID, steps, os.WEXITED)
    os.close(steps_fd)


def remove_work(work):
    """Removes the work folder with all in it, or the link or file that the check put in its place."""
    if os.path.islink(work) or not os.path.isdir(work):
        try:
            os.unlink(work)
        except OSError:
            pass
    else:
        shutil.rmtree(work, ignore_errors=True)


def exit_code(pid):
    """The leader's exit code once it has ended (negative: the signal that ended it), without reaping it."""
    info = os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    if info is None or info.si_pid == 0:
        return None
    return info.si_status if info.si_code == os.CLD_EXITED else -info.si_status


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
    work = tempfile.mkdtemp(prefix="check_")
    mark_value = os.path.basename(work)
    env = dict(os.environ, VT_CHECK_MARK=mark_value, VT_CHECK_WORK=work)
    mark = f"VT_CHECK_MARK={mark_value}".encode()

    stop = {"signal": None}

    def stopped(signum, _frame):
        stop["signal"] = signum

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stopped)
    # The signals that Python ignores for itself go back to their defaults,
    # as subprocess does.
    try:
        leader = os.posix_spawnp(command[0], command, env, setsid=True,
                                 setsigdef=(signal.SIGPIPE, signal.SIGXFSZ))
    except OSError as error:
        print(f"run_check: {command[0]} does not start: {error}", file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)
        return 127
    leader_fd = os.pidfd_open(leader)
    deadline = time.monotonic() + limit
    code = None
    while stop["signal"] is None:
        ended = wait_ended([leader_fd], max(0.0, min(0.5, deadline - time.monotonic())))
        if ended:
            code = exit_code(leader)
            break
        if time.monotonic() >= deadline:
            break
    if code is None:
        if stop["signal"] is None:
            print(f"run_check: the check passed its limit of {limit:g} s; it ends with all it started",
                  flush=True)
        else:
            print(f"run_check: stopped by signal {stop['signal']}; the check ends with all it started", flush=True)
        code = 124
    # After a normal end only what the check left running is found here.
    end_processes(leader, mark)
    if wait_ended([leader_fd], 5):
        os.waitid(os.P_PID, leader, os.WEXITED)
    os.close(leader_fd)
    run_at_end(work, env, mark)
    remove_work(work)
    return code


if __name__ == "__main__":
    sys.exit(main())
