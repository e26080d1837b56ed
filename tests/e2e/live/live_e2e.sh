#!/usr/bin/env bash
# End-to-end checks of live acquisition in the real program under Wine.
# Usage: live_e2e.sh CHECK BIN_DIR OUTPUT_DIR TEST_DRIVER_DIR PTYCOM_DIR
#   demo     a demonstration recording of about 10 s, saved and compared with
#            the simulated meters' waves; no channel is reported silent and
#            no values are reported lost
#   demoa    a family A demonstration with family A's own channel sources:
#            no channel is reported silent and no values are reported lost
#   serial   the adapter-stream simulator on a pty as COM1 (family I): the
#            saved recording holds exactly the simulator's readings, and its
#            overload as an overload
#   noise, cut, silent
#            a faulty line: the warnings that belong to it, no wrong value,
#            and a program whose timer loop goes on
#   driver   a scripted family K driver library polled into the channels
#   modem    a measurement over the simulated modem: busy and no carrier
#            give their messages and hang up; Cancel starts nothing
#   iftest   the interface test of the channel set-up finds the meters of
#            the adapter-stream simulator on COM1 and hands them over
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
drivers=$4
ptycom=$5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# The line checks run the program behind a simulated device: this script
# calls itself again under the pty tool with the folder prepared.
if [ "${LIVE_INNER:-}" = "" ]; then
  case $check in
    serial|iftest)
      script=$(mktemp "${TMPDIR:-/tmp}/live_adapter_XXXX.txt")
      # Three values on device 1; two and an overload on device 2; three
      # seconds each.
      cat >"$script" <<'SCRIPT'
1 3 2 01.000 60
1 3 2 02.500 60
1 3 2 -01.250 60
2 3 2 03.300 60
2 3 2 00.700 60
2 3 2 OL 60
SCRIPT
      LIVE_INNER=1 VT_ADAPTER_SCRIPT=$script VT_ADAPTER_PERIOD=0.05 \
        python3 "$ptycom/adapter_devices.py" --com COM1 --device adapter -- bash "$0" "$@"
      code=$?
      rm -f "$script"
      exit $code
      ;;
    modem)
      : >"$out/modem.log"
      LIVE_INNER=1 python3 "$ptycom/modem_devices.py" --com COM1 --device modem --log "$out/modem.log" -- bash "$0" "$@"
      exit $?
      ;;
    noise|cut|silent)
      LIVE_INNER=1 VT_PTYCOM_DIR=$ptycom PYTHONPATH=$ptycom \
        python3 "$here/line_faults.py" --com COM1 --device "$check" -- bash "$0" "$@"
      exit $?
      ;;
  esac
fi

source "$here/../e2e_lib.sh"
e2e_begin "live_e2e_$check" "$bin" live_mdfdump.exe
# Closing may ask about the recording: answer up to three boxes.
finish() {
  ui close MultMWCl >/dev/null 2>&1
  for _ in 1 2 3; do ui box Veltrano 700 >/dev/null 2>&1; done
  ui gone MultMWCl 10000 >/dev/null 2>&1
  for p in "${pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.2; done
    kill "$p" 2>/dev/null
  done
  pids=()
}
# Settings of the run, written before the start: only the keys given, the
# rest keep their defaults.
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
launch() {
  start "$@"
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  sleep 2
}
# Answers every box for the given seconds; prints their texts.
collect_boxes() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do ui box Veltrano 500 || sleep 0.3; done
}
# Starts a measurement (the recording starts with it), records for the given
# seconds while answering the warnings, and checks that the program answers
# all the while. The warning texts go to boxes.txt.
record() {  # seconds
  ui command MultMWCl 1002
  sleep 1
  expect_eq "recording runs" "$(ui button-state MultMWCl 1011)" "enabled"
  collect_boxes "$1" >>boxes.txt
  expect_eq "program answers while recording" "$(ui button-state MultMWCl 1011)" "enabled"
  ui command MultMWCl 1011
  collect_boxes 2 >>boxes.txt
}
save_recording() {  # name
  expect_eq "save offered" "$(ui button-state MultMWCl 1005)" "enabled"
  ui command MultMWCl 1005
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "Veltrano Save As" && break; sleep 0.2; done
  ui deep-set "Veltrano Save As" 1148 "$1" >/dev/null || ui deep-set "Veltrano Save As" 1152 "$1" >/dev/null
  ui click "Veltrano Save As" 1
  sleep 2
  collect_boxes 1 >>boxes.txt
  [ -s "data/$1" ] || { fail "no saved recording data/$1"; return 1; }
  wine live_mdfdump.exe "data/$1" "$2" 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  [ -s "$out/$check.dump" ] || { fail "the saved recording does not decode"; return 1; }
  cp "data/$1" "$out/$check.MDF"
}
live_check() { python3 "$here/live_check.py" "$@" || fail "live_check $*"; }
# Every channel of a demonstration delivers: no box names silent channels.
no_silence_warning() {
  if grep -qi "no data" boxes.txt; then fail "a no-data warning in a demonstration"; else echo "ok: no no-data warning"; fi
}
# The simulated meters send no more than the program takes: no box reports
# lost values.
no_loss_warning() {
  if grep -qi "values were lost" boxes.txt; then fail "a lost-values warning in a demonstration"; else echo "ok: no lost-values warning"; fi
}

