#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: natively,
# natively with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# Windows build under Wine in a fresh prefix.
#
# The deliverables are 32-bit. Where this kernel starts 32-bit programs, their
# tests run in 32-bit Wine here. Where it cannot, VT_WINDOWS_TESTS says what
# runs instead:
#   both   (default) every test of the 64-bit build of the same tree (win64)
#          under 64-bit Wine here, then the 32-bit build in the emulated
#          guest (scripts/guest-test.sh): the unit-test programs, the driver
#          and link tests and one end-to-end run per subsystem
#   guest  every test of the 32-bit build in the guest, nothing on win64
#   win64  only the 64-bit build here: the quick local run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
stage_started=$(date +%s)
echo "== install"
"$root/scripts/install-deps.sh"
jobs=$(nproc)
stage() {  # closes the previous stage with its time and names the next one
  local now
  now=$(date +%s)
  echo "== ($(( now - stage_started )) s)"
  stage_started=$now
  [ $# -eq 0 ] || echo "== $*"
}

stage "builds"
"$root/scripts/build.sh" native asan win

stage "native tests"
ctest --test-dir build/native --output-on-failure -j "$jobs"
stage "native tests with sanitizers"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows=(win)
else
  case ${VT_WINDOWS_TESTS:-both} in
    both) windows=(win64 guest) ;;
    guest) windows=(guest) ;;
    win64) windows=(win64) ;;
    *) echo "VT_WINDOWS_TESTS must be both, guest or win64" >&2; exit 2 ;;
  esac
  echo "== this kernel cannot start 32-bit programs: the Windows tests run ${windows[*]}"
  # The 64-bit build is made either way: it must keep compiling.
  stage "build win64"
  "$root/scripts/build.sh" win64
fi

# The end-to-end runs the guest keeps when win64 runs the rest: one per
# subsystem (the first listed where none is named here). The driver run
# calls a driver library's entry points from the program, the part most
# tied to the 32-bit calling convention.
guest_e2e_kept='^(dialogs_e2e_size|dispatch_e2e_files|live_e2e_driver|shell_e2e_startup)$'
guest_win64_only() {  # prints a ctest -E pattern of the other end-to-end runs
  ctest --test-dir build/win -N | sed -n 's/^ *Test *#[0-9]*: *//p' | grep '_e2e_' |
    awk -v kept="$guest_e2e_kept" '
      { s = $0; sub(/_e2e_.*/, "", s); names[NR] = $0; sys[NR] = s
        if ($0 ~ kept) named[s] = 1 }
      END { for (i = 1; i <= NR; i++) {
              s = sys[i]
              if (names[i] ~ kept || (!named[s] && !first[s]++)) continue
              out = out (out ? "|" : "") names[i] }
            if (out) print "^(" out ")$" }'
}
for kind in "${windows[@]}"; do
  if [ "$kind" = guest ]; then
    stage "guest image"
    "$root/scripts/guest-image.sh" >/dev/null
    stage "Windows tests of the 32-bit build in the emulated guest"
    if [ "${windows[0]}" = win64 ]; then
      # Under emulation the whole set takes too long; the guest runs the
      # unit-test programs, the driver and link tests and one end-to-end run
      # per subsystem, and the other end-to-end variants ran on win64 above.
      skip=$(guest_win64_only)
      "$root/scripts/guest-test.sh" ${skip:+-E "$skip"}
    else
      "$root/scripts/guest-test.sh"
    fi
    continue
  fi
  stage "Windows tests under Wine ($kind)"
  # The end-to-end tests drive real windows and simulated instruments in real
  # time; on a loaded machine one of them can miss a deadline, so a failed
  # test gets one more run. A fault that shows every time still fails.
  (
    VT_FRESH_PREFIX=1 source "$root/scripts/wine-session.sh"
    ctest --test-dir "build/$kind" --output-on-failure -j "$jobs" --repeat until-pass:2
  )
done
stage
