#!/usr/bin/env bash
# End-to-end checks of the family K memory read-out in the real program under
# Wine, against the two simulated loggers with memory (addresses 5 and 7) of
# tests/win/family_k/logger_memory.py on a pty.
# Usage: kread_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR
#   auto    the automatic mode on COM3: "/ME", "/MS" and "/MX" read logger 5
#           and write its events, data points or both as dBASE tables; the
#           result file begins "OKE", "OKS" or "OKX"
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
ptycom=$4
here=$(cd "$(dirname "$0")" && pwd)
memory=$here/../../win/family_k/logger_memory.py
mkdir -p "$out"

if [ "${KREAD_INNER:-}" = "" ]; then
  export VT_BUSK_CONFIG=$out/$check.json VT_BUSK_LOG=$out/$check.frames
  python3 "$memory" config "$VT_BUSK_CONFIG" || exit 1
  KREAD_INNER=1 python3 "$ptycom/bus_k_devices.py" --com COM3 --device busk -- bash "$0" "$@"
  exit $?
fi

source "$here/../e2e_lib.sh"
e2e_begin "kread_e2e_$check" "$bin"
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
# Runs the program in the automatic mode and waits for its end (at most 90 s).
auto_run() {
  wine veltrano.exe "$@" >/dev/null 2>&1 &
  local p=$!
  for _ in $(seq 1 450); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
  kill $p 2>/dev/null
}
result_file() { ls | grep -i "^$1\$" | head -1; }

if [ "$check" = auto ]; then
  settings "progmode=10 0" "devadr0=5" "devadr1=7" "devbd=3 0 2 3"
  for letter in E S X; do
    auto_run /M$letter N 5 COM3
    f=$(result_file 'N.~F1')
    if [ -z "$f" ]; then fail "no result file of /M$letter"; continue; fi
    cp "$f" "$out/auto_$letter.txt"
    expect_eq "/M$letter status" "$(head -c 3 "$f")" "OK$letter"
    # X writes both tables, each named with its kind letter.
    tables="N.DBF"
    [ $letter = X ] && tables="EN.DBF SN.DBF"
    for t in $tables; do
      d=$(result_file "$t")
      if [ -z "$d" ]; then fail "/M$letter wrote no $t: $(ls)"; continue; fi
      cp "$d" "$out/auto_${letter}_$t"
      rows=$(python3 -c 'import struct, sys; print(struct.unpack("<I", open(sys.argv[1], "rb").read()[4:8])[0])' "$d")
      [ "${rows:-0}" -gt 0 ] || fail "/M$letter table $t has no rows"
      rm -f "$d"
    done
    rm -f "$f" N.MDV
  done
fi
[ $failures = 0 ] || exit 1
echo "all $check checks passed"
