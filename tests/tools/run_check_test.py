#!/usr/bin/env python3
"""The runner of the end-to-end checks (tools/wine/run_check.py) on small
scripts in place of checks: at the limit, and after a check that left
programs behind, every process of the check ends (its own, one started the
way Wine starts a Windows program's child, one that left the check's process
group but names its folder, and one that Wine starts in a session of its own,
as cmd's start does), the check's work folder is removed and the exit code
tells the time-out; a process that names the folder without the check's
mark is none of the check's and goes on, and so do Wine's own services and a
folder outside the work folder that a link in it points to. A process that
takes the id of the check's ended leader is none of the check's either.
The check's own steps of clean-up (at_end.sh in its work folder) that it
left undone run after every process of the check has ended, within their
bound; and a link that the check put in its work folder's place goes, while
the folder that it points to stays.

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

# The check: makes a folder in its work folder, links the test's folder
# outside from there, starts a child, a child that double-forks away (as Wine
# starts a Windows program's children), one in a session of its own that
# names the folder and one that does not (a program that cmd's start runs),
# writes their ids into the file pids, and waits SECONDS (or leaves them
# running at once). A process without the check's mark that names the folder
# too (file stranger) stands for another run's program; one that Wine runs
# for the prefix carries the mark (file wine_own). The ones that may go on
# write nowhere, so that they do not hold the runner's output open.
CHECK = r"""
work=$(mktemp -d "$VT_CHECK_WORK/run_check_case_XXXX")
echo "$work" >"$1/work"
echo "$VT_CHECK_WORK" >"$1/check_work"
ln -s "$1/outside" "$VT_CHECK_WORK/outside"
sleep 600 & echo $! >>"$1/pids"
( ( exec -a "$work/program.exe" sleep 601 ) & echo $! >>"$1/pids" )
( ( exec setsid bash -c "exec -a '$work/detached.exe' sleep 602" ) & echo $! >>"$1/pids" )
( ( exec setsid bash -c "exec -a 'C:\\windows\\system32\\notepad.exe' sleep 604" >/dev/null 2>&1 ) & echo $! >>"$1/pids" )
( ( exec setsid bash -c "exec -a 'C:\\windows\\system32\\services.exe' sleep 605" >/dev/null 2>&1 ) & echo $! >"$1/wine_own" )
# Another run's program that names the same folder, without the mark.
( ( exec env -u VT_CHECK_MARK setsid bash -c "exec -a '$work/other.exe' sleep 603" >/dev/null 2>&1 ) & echo $! >"$1/stranger" )
sleep "$2"
exit 5
"""

# The check leaves behind a process of its mark in a session of its own that
# does not heed SIGTERM, so that the runner's clean-up goes on for a while
# after the check's leader (its id in the file leader) has ended.
STRAGGLER = r"""
echo $$ >"$1/leader"
( ( trap '' TERM; exec setsid bash -c "exec -a straggler.exe sleep 606" ) & echo $! >>"$1/pids" )
exit 0
"""

# The check writes its steps of clean-up and does not run them: the steps
# note which of the check's processes still run (file alive_at_end), and
# undo its change (file undone); with a third argument the steps start a
# process and hang (their ids in the file step_pids).
AT_END = r"""
sleep 600 & echo $! >>"$1/pids"
( ( exec setsid bash -c "exec -a program.exe sleep 601" >/dev/null 2>&1 ) & echo $! >>"$1/pids" )
cat >"$VT_CHECK_WORK/at_end.sh" <<STEPS
for p in \$(cat '$1/pids'); do
  grep -qs '^State:[[:space:]]*[^Z[:space:]]' /proc/\$p/status && echo \$p >>'$1/alive_at_end'
done
echo undone >>'$1/undone'
STEPS
if [ -n "${3:-}" ]; then
  echo 'sleep 607 & echo $! >>'"'$1/step_pids'"'; echo $$ >>'"'$1/step_pids'"'; sleep 608' >>"$VT_CHECK_WORK/at_end.sh"
