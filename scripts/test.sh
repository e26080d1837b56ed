#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: natively,
# natively with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# Windows build under Wine in a fresh prefix.
#
# The deliverables are 32-bit. Where this kernel starts 32-bit programs, their
# tests run in 32-bit Wine here. Where it cannot, VT_WINDOWS_TESTS says what
# runs instead:
#   both   (default) every test of the 64-bit build of the same tree (win64)
#          under 64-bit Wine here and, beside it (after it with fewer than
#          six processors), the 32-bit build in the emulated guest
#          (scripts/guest-test.sh): the unit-test programs, the driver and
#          link tests and one end-to-end run per subsystem
#   guest  every test of the 32-bit build in the guest, nothing on win64
#   win64  only the 64-bit build here: the quick local run
# VT_NO_WINE32=1 takes this host for one whose kernel cannot start 32-bit
# programs (scripts/wine-choice.sh), so that that path can be tried anywhere.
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

# Which Windows tests run where.
if [ "${VT_NO_WINE32:-0}" != 1 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows=win
else
  windows=${VT_WINDOWS_TESTS:-both}
  case $windows in
    both | guest | win64) ;;
    *) echo "VT_WINDOWS_TESTS must be both, guest or win64" >&2; exit 2 ;;
  esac
  if [ "${VT_NO_WINE32:-0}" = 1 ]; then
    echo "== taken for a host that cannot start 32-bit programs (VT_NO_WINE32=1): Windows tests: $windows (VT_WINDOWS_TESTS)"
  else
    echo "== this kernel cannot start 32-bit programs: Windows tests: $windows (VT_WINDOWS_TESTS)"
  fi
fi

# The guest's image (a few minutes the first time, then cached) is made
# while the compilers run; its log is shown when it is needed.
image_pid=""
image_log=$root/build/guest-image.log
if [ "$windows" = both ] || [ "$windows" = guest ]; then
  mkdir -p "$root/build"
  "$root/scripts/guest-image.sh" >"$image_log" 2>&1 &
  image_pid=$!
fi

stage "builds"
# No test runs the benchmarks: they are built by scripts/build.sh native.
export VT_BENCHMARKS=OFF
# Nor does any read the optimised builds' debugging information.
export VT_DEBUG_INFO=OFF
if [ "$windows" = win ]; then
  "$root/scripts/build.sh" native asan win
else
  # The 64-bit build is made either way: it must keep compiling.
  "$root/scripts/build.sh" native asan win win64
fi

stage "native tests"
ctest --test-dir build/native --output-on-failure -j "$jobs"
stage "native tests with sanitizers"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

# A build folder that has never run its tests gets the test times of
# tests/windows-test-costs.txt as ctest's cost data, so that the longest
# tests start first and a run of several at once does not end on one of them.
seed_test_costs() {  # build folder
  local costs=$1/Testing/Temporary/CTestCostData.txt
  [ ! -f "$costs" ] || return 0
  mkdir -p "$(dirname "$costs")"
  { awk '!/^#/ && NF == 2 { print $1, 1, $2 }' "$root/tests/windows-test-costs.txt"; echo ---; } >"$costs"
}

# Runs the Windows tests of build/$1 whose names match $4 under Wine here, in
# a fresh prefix of their own (lane $3; lane 0 takes the run's usual prefix
# and display, every other lane a display of its own as well).
wine_lane() {  # build jobs lane pattern
  (
    if [ "$3" != 0 ]; then
      export WINEPREFIX=$root/build/wineprefix-$1-lane$3
      unset DISPLAY
    fi
    VT_FRESH_PREFIX=1 source "$root/scripts/wine-session.sh"
    # The end-to-end tests drive real windows and simulated instruments in
    # real time; on a loaded machine one of them can miss a deadline, so a
    # failed test gets one more run. A fault that shows every time still fails.
    ctest --test-dir "build/$1" --output-on-failure -j "$2" --repeat until-pass:2 -LE known_fault -R "$4"
  )
}

