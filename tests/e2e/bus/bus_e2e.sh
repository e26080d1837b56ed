#!/usr/bin/env bash
# End-to-end checks of the instrument bus in the real program under Wine.
# Usage: bus_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR LIVE_DIR
#   sendmode         two simulated bus meters in send mode on a pty as COM1
#                    (family I, link mode 3): the saved recording holds
#                    exactly the meters' values, on the right channels
#   sendmode_faults  the same meters with garbage before every answer: the
#                    start is refused with its message, nothing is recorded
#                    and the program goes on answering
#   scansend         a bus meter at address 1 and a scanner at address 3
#                    (no meter answers there) in send mode on one line: the
#                    recording holds the meter's values on channel 0 and the
#                    scanner's two curves on channels 1 and 2, in the order
#                    and for as long as the scanner recorded them
#   scansend_faults  the same line with a scanner whose send-mode heads are
#                    wrong: the meter's channel records, the scanner's
#                    channels record no value
#   iftest           the interface test of the channel set-up in send mode
#                    finds both meters, and its OK maps one channel to each
#                    (chK74 begins 0 4)
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
ptycom=$4
live=$5
mkdir -p "$out"

if [ "${BUS_INNER:-}" = "" ]; then
  export VT_BUS_METERS=1,2 VT_BUS_HOLD=3 VT_BUS_VALUES="1:1000,2500,-1250;2:3300,700"
  case $check in
    sendmode_faults) export VT_BUS_FAULT=garbage ;;
    scansend|scansend_faults)
      # The scanner's set-up is written by the inner run, from the fixture's
      # recording; the simulator reads it at its first scanner request.
      export VT_BUS_METERS=1 VT_BUS_VALUES="1:1000,2500,-1250" VT_SCANNER_CONFIG="$out/$check.json"
      rm -f "$VT_SCANNER_CONFIG" "$out/$check.log"
      BUS_INNER=1 python3 "$ptycom/scanner_devices.py" --com COM1 --device busscanner --log "$out/$check.log" \
        -- bash "$0" "$@"
      exit $?
      ;;
  esac
  BUS_INNER=1 python3 "$ptycom/bus_devices.py" --com COM1 --device busmeter --log "$out/$check.log" -- bash "$0" "$@"
  exit $?
fi

source "$live/../e2e_lib.sh"
e2e_begin "bus_e2e_$check" "$bin" live_mdfdump.exe scan_recording_fixture.exe
source "$live/../program_lib.sh"
# Closing may ask about the recording.
finish() { close_program; }
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
live_check() { python3 "$live/live_check.py" "$@" || fail "live_check $*"; }

# The boxes that the check expects while it measures: the faults' messages.
expected=()
case $check in
  sendmode_faults) expected=("The connection to the instruments could not be opened.") ;;
  scansend_faults) expected=("Some channels send no data.") ;;
esac
: >boxes.txt
if [ "$check" = scansend ] || [ "$check" = scansend_faults ]; then
  fault=none
  [ "$check" = scansend_faults ] && fault=wronghead
  # Two minutes of the scanner's recording, one cut a second.
  cuts=$(wine scan_recording_fixture.exe scan_codes.bin 120 2>/dev/null | tr -d '\r')
  [ -n "$cuts" ] || { fail "no scanner recording"; exit 1; }
  cp scan_codes.bin "$out/$check.codes"
  printf '{"scanners": [{"address": 3, "send": "%s", "send_cuts": [%s], "send_pace": 1.0}], "fault": "%s"}\n' \
    "$check.codes" "$cuts" "$fault" >"$VT_SCANNER_CONFIG"
  # Channel 0 on the meter at address 1, channels 1 and 2 on the scanner's
  # curves 0 and 1 at address 3.
  settings "progmode=8 0" "channels=7 3 0 0 2 0 0 0" "chK74=0 8 9 12 16 20 24 28 32 36" "rate=1.00e+00" \
           "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
else
  # Family I, channels 0 and 1 on bus addresses 1 and 2, link mode 3.
  settings "progmode=8 0" "channels=3 3 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
           "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
fi
if [ "$check" = iftest ]; then
  # One channel on a map that names no second meter: what the test hands
  # over comes from the meters it saw.
  settings "progmode=8 0" "channels=1 3 0 0 2 0 0 0" "chK74=0 0 0 0 0 0 0 0 0 0" "rate=1.00e+00" \
           "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