fi
sleep "$2"
"""

# The check puts a link to a folder outside in its work folder's place.
LINKED = r"""
mkdir "$1/elsewhere"
echo "$VT_CHECK_WORK" >"$1/check_work"
rm -rf "$VT_CHECK_WORK"
ln -s "$1/elsewhere" "$VT_CHECK_WORK"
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
        self.outside = os.path.join(self.dir, "outside", "kept")
        os.makedirs(self.outside)
        self.taken = None

    def tearDown(self):
        for pid in self.pids() + self.pids("stranger") + self.pids("wine_own") + self.pids("step_pids"):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.taken:
            self.taken.kill()
            self.taken.wait()
        subprocess.run(["rm", "-rf", self.dir])

    def pids(self, name="pids"):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return [int(line) for line in f if line.strip()]
        except OSError:
            return []

    def run_check(self, limit, wait, *more, script=None):
        if script:
            with open(self.script, "w") as f:
                f.write(script)
        env = dict(os.environ, VT_CHECK_LIMIT=str(limit))
        started = time.monotonic()
        result = subprocess.run([sys.executable, RUNNER, "bash", self.script, self.dir, str(wait), *more], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        return result, time.monotonic() - started

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    def written(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read().strip()

    def assert_all_ended(self, output):
        pids = self.pids()
        self.assertEqual(len(pids), 4, output)
        # A double-forked process goes to the machine's first process, which
        # may take a moment to collect it.
        for _ in range(50):
            if not any(alive(p) for p in pids):
                break
            time.sleep(0.1)
        self.assertEqual([p for p in pids if alive(p)], [], output)
        self.assertFalse(os.path.exists(self.written("check_work")), output)
        self.assertTrue(os.path.isdir(self.outside), output)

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
        self.assertIn("notepad.exe", result.stdout)

    def test_processes_not_of_the_check_go_on(self):
        result, _ = self.run_check(limit=2, wait=300)
        self.assertEqual(result.returncode, 124, result.stdout)
        others = self.pids("stranger") + self.pids("wine_own")
        self.assertEqual(len(others), 2, result.stdout)
        self.assertEqual([p for p in others if not alive(p)], [], result.stdout)

    def test_the_leaders_id_taken_anew_is_not_ended(self):
        # The next process id can be chosen (as root): a new process takes
        # the id of the check's leader as soon as it is free, while the
        # runner still ends the straggler, and leads a group of its own,
        # whose id is then the leader's.
        next_id = "/proc/sys/kernel/ns_last_pid"
        if not os.access(next_id, os.W_OK):
            self.skipTest("the next process id cannot be chosen here")
        with open(self.script, "w") as f:
            f.write(STRAGGLER)
        runner = subprocess.Popen([sys.executable, RUNNER, "bash", self.script, self.dir],
                                  env=dict(os.environ, VT_CHECK_LIMIT="60"), stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        try:
            for _ in range(300):
                if self.pids("leader") and self.pids() and not alive(self.pids("leader")[0]):
                    break
                time.sleep(0.05)
            leader = self.pids("leader")[0]
            end = time.monotonic() + 2.5
            while self.taken is None and time.monotonic() < end and runner.poll() is None:
                with open(next_id, "w") as f:
                    f.write(str(leader - 1))
                process = subprocess.Popen(["sleep", "60"], start_new_session=True)
                if process.pid == leader:
                    self.taken = process
                else:
                    process.kill()
                    process.wait()
        finally:
            output = runner.communicate(timeout=60)[0]
        self.assertIn("straggler.exe", output)
        if self.taken:
            self.assertTrue(alive(self.taken.pid), output)

    def test_clean_up_steps_after_the_check_at_its_limit(self):
        result, _ = self.run_check(2, 300, script=AT_END)
        self.assertEqual(result.returncode, 124, result.stdout)
        self.assertEqual(self.written("undone"), "undone", result.stdout)
        self.assertEqual(len(self.pids()), 2, result.stdout)
        self.assertFalse(self.exists("alive_at_end"), result.stdout)

    def test_clean_up_steps_left_after_a_normal_end(self):
        result, _ = self.run_check(60, 0, script=AT_END)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.written("undone"), "undone", result.stdout)
        self.assertFalse(self.exists("alive_at_end"), result.stdout)

    def test_clean_up_steps_end_at_their_bound(self):
        result, took = self.run_check(60, 0, "hang", script=AT_END)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("clean-up steps passed their limit", result.stdout)
        self.assertLess(took, 50, result.stdout)
        steps = self.pids("step_pids")
        self.assertEqual(len(steps), 2, result.stdout)
        for _ in range(50):
            if not any(alive(p) for p in steps):
                break
            time.sleep(0.1)
        self.assertEqual([p for p in steps if alive(p)], [], result.stdout)

    def test_a_link_in_the_work_folders_place_goes(self):
        result, _ = self.run_check(60, 0, script=LINKED)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertFalse(os.path.lexists(self.written("check_work")), result.stdout)
        self.assertTrue(os.path.isdir(os.path.join(self.dir, "elsewhere")), result.stdout)

    def test_no_limit_refused(self):
        env = {k: v for k, v in os.environ.items() if k != "VT_CHECK_LIMIT"}
        result = subprocess.run([sys.executable, RUNNER, "true"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(result.returncode, 2, result.stdout)


if __name__ == "__main__":
    RUNNER = sys.argv.pop(1)
    unittest.main()
