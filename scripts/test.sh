#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: natively,
# natively with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# Windows build under Wine in a fresh prefix (the 64-bit build of the same
# tree where the kernel cannot start 32-bit programs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"
jobs=$(nproc)

"$root/scripts/build.sh" native asan win

echo "== native tests"
ctest --test-dir build/native --output-on-failure -j "$jobs"
echo "== native tests with sanitizers"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

VT_FRESH_PREFIX=1 source "$root/scripts/wine-session.sh"
if [ "$VT_WINE_BUILD" != win ]; then
  echo "== this kernel cannot start 32-bit programs: the Windows tests run the 64-bit build"
  "$root/scripts/build.sh" "$VT_WINE_BUILD"
fi
echo "== Windows tests under Wine ($VT_WINE_BUILD)"
# The end-to-end tests drive real windows and simulated instruments in real
# time; on a loaded machine one of them can miss a deadline, so a failed test
# gets one more run. A fault that shows every time still fails.
ctest --test-dir "build/$VT_WINE_BUILD" --output-on-failure -j "$jobs" --repeat until-pass:2
