#!/usr/bin/env bash
# The family I multimeter set-up in the real program under Wine.
# Usage: isetup_e2e.sh CHECK BIN_DIR OUTPUT_DIR SOURCE_DIR
#   send   simulated meters (tools/ptycom/setup_devices.py, meters.json) of
#          classes 1 (address 2), 2 (4), 4 (6 and 11) and 8 (9) on a pty as
#          COM7: instrument set-up opens the window, a search lists them, a
#          read shows the class 4 meter's registers, typed texts that are no
#          value are refused, a send after changing rate, function and range
#          puts the worked-out payloads on the bus (class4_send.txt), a meter
#          of another class is refused, the class 1 meter's switch message,
#          send to all, a port that cannot be opened
#   files  the same meters: the clocks of one meter and of all at the PC
#          second, a set-up file saved, loaded into the other class 4 meter
#          and refused for the class 8 one and for an unknown class, and a
#          print-out on a file printer rendered to PNG
#   scancal  the same meters with a scanner (tools/ptycom/scanner_devices.py,
#          scanners.json) at bus address 3, two calibrators 74C (the one at
#          6 busy with a program) and three meters 73I (line_devices.py,
#          line_setup.json) on the line: the scanner set-up reads the
#          scanner by itself, shows its channels, sends the worked-out
#          register frames and keeps ".scn" files; the 74C's set-up reads,
#          sends its command lines in order, refuses dual display for the
#          resistance function and the busy 74C, keeps "k74" files and
#          prints; the 73I's set-up sends by the firmware version, refuses
#          insulation resistance on a 73M and keeps "K73" files
#   silent  a port with nothing behind it (COM7), the meters in send mode:
#          the set-up's search shows its progress window and ends with
#          "No device was found" (about 27 s; the limit is 90 s), a second
#          search cancelled in its window ends at once with the same message,
#          so does "Time to all" (its search cancelled) under the caption
#          "Set clocks"; the read-out dialog's listing of the port ends with
#          the message that nothing answers (family I, then family A); the
#          start of a measurement ends with the message that the connection
#          did not open (the program's search of the send mode)
#   demo  demonstration mode: eight devices, every operation succeeds
#         without a port; screenshots of the trigger, sensor and generator
#         dialogs; the scanner, 74C and 73I set-ups open with their
#         demonstration instruments
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
[ -z "${ISETUP_TRACE:-}" ] || { PS4='+${SECONDS}s '; set -x; }
check=$1
bin=$2
out=$3
src=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

log="$out/$check.frames"
if [ "$check" = scancal ] && [ "${ISETUP_INNER:-}" = "" ]; then
  # Every family I instrument on one line: the meters, a scanner at bus
  # address 3, the calibrator 74C at line address 2 and three 73I at 3 to 5.
  rm -f "$log" "$out/$check.bytes" "$out/$check.lines"
  ISETUP_INNER=1 VT_BUS_METERS="" VT_SETUP_CONFIG="$here/meters.json" VT_SETUP_FRAMES=/dev/null \
    VT_SCANNER_CONFIG="$here/scanners.json" VT_SCANNER_FRAMES="$log" VT_LINE_METERS="2:74C,3:73,4:73,5:73,6:74C" \
    VT_LINE_SETUP="$here/line_setup.json" VT_LINE_LOG="$out/$check.lines" \
    python3 "$src/tools/ptycom/setup_devices.py" --com COM7 --device familyi --log "$out/$check.bytes" \
    -- bash "$0" "$@"
  exit $?
fi
if [ "$check" = silent ] && [ "${ISETUP_INNER:-}" = "" ]; then
  ISETUP_INNER=1 python3 "$src/tools/ptycom/ptycom.py" --com COM7 --device silent \
    --log "$out/$check.bytes" -- bash "$0" "$@"
  exit $?
fi
if [ "$check" != demo ] && [ "${ISETUP_INNER:-}" = "" ]; then
  rm -f "$log" "$out/$check.bytes"
  ISETUP_INNER=1 VT_BUS_METERS="" VT_SETUP_CONFIG="$here/meters.json" VT_SETUP_FRAMES="$log" \
    python3 "$src/tools/ptycom/setup_devices.py" --com COM7 --device setupmeter --log "$out/$check.bytes" \
    -- bash "$0" "$@"
  exit $?
