#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: natively,
# natively with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# Windows build under Wine in a fresh prefix.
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

echo "== Windows tests under Wine"
VT_FRESH_PREFIX=1 source "$root/scripts/wine-session.sh"
ctest --test-dir build/win --output-on-failure -j "$jobs"
