#!/bin/bash
# Runs inside the test guest (started by tools/guest/init.sh through the job
# file that scripts/guest-test.sh writes): the ctest entries of the 32-bit
# build under 32-bit Wine and Xvfb, in one fresh Wine prefix on the guest's
# own disk. The results stay in the shared build folder; the exit code of
# ctest goes to $VT_RUN/rc for the host.
set -u
: "${VT_ROOT:?}" "${VT_BUILD:?}" "${VT_RUN:?}" "${VT_JOBS:?}"
cd "$VT_ROOT" || exit 1
export HOME=/root TMPDIR=/tmp
# Tests that need a host-only program (a spreadsheet) leave that check out here.
export VT_IN_GUEST=1
export LANG=${VT_LANG:-C.UTF-8}
[ -z "${VT_TZ:-}" ] || export TZ=$VT_TZ
# The prefix made into the image (tools/guest/make-prefix.sh); the image is
# booted as a snapshot, so every run starts from the same fresh prefix.
export WINEPREFIX=/root/wineprefix

echo "== guest: kernel $(uname -r), $(nproc) processors, $(wine --version 2>&1)"
started=$(date +%s)
source "$VT_ROOT/scripts/wine-session.sh"
if [ "$VT_WINE_BUILD" != win ]; then
  echo "guest: 32-bit Wine does not start in the guest"
  echo 1 >"$VT_RUN/rc"
  exit 1
fi
# Wine's helper processes (services, the desktop's explorer) start with the
# first program that needs them and inherit its output; ctest then counts
# that test as running until they end, which is when the wineserver goes idle
# (observed: a 46 s test held for 11 minutes). Here one persistent wineserver
# and a first program of the session's own start them, so no test owns them.
# Its own output goes to a file: the wineserver opens the tests' COM port
# pseudo-terminals itself, and the hang-up at each one's end makes it dump
# every object it holds, megabytes that would crawl over the console.
wineserver -k >/dev/null 2>&1
wineserver -p >/tmp/wineserver.log 2>&1
wine "$VT_BUILD/bin/uidriver.exe" gone VtGuestNoSuchWindow 0 >/dev/null 2>&1
echo "== guest: Wine prefix and display ready in $(( $(date +%s) - started )) s"

# A test without a time-out of its own gets 15 minutes: the 32-bit programs
# run ten to twenty times slower here than natively. A failed test gets one
# more run, as on the host.
ctest --test-dir "$VT_BUILD" --output-on-failure -j "$VT_JOBS" --timeout 900 --repeat until-pass:2 \
  "${VT_CTEST_ARGS[@]}" 2>&1 | tee "$VT_RUN/ctest.log"
rc=${PIPESTATUS[0]}
echo "$rc" >"$VT_RUN/rc"
sync
exit "$rc"