: >boxes.txt
case $check in
  demo)
    settings "progmode=8 0" "channels=63 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch demo
    record 11
    no_silence_warning
    no_loss_warning
    save_recording DEMO.MDF 8 && live_check demo "$out/demo.dump" 11
    ;;
  demoa)
    # Family A keeps its own sources: channel n on item n, so that channels
    # 0 to 3 name inputs 0 to 3 of one adapter device. Every simulated meter
    # still reaches its channel.
    settings "progmode=0 0" "channels=63 2 0 0 2 0 0 0" "chK74=0 1 2 3 4 5 6 7 8 9" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch demo
    record 11
    no_silence_warning
    no_loss_warning
    ;;
  serial)
    settings "progmode=8 0" "channels=3 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch
    record 16
    save_recording SERIAL.MDF 8 && {
      live_check values "$out/serial.dump" 0 1,2.5,-1.25 12
      live_check values "$out/serial.dump" 1 3.3,0.7 12
      live_check overload "$out/serial.dump" 1
    }
    ;;
  noise|cut|silent)
    settings "progmode=8 0" "channels=1 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch
    record 12
    case $check in
      noise) grep -q "^Some channels send no data" boxes.txt || fail "no warning of channels without data" ;;
      silent) grep -q "^No data arrive from the instruments" boxes.txt || fail "no warning that no data arrive" ;;
      cut) grep -q "no data\|No data" boxes.txt && fail "a no-data warning while good frames arrive" ;;
    esac
    save_recording FAULT.MDF 8 && {
      if [ "$check" = cut ]; then live_check values "$out/cut.dump" 0 1.25 8
      else live_check empty "$out/$check.dump" 8; fi
    }
    # The timer loop goes on after the warnings: a new measurement starts.
    ui command MultMWCl 1004
    collect_boxes 2 >>boxes.txt
    ui command MultMWCl 1002
    sleep 2
    expect_eq "a new measurement after the faults" "$(ui button-state MultMWCl 1011)" "enabled"
    ui command MultMWCl 1011
    collect_boxes 2 >>boxes.txt
    ;;
  iftest)
    # The interface test from the channel set-up finds the two simulated
    # meters behind the adapter on COM1; its OK hands them to the set-up,
    # whose OK stores them as the channels in use.
    settings "progmode=8 0" "channels=1 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch
    d="Veltrano Channels and interface"
    t="Veltrano Interface test"
    ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
    sleep 1
    ui command MultMWCl 1019
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" && break; sleep 0.2; done
    ui click "$d" 3726
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$t" && break; sleep 0.2; done
    found=""
    for _ in $(seq 1 40); do
      found=$(ui deep-text "$t" 3595)
      [ "$(echo "$found" | grep -c .)" -ge 2 ] && break
      sleep 0.25
    done
    echo "interface test found: $found"
    expect_eq "two channels found" "$(echo "$found" | grep -c .)" "2"
    [ "$(ui deep-text "$t" 3510)" != "---" ] || fail "no port shown as delivering"
    ui click "$t" 1
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$t" || break; sleep 0.2; done
    ui click "$d" 1
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" || break; sleep 0.2; done
    finish
    expect_eq "found channels taken over" "$(tr -d '\r' <VELTRANO.INI | grep -i '^channels=' | cut -d= -f2 | cut -d' ' -f1)" "3"
    ;;
  modem)
    # A measurement over the modem opens dialog 10000: the phone book's first
    # number is busy, the second gives no carrier; each refusal shows its
    # message and hangs the modem up, and Cancel leaves no measurement.
    settings "progmode=8 0" "channels=1 2 0 0 2 0 0 1" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    { echo "[Mult_Modem]"; echo "IniStr=ATZ^"; echo "WaitDialTime=10"; echo "LastPhone=0122"; echo "BookSize=2"
      echo "BookEntry0=0122"; echo "BookEntry1=0123"; } | sed 's/$/\r/' >>VELTRANO.INI
    launch
    ui command MultMWCl 1002
    m=""
    for _ in $(seq 1 50); do m=$(ui dialogs any | grep -i modem | head -1); [ -n "$m" ] && break; sleep 0.2; done
    [ -n "$m" ] || { fail "no dial dialog for a measurement over the modem"; exit 1; }
    status() {  # waits for the status field to show the given text
      local t=""
      for _ in $(seq 1 75); do t=$(ui deep-text "$m" 10015); [ "$t" = "$1" ] && break; sleep 0.2; done
      echo "$t"
    }
    ui deep-click "$m" 1
    expect_eq "busy" "$(status "The line is busy.")" "The line is busy."
    ui deep-click "$m" 10014  # the busy number leaves the book; the next one is chosen
    sleep 0.5
    ui deep-click "$m" 1
    expect_eq "no carrier" "$(status "No connection came about.")" "No connection came about."
    ui deep-click "$m" 2
    for _ in $(seq 1 50); do ui dialogs any | grep -qxF "$m" || break; sleep 0.2; done
    collect_boxes 2 >>boxes.txt
    expect_eq "no measurement without a line" "$(ui button-state MultMWCl 1011)" "grey"
    python3 - "$out/modem.log" <<'PY' || fail "the modem was not hung up after each refusal"
