#!/usr/bin/env bash
# The end-to-end checks' shared ending (tests/e2e/e2e_lib.sh) on small
# scripts in place of checks, without Wine: the verdict line comes only after
# every count, a box noted in a subshell included; the steps that undo a
# check's change outside its folder (at_end) run at its end, in their order,
# and a step done by the check itself is taken off; the test printer's end
# removes the spool files of the check's jobs and no older one.
#   e2e_lib_test.sh E2E_LIB
set -u
lib=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
failures=0
root=$(mktemp -d "${TMPDIR:-/tmp}/e2e_lib_test_XXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A check: the script's body after the library's set-up, run with bash in a
# work folder of its own below the test's folder; prints its output, then
# "exit N".
check() {  # body
  local dir
  dir=$(mktemp -d "$root/check_XXXX")
  mkdir "$dir/work"
  (cd "$dir/work" && env -u VT_CHECK_WORK bash -c "source '$lib'
work='$dir/work'; pids=(); failures=0; trap cleanup EXIT
$1" 2>&1)
  echo "exit $?"
}

# A box noted in a subshell counts before the verdict line.
out=$(check 'x=$(unexpected_box "Late box"; echo done); verdict "all checks passed"')
grep -qx "exit 1" <<<"$out" || fail "a box noted in a subshell does not fail the check: $out"
grep -q "passed" <<<"$out" && fail "the verdict line is printed before a box noted in a subshell counts: $out"
grep -q "FAIL: a box that the check did not expect: Late box" <<<"$out" || fail "the noted box is not named: $out"
# Counted once: the clean-up after the verdict does not count it again.
[ "$(grep -c 'Late box' <<<"$out")" -le 2 ] || fail "the noted box is counted twice: $out"

# A UI call whose subshell ends before it reports its status (ended under
# it) has failed: status 1, no shell error in the check's output.
out=$(check 'cut_short() { exit; }
ui_checked cut_short box Veltrano 300; echo "status $?"
verdict "all checks passed"')
[ "$out" = $'status 1\nall checks passed\nexit 0' ] || fail "a UI call cut short: $out"

out=$(check 'verdict "all checks passed"')
[ "$out" = $'all checks passed\nexit 0' ] || fail "a check without a failure: $out"

# The steps run at the end in their order; one dropped does not run; the
# step file goes with the work folder.
steps_log=$root/steps.log
out=$(check "at_end bash -c \"echo first >>'$steps_log'\"
at_end bash -c \"echo 'a second step' >>'$steps_log'\"
at_end touch '$root/dropped'
at_end_drop touch '$root/dropped'
echo body >>'$steps_log'
verdict passed")
[ "$(cat "$steps_log" 2>/dev/null | tr '\n' '|')" = "body|first|a second step|" ] ||
  fail "the steps at the end: $(tr '\n' '|' <"$steps_log" 2>/dev/null) ($out)"
[ ! -e "$root/dropped" ] || fail "a dropped step ran"

# The test printer's end: the printer removed through the fixture (here a
# stand-in for wine that notes its arguments) and the spool files made
# since the check's mark, in either spool folder; an older one stays.
prefix=$root/prefix
stub=$root/stub
mkdir -p "$prefix/drive_c/windows/system32/spool/printers" "$prefix/drive_c/windows/syswow64/spool/printers" "$stub"
printf '#!/bin/sh\necho "$*" >>"%s/wine.log"\n' "$root" >"$stub/wine"
chmod +x "$stub/wine"
spool=$prefix/drive_c/windows/system32/spool/printers
touch -d '1 hour ago' "$spool/00007.SPL"
out=$(PATH=$stub:$PATH WINEPREFIX=$prefix check "touch .since; sleep 0.1
echo job >'$spool/00001.SPL'; echo job >'$prefix/drive_c/windows/syswow64/spool/printers/00002.spl'
test_printer_gone fixture.exe .since; verdict passed")
[ ! -e "$spool/00001.SPL" ] && [ ! -e "$prefix/drive_c/windows/syswow64/spool/printers/00002.spl" ] ||
  fail "the spool files of the check's jobs stay: $(ls -R "$prefix/drive_c/windows") ($out)"
[ -e "$spool/00007.SPL" ] || fail "an older spool file went"
grep -qx "fixture.exe remove" "$root/wine.log" 2>/dev/null || fail "the printer was not removed ($out)"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "e2e_lib: all cases passed"