fi

source "$here/../e2e_lib.sh"
e2e_begin "isetup_e2e_$check" "$bin" file_printer_fixture.exe
# One UI driver for every command: a start of a Windows program per command
# takes seconds on a busy machine.
ui_serve
# The file printer writes into the check's folder, so that the print-out
# goes with it, also when the check is ended at its limit.
print_file=$work/isetup_print.ps
# Closes the program; a box on the way (up to three) is answered and fails
# the check.
finish() {
  ui close MultMWCl >/dev/null 2>&1
  for _ in 1 2 3; do answer_box >/dev/null || sleep 0.2; done
  ui gone MultMWCl 10000 >/dev/null 2>&1
  end_started
}
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
frames() { python3 "$here/frames_check.py" "$@" || fail "frames_check $*"; }
setup="Multimeter set-up"
source "$here/setup_ui.sh"
source "$here/scancal_checks.sh"
send_to() {  # address text
  ui deep-click "$setup" 1605
  opened "Send to meters" || return 1
  ui deep-set "Send to meters" 1101 "$1" >/dev/null
  ui click "Send to meters" 1
}
read_in() {  # entry index
  pick 1002 "$1"
  ui deep-click "$setup" 1602
  usable 1605 30 || fail "entry $1 was not read"
}

send_checks() {
  # The class 4 meter's registers in the window.
  read_in 2
  # Version, rate, function, auto range, ranges, hysteresis, reference value,
  # integration time and battery.
  expect_eq "registers shown" "$(ui deep-texts "$setup" 1509 1008 1013 1016 1014 1015 1009 1103 1106 1535 |
    sed 's/^ *//' | tr '\n' '|')" "K75 1.1|5 s|Resistance|Off|30 kOhm|- - - -|5 digits|2500|1:30|5.9 V|"
  shot "$setup" setup_dialog
  # Typed texts that are no value, or too large, leave the value as it was.
  ui deep-type "$setup" 1103 abc
  expect_eq "no number kept out" "$(text 1103)" "2500"
  ui deep-type "$setup" 1103 1e999
  expect_eq "no huge number" "$(text 1103)" "2500"
  ui deep-type "$setup" 1103 99999999
  expect_eq "range message" "$(box Value 5000)" "The value lies outside the permitted range; the previous value is kept."
  expect_eq "out of range kept out" "$(text 1103)" "2500"
  # Rate, function and range changed, then sent to the meter at address 6.
  pick 1008 3
  pick 1013 3
  expect_eq "milliampere range offered" "$(ui deep-combo-items "$setup" 1014 | tr '\n' ',')" "0.3 mA,3 mA,30 mA,300 mA,"
  pick 1014 2
  ui deep-click "$setup" 1605
  opened "Send to meters" && {
    expect_eq "address offered" "$(ui deep-text "Send to meters" 1101)" "6"
    shot "Send to meters" send_dialog
    for bad in abc 16; do
      ui deep-set "Send to meters" 1101 "$bad" >/dev/null
      ui deep-press "Send to meters" 1 >/dev/null
      ui dialogs any | grep -qx "Send to meters" || fail "address $bad was taken"
    done
    ui deep-set "Send to meters" 1101 6 >/dev/null
    ui click "Send to meters" 1
  }
  closed "Send to meters"
  usable 1605 60 || fail "send did not end"
  frames payloads "$log" 6 "$here/class4_send.txt"
  # A meter of another class at send time.
  send_to 4
  expect_eq "other kind" "$(box "Send set-up" 20000)" "The meter at this address is of another kind; nothing was sent."
  frames none "$log" 4 4
  # The class 1 meter: its switch stands at V AC, V DC is wanted.
  read_in 0
  expect_eq "class 1 function" "$(combo 1013)" "V AC"
  pick 1013 0
  send_to 2
  expect_eq "switch message" "$(box "Rotary switch" 30000)" "Turn the rotary switch of the meter at address 2 to: V DC"
  usable 1605 30
  frames mode "$log" 2 1
  # Send to all: the meters of other classes are left out, with one message.
  ui deep-click "$setup" 1605
  opened "Send to meters" && ui click "Send to meters" 1601
  expect_eq "others left out" "$(box "Send set-up" 60000)" "Meters of another kind on the bus were left out."
  frames none "$log" 9 4
  # A port that cannot be opened.
  pick 1001 7
  expect_eq "port message" "$(box "Serial port" 10000)" "COM8 cannot be opened."
  expect_eq "list emptied" "$(text 1508)" ""
}

