#!/usr/bin/env bash
# Start-up of veltrano.exe under Wine: the time from the process start until
# the main window is shown and painted and the program waits for input,
# against a minimal window program measured the same way in the same run
# (both with benchmarks/startup/startwatch.cpp, the reference program is
# benchmarks/startup/minimal_window.cpp).
#
#   benchmarks/startup_bench.sh [RUNS] [BIN]   (default 15; the Windows build first)
#
# BIN is another build's bin folder (for a before-and-after in one sitting).
#
# Uses the build that Wine runs here (build/win64, or build/win where the
# kernel starts 32-bit programs) and the run scripts' Wine prefix. Prints each
# time and the medians of both programs and their ratio. Every start begins
# in a copy of the program folder whose settings the previous start wrote,
# as a user's second start does; one start of each comes first and is not
# counted.
#
# The programs and libraries are measured as the distribution ships them,
# without their debugging information (outside/distribution strips it the
# same way): Wine reads a library's every section at its load, and the debug
# sections of a build are several times its code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
source "$root/scripts/wine-session.sh"
bin=${2:-$root/build/$VT_WINE_BUILD/bin}
[ -f "$bin/veltrano.exe" ] || { echo "no $bin/veltrano.exe: scripts/build.sh $VT_WINE_BUILD first" >&2; exit 1; }
case $VT_WINE_BUILD in
  win64) cxx=x86_64-w64-mingw32-g++-posix strip=x86_64-w64-mingw32-strip ;;
  *) cxx=i686-w64-mingw32-g++-posix strip=i686-w64-mingw32-strip ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/startup_bench_XXXX")
# The session's own exit handler ends its Wine and display; this one adds to it.
trap 'rm -rf "$work"; wine_session_end' EXIT
"$cxx" -O2 -static -o "$work/startwatch.exe" "$root/benchmarks/startup/startwatch.cpp"
"$cxx" -O2 -static -mwindows -o "$work/minimal_window.exe" "$root/benchmarks/startup/minimal_window.cpp"
mkdir -p "$work/program/data"
cp "$bin"/veltrano.exe "$bin"/MULTI*.DLS "$bin"/VELTD_*.DLL "$work/program/"
[ -f "$bin/LANCAB.DLL" ] && cp "$bin/LANCAB.DLL" "$work/program/"
"$strip" --strip-debug "$work/program/veltrano.exe" "$work"/program/*.DLL
cd "$work"

# One start; prints its time in milliseconds.
once() {  # class program
  wine startwatch.exe "$1" 1 "$2" 2>/dev/null | tr -d '\r' | sed -n '1{/^[0-9.]*$/p}'
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
once MinimalWindowClass minimal_window.exe >/dev/null
once MultMWCl 'program\veltrano.exe' >/dev/null
# The two programs by turns, so that both meet the same load of the machine.
: >program.txt
: >minimal.txt
for _ in $(seq "$runs"); do
  once MultMWCl 'program\veltrano.exe' >>program.txt
  once MinimalWindowClass minimal_window.exe >>minimal.txt
done
echo "veltrano: $(paste -sd' ' program.txt)"
echo "minimal window: $(paste -sd' ' minimal.txt)"
p=$(median <program.txt)
m=$(median <minimal.txt)
[ "$(wc -l <program.txt)" = "$runs" ] && [ "$(wc -l <minimal.txt)" = "$runs" ] || { echo "a start failed" >&2; exit 1; }
awk -v p="$p" -v m="$m" 'BEGIN { printf "start-up medians: veltrano %.1f ms, minimal window %.1f ms, ratio %.2f\n", p, m, p / m }'
