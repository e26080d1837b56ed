#!/usr/bin/env bash
# The multi-device conversion of family I in the real program under Wine.
# CHECK "family_i_convert": multi_device_fixture encodes a power recording
# for bus meter 1, a volts recording for bus meter 2 and a two-channel
# scanner recording; the family I library's ALLSCANTOFILE writes the
# scanner's dump file SCAN.MDM from the simulated scanner on COM13. The
# program reads both bus meters (their memory units on COM1) into BUS.MDM,
# adds SCAN.MDM beside it, and converts the three devices together; the
# saved data file holds six channels (watts, volts and amperes of meter 1,
# meter 2's volts, the scanner's two channels) with their names, times and
# values as the fixture encoded them (multi_device_check.py).
# Usage: multi_device_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR
set -u
check=$1
bin=$2
out=$3
ptycom=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"

# The meters answer while this script runs again inside the pty tool.
if [ "${MULTI_INNER:-}" = "" ]; then
  mem=$(check_temp -d multi_device_mem_XXXX)
  VT_SCANNER_CONFIG=$mem/scanner.json WINEDEBUG=-all python3 "$ptycom/scanner_devices.py" --com COM13 \
    --device scanner --log "$out/$check.scanner.log" -- wine "$bin/multi_device_fixture.exe" "$mem" >/dev/null 2>&1
  if [ ! -s "$mem/SCAN.MDM" ] || [ ! -s "$mem/rings.txt" ]; then
    echo "FAIL: the fixture made no memories or no scanner dump"
    rm -rf "$mem"
    exit 1
  fi
  cp "$mem/SCAN.MDM" "$out/$check.SCAN.MDM"
  MULTI_INNER=1 MULTI_MEM=$mem VT_BUS_METERS=1,2 VT_BUS_METER_MEMORY=$(cat "$mem/rings.txt") \
    python3 "$ptycom/akku_devices.py" --com COM1 --device busakku --log "$out/$check.log" -- bash "$0" "$@"
  code=$?
  rm -rf "$mem"
  exit $code
fi

e2e_begin "multi_device_$check" "$bin" live_mdfdump.exe
source "$(dirname "$0")/../program_lib.sh"
# Ends the program, answering what it asks on the way out.
finish() { close_program; }
{ echo "[Veltrano]"; for line in "progmode=8 0" "channels=1 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" \
    "rate=1.00e+00" "view=1 0 0"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
cp "$MULTI_MEM/SCAN.MDM" SCAN.MDM

start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
D="Veltrano Read instrument memory"
ui command MultMWCl 1003
wait_dialog "$D" || { fail "no read-out dialog"; exit 1; }
# The recordings keep their own times: no clock correction.
[ "$(ui deep-state "$D" 4289)" = "enabled checked" ] && ui click "$D" 4289
ui click "$D" 4221
wait_text 60 4275 "Instruments on the port - COM1"
for _ in $(seq 1 60); do [ "$(ui deep-state "$D" 4270)" = enabled ] && break; sleep 0.5; done
ui click "$D" 4270
file_dialog "Veltrano Save As" BUS.MDM
wait_text 120 4275 "Content: BUS.MDM" || ui dialogs any
mdm=$(find . -iname BUS.MDM | head -1)
[ -n "$mdm" ] && cp "$mdm" "$out/$check.BUS.MDM" || fail "no BUS.MDM written"
# The scanner's dump beside the meters'.
ui click "$D" 4273
file_dialog "Veltrano Open" "$(win_path "$PWD/SCAN.MDM")"
wait_text 30 4275 "Content: BUS.MDM,SCAN.MDM"
for row in 0 1 2; do
  ui deep-combo-items "$D" $((4260 + row)) >"$out/$check.rows$row.txt"
  cat "$out/$check.rows$row.txt"
  expect_eq "row $((row + 1)) lists one recording" "$(wc -l <"$out/$check.rows$row.txt")" 1
  [ "$(ui deep-state "$D" $((4250 + row)))" = "enabled checked" ] || ui click "$D" $((4250 + row))
  ui deep-combo-pick "$D" $((4260 + row)) 0 >/dev/null
done
convert_and_check "$out/dialog_6113_three_devices.bmp" "$here/multi_device_check.py"
finish
exit $((failures > 0))