files_checks() {
  # The clock of one meter (the class 1 meter at 2), then of all, at the PC second.
  read_in 0
  ui deep-click "$setup" 1603
  yes Multimeter
  usable 1605 30
  frames clock "$log" 2
  ui deep-click "$setup" 1604
  yes Multimeter
  # The clocks of all begin with a search of the bus.
  search_done 120 || fail "clocks of all did not end"
  usable 1605 120 || fail "clocks of all did not end"
  expect_eq "no clock message" "$(ui dialogs any | grep -vx "$setup" | tr '\n' ,)" ""
  frames clock "$log" 0
  # A set-up file of the class 4 meter at 6 and its print-out; the file loaded
  # into the other class 4 meter and refused for the class 8 one.
  read_in 2
  ui deep-set "$setup" 1105 "Line one"$'\r\n'"Line two" >/dev/null
  ui deep-click "$setup" 1613
  file_dialog "Veltrano Save As" meter6.mdp
  saved=$(saved_file meter6.mdp)
  [ -s "$saved" ] || fail "no set-up file saved"
  tr -d '\r' <"$saved" >"$out/meter6.mdp"
  grep -qx "DeviceMake=1" "$out/meter6.mdp" || fail "class of the file"
  grep -qx "Rate=5" "$out/meter6.mdp" || fail "rate in the file"
  grep -qx "CommentLine2=Line two" "$out/meter6.mdp" || fail "comment in the file"
  # Its print-out on the file printer.
  ui deep-click "$setup" 1614
  opened "Print set-up" && {
    shot "Print set-up" print_dialog
    ui deep-set "Print set-up" 1101 "Meter 6 set-up" >/dev/null
    ui click "Print set-up" 1
    confirm_print
  }
  printed "$print_file" printout
  read_in 4
  expect_eq "other meter's rate" "$(combo 1008)" "30 s"
  ui deep-click "$setup" 1612
  file_dialog "Veltrano Open" meter6.mdp
  # The controls show the file's values once it has been loaded.
  wait_until 30 eval '[ "$(combo 1008)" = "5 s" ]'
  expect_eq "rate from the file" "$(combo 1008)" "5 s"
  expect_eq "function from the file" "$(combo 1013)" "Resistance"
  expect_eq "comment from the file" "$(text 1105 | head -1 | tr -d '\r')" "Line one"
  read_in 3
  ui deep-click "$setup" 1612
  file_dialog "Veltrano Open" meter6.mdp
  expect_eq "refused for class 8" "$(box Open)" "This set-up file is for: K75"
  printf '[QXGeneral]\r\nDeviceMake=7\r\nRate=2\r\n' >data/bad.mdp
  ui deep-click "$setup" 1612
  file_dialog "Veltrano Open" bad.mdp
  expect_eq "unknown class" "$(box Open)" "This file is not a multimeter set-up file."
}