fi
start ${BUS_START_ARGS:-}  # "dumpon" writes the trace
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready
if [ "$check" = iftest ]; then
  d="Veltrano Channels and interface"
  t="Veltrano Interface test"
  ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
  sleep 1
  ui command MultMWCl 1019
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" && break; sleep 0.2; done
  ui click "$d" 3726
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$t" && break; sleep 0.2; done
  found=""
  for _ in $(seq 1 60); do
    answer_box >>boxes.txt
    found=$(ui deep-text "$t" 3595)
    [ "$(echo "$found" | grep -c .)" -ge 2 ] && break
    sleep 0.25
  done
  echo "interface test found: $found"
  expect_eq "two meters found" "$(echo "$found" | grep -c .)" "2"
  ui click "$t" 1
  wait_child_closed "$d" "$t" || fail "the interface test did not close"
  ui click "$d" 1
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" || break; sleep 0.2; done
  finish
  map=$(tr -d '\r' <VELTRANO.INI | grep -i '^chK74=' | cut -d= -f2)
  expect_eq "one channel for each meter" "$(echo "$map" | cut -d' ' -f1-2)" "0 4"
  expect_eq "both channels on" "$(tr -d '\r' <VELTRANO.INI | grep -i '^channels=' | cut -d= -f2 | cut -d' ' -f1)" "3"
  echo "boxes:"; cat boxes.txt
  verdict "all $check checks passed"
  exit 0
fi
# The measurement starts send mode: the bus search and the send-mode switch
# take several seconds before the recording runs.
ui command MultMWCl 1002
if [ "$check" = sendmode_faults ]; then
  answer_boxes 8 "${expected[@]}" >>boxes.txt
  # Garbage before every answer: the bus search finds no meter, the start is
  # refused with its message, nothing is recorded and the program goes on.
  grep -q "could not be opened" boxes.txt || fail "no message that the connection was refused"
  expect_eq "no recording runs" "$(ui button-state MultMWCl 1011)" "grey"
  expect_eq "a new start is offered" "$(ui button-state MultMWCl 1002)" "enabled"
  echo "boxes:"; cat boxes.txt
  verdict "all $check checks passed"
  exit 0
fi
# The stop button answers once the search is over (about 30 s at most);
# boxes are answered meanwhile.
running=""
for _ in $(seq 1 30); do
  running=$(ui button-state MultMWCl 1011)
  [ "$running" = enabled ] && break
  answer_boxes 1 "${expected[@]}" >>boxes.txt
done
expect_eq "recording runs" "$running" "enabled"
answer_boxes 14 "${expected[@]}" >>boxes.txt
expect_eq "program answers while recording" "$(ui button-state MultMWCl 1011)" "enabled"
ui command MultMWCl 1011
answer_boxes 2 "${expected[@]}" >>boxes.txt
ui command MultMWCl 1005
file_dialog "Veltrano Save As" "$(win_path data/BUS.MDF)"
dialog_done "Veltrano Save As"
answer_boxes 1 "${expected[@]}" >>boxes.txt
if [ -s data/BUS.MDF ]; then
  wine live_mdfdump.exe data/BUS.MDF 8 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  cp data/BUS.MDF "$out/$check.MDF"
  case $check in
    sendmode)
      live_check values "$out/$check.dump" 0 1,2.5,-1.25 10
      live_check values "$out/$check.dump" 1 3.3,0.7 10
      ;;
    scansend)
      live_check values "$out/$check.dump" 0 1,2.5,-1.25 10
      live_check values "$out/$check.dump" 1 4.2,-3.1,1.5 10
      live_check values "$out/$check.dump" 2 3.3,0.7 10
      # The scanner records a reading a second, each value for four: the
      # records follow its recording in order, none lost or repeated.
      live_check runs "$out/$check.dump" 1 4.2,-3.1,1.5 4
      live_check runs "$out/$check.dump" 2 3.3,0.7 4
      ;;
    scansend_faults)
      live_check values "$out/$check.dump" 0 1,2.5,-1.25 10
      live_check empty "$out/$check.dump" 10 1 2
      grep -q "send no data" boxes.txt || fail "no message about the silent channels"
      ;;
  esac
else
  fail "no saved recording"
fi
echo "boxes:"; cat boxes.txt
verdict "all $check checks passed"
