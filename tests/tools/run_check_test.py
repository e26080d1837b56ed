#!/usr/bin/env python3
"""The runner of the end-to-end checks (tools/wine/run_check.py) on small
scripts in place of checks: at the limit, and after a check that left
programs behind, every process of the check ends (its own, one started the
way Wine starts a Windows program's child, and one that left the check's
process group but names its folder), its folders are removed and the exit
code tells the time-out; a process that names the folder without the
check's mark is none of the check's and goes on.

    run_check_test.py RUN_CHECK_PY
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

RUNNER = None

# The check: names its folder to the runner, starts a child, a child that
# double-forks away (as Wine starts a Windows program's children) and one
# in a session of its own that names the folder, writes their ids into the
# file pids, and waits SECONDS (or leaves them running at once). A process
# without the check's mark that names the folder too (file stranger) stands
# for another run's program.
CHECK = r"""
work=$(mktemp -d "${TMPDIR:-/tmp}/run_check_case_XXXX")
echo "$work" >>"$VT_CHECK_FOLDERS"
echo "$work" >"$1/work"
sleep 600 & echo $! >>"$1/pids"
( ( exec -a "$work/program.exe" sleep 601 ) & echo $! >>"$1/pids" )
( ( exec setsid bash -c "exec -a '$work/detached.exe' sleep 602" ) & echo $! >>"$1/pids" )
# Another run's program that names the same folder, without the mark.
( ( exec env -u VT_CHECK_MARK setsid bash -c "exec -a '$work/other.exe' sleep 603" >/dev/null 2>&1 ) & echo $! >"$1/stranger" )
sleep "$2"
exit 5
"""


def alive(pid):
    """Running, and not a zombie that waits for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class RunCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="run_check_test_")
        self.script = os.path.join(self.dir, "check.sh")
        with open(self.script, "w") as f:
            f.write(CHECK)

    def tearDown(self):
        for pid in self.pids() + self.pids("stranger"):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        subprocess.run(["rm", "-rf", self.dir])

    def pids(self, name="pids"):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return [int(line) for line in f if line.strip()]
        except OSError:
            return []

    def run_check(self, limit, wait):
        env = dict(os.environ, VT_CHECK_LIMIT=str(limit))
        started = time.monotonic()
        result = subprocess.run([sys.executable, RUNNER, "bash", self.script, self.dir, str(wait)], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        return result, time.monotonic() - started

    def work(self):
        with open(os.path.join(self.dir, "work")) as f:
            return f.read().strip()

    def assert_all_ended(self, output):
        pids = self.pids()
        self.assertEqual(len(pids), 3, output)
        # A double-forked process goes to the machine's first process, which
        # may take a moment to collect it.
        for _ in range(50):
            if not any(alive(p) for p in pids):
                break
            time.sleep(0.1)
        self.assertEqual([p for p in pids if alive(p)], [], output)
        self.assertFalse(os.path.exists(self.work()), output)

    def test_limit_ends_everything(self):
        result, took = self.run_check(limit=3, wait=300)
        self.assertEqual(result.returncode, 124, result.stdout)
        self.assertIn("passed its limit of 3 s", result.stdout)
        self.assertLess(took, 60, result.stdout)
        self.assert_all_ended(result.stdout)

    def test_left_behind_after_a_normal_end(self):
        result, _ = self.run_check(limit=60, wait=0)
        self.assertEqual(result.returncode, 5, result.stdout)
        self.assert_all_ended(result.stdout)
        self.assertIn("program.exe", result.stdout)

    def test_a_process_without_the_mark_goes_on(self):
        result, _ = self.run_check(limit=2, wait=300)
        self.assertEqual(result.returncode, 124, result.stdout)
        self.assertEqual(len(self.pids("stranger")), 1, result.stdout)
        self.assertTrue(alive(self.pids("stranger")[0]), result.stdout)

    def test_no_limit_refused(self):
        env = {k: v for k, v in os.environ.items() if k != "VT_CHECK_LIMIT"}
        result = subprocess.run([sys.executable, RUNNER, "true"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(result.returncode, 2, result.stdout)


if __name__ == "__main__":
    RUNNER = sys.argv.pop(1)
    unittest.main()