demo_checks() {
  expect_eq "demonstration port" "$(combo 1001)" "COM2"
  expect_eq "nothing shown yet" "$(text 1103)" "- - - -"
  ui deep-click "$setup" 1601
  usable 1602 10 || fail "no device to read"
  expect_eq "eight devices" "$(ui deep-combo-items "$setup" 1002 | tr '\n' ',')" \
    "3,7,9,12,Memory adapter,Scanner,Calibrator 74C,Meter 73I,"
  expect_eq "device count" "$(text 1508)" "8"
  expect_eq "first device" "$(text 1509)" "K75 1.1"
  read_in 0
  expect_eq "defaults shown" "$(combo 1016)" "Off"
  expect_eq "trigger off by default" "$(ui deep-state "$setup" 1529)" "grey"
  expect_eq "no generator for class 4" "$(ui deep-state "$setup" 1608)" "grey"
  ui deep-click "$setup" 1606
  opened "Trigger" && { pick 1002 0 Trigger; shot "Trigger" trigger_dialog; ui click "Trigger" 2; closed "Trigger"; }
  expect_eq "trigger armed" "$(ui deep-state "$setup" 1529)" "grey checked"
  ui deep-click "$setup" 1607
  opened "Temperature sensor" && { shot "Temperature sensor" sensor_dialog; ui click "Temperature sensor" 2; }
  # Every operation succeeds: sends, clocks, memory, without a word.
  send_to 3
  closed "Send to meters"
  ui deep-click "$setup" 1605
  opened "Send to meters" && ui click "Send to meters" 1601
  ui deep-click "$setup" 1603
  yes Multimeter
  ui deep-click "$setup" 1604
  yes Multimeter
  ui deep-click "$setup" 1609
  ui deep-click "$setup" 1610
  ui deep-click "$setup" 1611
  yes Multimeter
  # The memory is cleared, or its message up, once the program has taken the answer up.
  program_caught_up
  expect_eq "no message" "$(ui dialogs any | grep -vx "$setup" | tr '\n' ,)" ""
  expect_eq "list unchanged" "$(text 1508)" "8"
  # The class 1 meter has its generator.
  read_in 2
  expect_eq "class 1 meter" "$(text 1509)" "K69"
  ui deep-click "$setup" 1608
  opened "Generator" && { pick 1002 10 Generator; shot "Generator" generator_dialog; ui click "Generator" 2; }
  # A set-up file of the demonstration meter.
  ui deep-click "$setup" 1613
  file_dialog "Veltrano Save As" demo.mdp
  saved=$(saved_file demo.mdp)
  [ -s "$saved" ] || fail "no set-up file saved"
  tr -d '\r' <"$saved" >"$out/demo.mdp"
  grep -qx "DeviceMake=-1" "$out/demo.mdp" || fail "set-up file of class 1: $(head -3 "$out/demo.mdp")"
  grep -qx "FizedFreq=10" "$out/demo.mdp" || fail "generator choice not saved"
  demo_device_checks
}

if [ "$check" = silent ]; then
  settings "progmode=8 0" "channels=1023 3 6 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
else
  settings "progmode=8 0" "channels=1 2 6 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
fi
if [ "$check" = files ] || [ "$check" = scancal ]; then
  test_printer "$print_file" "$here/../../win/common/test_printer.ppd" || fail "no file printer"
fi
if [ "$check" = demo ]; then start demo; else start; fi
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
expect_button "instrument set-up offered" 30 1502 enabled
ui command MultMWCl 1502
opened "$setup" || exit 1

# A close request that comes while a driver's question is up, after the
# set-up dialog under it was ended by its Cancel, waits until the question is
# answered: then the program ends, and nothing crashes.
close_under_question() {
  ui deep-click "$setup" 1603
  opened Multimeter || return
  ui deep-click "$setup" 2
  ui close MultMWCl
  sleep 1
  ui wait MultMWCl 500 >/dev/null && echo "ok: the close waits for the driver's question" ||
    fail "the program closed under the driver's question"
  yes Multimeter
  ui gone MultMWCl 10000 >/dev/null && echo "ok: closed once the question was answered" ||
    fail "no close after the question"
  expect_eq "no crash" "$(ui dialogs any | grep -x 'Program Error')" ""
}

# The read-out dialog of that caption (1003) lists COM7, on which nothing
# answers: the message comes (within a minute) and the dialog closes.
readout_listing() {  # caption message
  local begun took
  ui command MultMWCl 1003
  opened "$1" || return 1
  expect_eq "read-out port" "$(ui deep-texts "$1" 4274)" COM7
  begun=$(date +%s)
  ui click "$1" 4221
  expect_eq "$1: nothing answers" "$(box Veltrano 60000)" "$2"
  took=$(($(date +%s) - begun))
  echo "$1: the listing on the silent port took $took s"
  expect_eq "$1: an empty list" "$(ui deep-texts "$1" 4260)" ""
  ui click "$1" 2
  closed "$1"
}