# Runs every Windows test of build/$1 under Wine here. The tests that start
# the program run one at a time in a prefix, and mostly wait on windows and
# instruments in real time: they are shared out over VT_WINE_LANES prefixes
# (3 by default) that run side by side (scripts/wine-lanes.py). Lane 0's
# output is shown as it comes, the others' when all are done.
wine_tests() {  # build jobs
  local lanes=${VT_WINE_LANES:-3} k rc=0 patterns pids=()
  seed_test_costs "build/$1"
  mapfile -t patterns < <(python3 "$root/scripts/wine-lanes.py" "build/$1" "$lanes" \
    "$root/tests/windows-test-costs.txt")
  for k in "${!patterns[@]}"; do
    [ "$k" = 0 ] || [ -z "${patterns[$k]}" ] || {
      wine_lane "$1" "$2" "$k" "${patterns[$k]}" >"build/$1/wine-lane$k.log" 2>&1 &
      pids[$k]=$!
    }
  done
  wine_lane "$1" "$2" 0 "${patterns[0]}" || rc=1
  for k in "${!pids[@]}"; do
    local lane_rc=0
    wait "${pids[$k]}" || lane_rc=$?
    echo "== Windows tests under Wine ($1), lane $k, run beside lane 0"
    cat "build/$1/wine-lane$k.log"
    [ "$lane_rc" = 0 ] || { echo "Windows tests under Wine ($1), lane $k, FAILED" >&2; rc=1; }
  done
  return "$rc"
}

# The end-to-end runs the guest keeps when win64 runs the rest: one for each
# of the older subsystems. The driver run calls a driver library's entry
# points from the program, the part most tied to the 32-bit calling
# convention. The channel windows' pictures are checked on the 32-bit build
# too: their needle and digits come from x87 arithmetic there, and a run on
# the 64-bit build alone once hid a picture check that failed on every 32-bit
# run. Every other end-to-end run, and the test programs that talk for
# long stretches of real time to simulated instruments on pseudo-terminals,
# run on win64 only: under emulation they would take most of CI's time.
guest_e2e_kept='^(chwin_e2e_styles|dialogs_e2e_size|dispatch_e2e_files|live_e2e_driver|shell_e2e_startup|scrubo_e2e|logger_e2e)$'
guest_realtime='family_i_port_tests|family_i_scanner_e2e|family_k_bus_tests|family_ro_live_tests|links_modem_tests|demo_show_tests|bus_devices_self_test'
guest_win64_only() {  # prints a ctest -E pattern of the runs the guest skips
  local names=() name
  while IFS= read -r name; do
    if [[ $name =~ _e2e(_|$) ]] && ! [[ $name =~ $guest_e2e_kept ]]; then names+=("$name"); fi
  done < <(ctest --test-dir build/win -N | sed -n 's/^ *Test *#[0-9]*: *//p')
  names+=("$guest_realtime")
  local IFS='|'
  echo "^(${names[*]})\$"
}

if [ "$windows" = win ] || [ "$windows" = win64 ]; then
  stage "Windows tests under Wine ($windows)"
  wine_tests "$windows" "$jobs"
  stage
  exit 0
fi

stage "guest image"
if ! wait "$image_pid"; then
  cat "$image_log"
  echo "guest stage FAILED: the guest image could not be built" >&2
  exit 1
fi
cat "$image_log"
guest_args=()
if [ "$windows" = both ]; then
  # Under emulation the whole set takes too long: the guest runs the
  # unit-test programs, the driver and link tests and one end-to-end run per
  # subsystem; every test, the other end-to-end runs too, runs on win64 here.
  skip=$(guest_win64_only)
  [ -z "$skip" ] || guest_args=(-E "$skip")
fi
seed_test_costs build/win
if [ "$windows" = both ] && [ "$jobs" -ge 6 ]; then
  # Enough processors for both at once: the 64-bit run goes on here beside
  # the guest (which takes four), its output shown when the guest is done.
  stage "Windows tests: win64 here and the 32-bit build in the emulated guest, at once"
  win64_log=$root/build/win64-tests.log
  wine_tests win64 $((jobs - 4)) >"$win64_log" 2>&1 &
  win64_pid=$!
  guest_rc=0
  "$root/scripts/guest-test.sh" "${guest_args[@]}" || guest_rc=$?
  win64_rc=0
  wait "$win64_pid" || win64_rc=$?
  echo "== Windows tests under Wine (win64), run beside the guest"
  cat "$win64_log"
  [ "$win64_rc" = 0 ] || echo "Windows tests under Wine (win64) FAILED" >&2
  [ "$guest_rc" = 0 ] || echo "Windows tests of the 32-bit build in the guest FAILED" >&2
  stage
  [ "$win64_rc" = 0 ] && [ "$guest_rc" = 0 ]
  exit
fi
if [ "$windows" = both ]; then
  stage "Windows tests under Wine (win64)"
  wine_tests win64 "$jobs"
fi
stage "Windows tests of the 32-bit build in the emulated guest"
"$root/scripts/guest-test.sh" "${guest_args[@]}"
stage