import sys
# The bytes of both directions in the order they passed.
text = ""
for line in open(sys.argv[1]):
    parts = line.split()
    if parts and parts[0] in "<>":
        text += bytes(int(h, 16) for h in parts[1:]).decode("latin-1")
steps = ["DT0122", "BUSY", "+++", "ATH0", "DT0123", "NO CARRIER", "+++", "ATH0"]
pos = 0
for step in steps:
    pos = text.find(step, pos)
    if pos < 0:
        print("missing in order:", step)
        sys.exit(1)
    pos += len(step)
print("ok: both refusals hung up")
PY
    ;;
  driver)
    # The scripted driver answers slot s, data point d with "s.d"; items 30
    # of slots 0 and 1 are data points 135. Family K's map is "chtsl"; the
    # family R map "chVXL" beside it must not reach family K's channels.
    cp "$drivers/VELTD_K.DLL" VELTD_K.DLL
    settings "progmode=10 0" "channels=3 2 0 0 2 0 0 0" "chtsl=30 303 2 3 4 5 6 7 8 9" \
             "chVXL=1 2 3 4 5 6 7 8 9 10" "devadr0=2" "devadr1=3" \
             "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch
    record 8
    save_recording DRIVER.MDF 10 && {
      live_check values "$out/driver.dump" 0 0.135 5
      live_check values "$out/driver.dump" 1 1.135 5
    }
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
echo "boxes:"; cat boxes.txt
[ $failures = 0 ] || exit 1
echo "all $check checks passed"