# The silent port: every search ends with its message, the set-up's long
# one shows its progress and takes a cancel.
silent_checks() {
  local progress="Looking for instruments" begun took
  begun=$(date +%s)
  ui deep-click "$setup" 1601
  opened "$progress" && echo "ok: the search shows its progress"
  shot "$progress" search_progress
  expect_eq "nothing found" "$(box Search 90000)" "No device was found on the bus."
  took=$(($(date +%s) - begun))
  echo "the search on the silent port took $took s"
  [ $took -lt 90 ] || fail "the search took $took s"
  closed "$progress"
  # A second search, cancelled in its window after two seconds.
  ui deep-click "$setup" 1601
  opened "$progress"
  sleep 2
  begun=$(date +%s)
  ui click "$progress" 2
  expect_eq "cancelled: nothing found" "$(box Search 20000)" "No device was found on the bus."
  took=$(($(date +%s) - begun))
  echo "the cancelled search ended $took s after the cancel"
  [ $took -lt 10 ] || fail "the cancelled search ended only after $took s"
  # Time to all: the search's progress comes with the bus reset, and a
  # search that finds nothing (here cancelled) ends with the message that
  # nothing answered: no clock was set.
  ui deep-click "$setup" 1604
  yes Multimeter
  opened "$progress" && echo "ok: time to all shows the search's progress"
  begun=$(date +%s)
  ui click "$progress" 2
  expect_eq "time to all: nothing answered" "$(box 'Set clocks' 20000)" "No device was found on the bus."
  took=$(($(date +%s) - begun))
  [ $took -lt 10 ] || fail "time to all ended only $took s after the cancel"
  closed "$progress"
  ui deep-click "$setup" 2
  closed "$setup"
  # The read-out dialog's listing of the port: family I asks the adapter
  # units, the bus and the text-speaking meters, family A its adapter units;
  # an empty list ends with the family's message that nothing answers.
  readout_listing "Veltrano Read instrument memory" "No instrument answers on the bus."
  # The measurement's start searches the bus meters of the send mode.
  begun=$(date +%s)
  ui command MultMWCl 1002 >/dev/null
  expect_eq "start without meters" "$(box Veltrano 60000)" "The connection to the instruments could not be opened."
  took=$(($(date +%s) - begun))
  echo "the start's search on the silent port took $took s"
  [ $took -lt 60 ] || fail "the start's search took $took s"
  ui command MultMWCl 1029
  expect_eq "changed to family A" "$(ui answer Veltrano 1 10000 | cut -c1-31)" "Change to the instrument family"
  readout_listing "Veltrano Read memory adapter" "No adapter unit answers."
}

case $check in
  demo)
    demo_checks
    close_under_question
    ;;
  silent)
    silent_checks
    verdict "all $check checks passed"
    exit 0
    ;;
  scancal)
    ui deep-click "$setup" 1601
    usable 1602 180 || fail "search found nothing to read"
    expect_eq "devices found" "$(ui deep-combo-items "$setup" 1002 | tr '\n' ',')" \
      "2,4,6,9,11,Scanner,Calibrator 74C,Meter 73I,"
    scanner_checks
    calibrator_checks
    meter73_checks
    ;;
  *)
    # The simulated meters: search the bus.
    ui deep-click "$setup" 1601
    usable 1602 120 || fail "search found nothing to read"
    expect_eq "meters found" "$(ui deep-combo-items "$setup" 1002 | tr '\n' ',')" "2,4,6,9,11,"
    expect_eq "device count" "$(text 1508)" "5"
    if [ "$check" = send ]; then send_checks; else files_checks; fi
    ;;
esac
ui deep-click "$setup" 2
closed "$setup"
verdict "all $check checks passed"
exit 0
