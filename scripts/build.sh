#!/usr/bin/env bash
# Builds the project: natively (the platform-independent code and its tests)
# and for Windows with the mingw-w64 cross compiler.
#   scripts/build.sh [--program] [native|asan|win|win64]...   (default: native win)
# VT_DEBUG_INFO=OFF leaves the debugging information out of the optimised
# builds (the test run does); the sanitizer build keeps it for its reports.
# win is the 32-bit build of the deliverables; win64 builds the same tree for
# 64-bit Windows, for running the Windows tests where 32-bit Wine cannot run.
# --program builds only the program, its libraries and language files; a new
# build folder is then configured without the tests (and without GoogleTest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
program=0
if [ "${1:-}" = --program ]; then program=1; shift; fi
kinds=("$@")
# Worktrees of the same tree share compiled objects through ccache when the
# machine has it; paths are taken relative to the tree so they match.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
[ ${#kinds[@]} -gt 0 ] || kinds=(native win)
for kind in "${kinds[@]}"; do
  case $kind in
    # VT_BENCHMARKS=OFF leaves the benchmarks out (CI builds only what its tests run).
    native) args=(-DVT_BENCHMARKS="${VT_BENCHMARKS:-ON}") ;;
    asan) args=(-DVT_SANITIZE=ON -DVT_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    # The 32-bit build's tests may run in the emulated guest, which shares
    # this folder but has only Debian's python3.
    win) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DVT_BENCHMARKS=OFF)
         [ ! -x /usr/bin/python3 ] || args+=(-DPython3_EXECUTABLE=/usr/bin/python3) ;;
    win64) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DVT_BENCHMARKS=OFF) ;;
    *) echo "unknown build: $kind" >&2; exit 2 ;;
  esac
  # Only the optimised builds read it; the sanitizer build is a debug build.
  args+=(-DVT_DEBUG_INFO="${VT_DEBUG_INFO:-ON}")
  if [ "$program" = 1 ]; then
    # A folder that holds a test build keeps it; only the program is built.
    [ -f "build/$kind/CMakeCache.txt" ] || args+=(-DVT_TESTS=OFF)
    cmake -S . -B "build/$kind" -G Ninja "${args[@]}" "${launcher[@]}" >/dev/null
    cmake --build "build/$kind" --target program
  else
    cmake -S . -B "build/$kind" -G Ninja "${args[@]}" -DVT_TESTS=ON "${launcher[@]}" >/dev/null
    cmake --build "build/$kind"
  fi
done
