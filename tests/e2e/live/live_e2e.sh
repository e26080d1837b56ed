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
#   modem    measurements over the simulated modem: busy and no carrier
#            give their messages and hang up; Cancel starts nothing; a call
#            to bus meters in send mode records their values; Esc and a
#            change of family hang up; no port stays open after any of them
#   netbox   family K through LANCAB.DLL and the simulated box: each refusal
#            the box plays gives its message; a link that opens is ended by
#            Esc, which unlocks the box
#   iftest   the interface test of the channel set-up finds the meters of
#            the adapter-stream simulator on COM1 and hands them over
#   demok    a family K demonstration with the real VELTD_K.DLL: every
#            demonstration channel holds valid values of the simulated supply
#   kbus     the real VELTD_K.DLL and two simulated loggers on COM1: their
#            values in the channels of the saved recording
#   ktunnel  the same loggers behind the simulated network box in tunnel mode
#   kmissing the scripted family K driver finds no logger at one channel's
#            address: the message names the channel by its label, and the
#            measurement runs with the other channel
#   fpguard  the scripted family K driver's set-up dialog meets a
#            floating-point fault: the program's guard around it catches it
#            and the dialog goes on
#   modemtrace with the trace on, a call over the simulated modem writes
#            today's date and time into the trace
#   numbered numbered files of the trigger and recording set-up: a series of
#            three files of 20 records, first without and then with the
#            dBASE table beside them; every file reads back with its 20
#            records, the table holds all 60, and the next measurement
#            writes the next three files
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
source "$here/../e2e_lib.sh"

# The line checks run the program behind a simulated device: this script
# calls itself again under the pty tool with the folder prepared.
if [ "${LIVE_INNER:-}" = "" ]; then
  case $check in
    serial|iftest)
      script=$(check_temp live_adapter_XXXX.txt)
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
    modem|modemtrace)
      # Behind the modem, once connected: two bus meters in send mode.
      : >"$out/modem.log"
      LIVE_INNER=1 VT_MODEM_FAR=busmeter VT_BUS_METERS=1,2 VT_BUS_HOLD=3 VT_BUS_VALUES="1:1000,2500,-1250;2:3300,700" \
        python3 "$ptycom/modem_devices.py" --com COM1 --device modem --log "$out/modem.log" -- bash "$0" "$@"
      exit $?
      ;;
    netbox)
      LIVE_INNER=1 bash "$ptycom/../netbox/run_with_netbox.sh" bash "$0" "$@"
      exit $?
      ;;
    kbus|ktunnel)
      # Two loggers: 5 with U1N 230.12 V, 7 with I1 5.23 A (ratios 1:
      # voltages and currents with two decimals).
      export VT_BUSK_CONFIG=$out/$check.json
      python3 - "$VT_BUSK_CONFIG" <<'PY'
import json, sys
regs = {"42": 100, "43": 0, "97": 1, "48": 20, "49": 0, "4": 23012, "10": 523}
json.dump({"devices": {"5": {"registers": regs}, "7": {"registers": regs}}}, open(sys.argv[1], "w"))
PY
      if [ "$check" = kbus ]; then
        LIVE_INNER=1 python3 "$ptycom/bus_k_devices.py" --com COM1 --device busk -- bash "$0" "$@"
      else
        LIVE_INNER=1 bash "$ptycom/../netbox/run_with_netbox.sh" bash "$0" "$@"
      fi
      exit $?
      ;;
    noise|cut|silent)
      LIVE_INNER=1 VT_PTYCOM_DIR=$ptycom PYTHONPATH=$ptycom \
        python3 "$here/line_faults.py" --com COM1 --device "$check" -- bash "$0" "$@"
      exit $?
      ;;
  esac
fi

e2e_begin "live_e2e_$check" "$bin" live_mdfdump.exe
source "$here/../program_lib.sh"
# Closing may ask about the recording.
finish() { close_program; }
# Settings of the run, written before the start: only the keys given, the
# rest keep their defaults.
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
launch() {
  start "$@"
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready
}
# Starts a measurement (the recording starts with it), records for the given
# seconds while answering the warnings that begin with the STARTs, and
# checks that the program answers all the while. The warning texts go to
# boxes.txt; any other box fails the check.
record() {  # seconds [start...]
  local seconds=$1
  shift
  ui command MultMWCl 1002
  expect_eq "recording runs" "$(stop_button enabled)" "enabled"
  answer_boxes "$seconds" "$@" >>boxes.txt
  expect_eq "program answers while recording" "$(ui button-state MultMWCl 1011)" "enabled"
  ui command MultMWCl 1011
  answer_boxes 2 "$@" >>boxes.txt
}
# Waits (about 20 s at most) until the save dialog has gone and the file is
# there, then until the program answers again (the main window's buttons are
# read through its own thread, which writes the file) and the file's size
# holds still.
saved() {  # path
  local size=""
  for _ in $(seq 1 60); do
    ! ui dialogs any | grep -qx "Veltrano Save As" && [ -s "$1" ] && break
    sleep 0.2
  done
  for _ in $(seq 1 20); do
    size=$(stat -c %s "$1" 2>/dev/null)
    ui button-state MultMWCl 1005 >/dev/null
    sleep 0.2
    [ -n "$size" ] && [ "$size" = "$(stat -c %s "$1" 2>/dev/null)" ] && return 0
  done
  return 1
}
save_recording() {  # name
  expect_eq "save offered" "$(ui button-state MultMWCl 1005)" "enabled"
  ui command MultMWCl 1005
  file_dialog "Veltrano Save As" "$(win_path "data/$1")"
  saved "data/$1"
  answer_boxes 1 >>boxes.txt
  [ -s "data/$1" ] || { fail "no saved recording data/$1"; return 1; }
  wine live_mdfdump.exe "data/$1" "$2" 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  [ -s "$out/$check.dump" ] || { fail "the saved recording does not decode"; return 1; }
  cp "data/$1" "$out/$check.MDF"
}
# A measurement until the series' last file is there; each of the files
# FIRST to FIRST+2 must hold 20 records, and no further file may follow.
numbered_series() {  # base name, first number
  local i n f
  ui command MultMWCl 1002
  f=$(printf "data/%s%03d.MDF" "$1" $(($2 + 2)))
  for _ in $(seq 1 120); do
    [ -f "$f" ] && [ "$(ui button-state MultMWCl 1011)" != enabled ] && break
    answer_box >>boxes.txt || sleep 0.2
  done
  for i in $2 $(($2 + 1)) $(($2 + 2)); do
    f=$(printf "data/%s%03d.MDF" "$1" "$i")
    if [ -f "$f" ]; then
      n=$(wine live_mdfdump.exe "$f" 8 2>/dev/null | tr -d '\r' | head -1 | awk '{print $4}')
      expect_eq "$f records" "$n" "20"
    else
      fail "no numbered file $f"
    fi
  done
  f=$(printf "data/%s%03d.MDF" "$1" $(($2 + 3)))
  [ -f "$f" ] && fail "$1: a fourth file"
  ui command MultMWCl 1004
  answer_boxes 2 >>boxes.txt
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
    # The warning of the fault, expected while the measurements run.
    case $check in
      noise) warning=("Some channels send no data.") ;;
      silent) warning=("No data arrive from the instruments.") ;;
      cut) warning=() ;;
    esac
    record 12 "${warning[@]}"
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
    answer_boxes 2 "${warning[@]}" >>boxes.txt
    ui command MultMWCl 1002
    expect_eq "a new measurement after the faults" "$(stop_button enabled)" "enabled"
    ui command MultMWCl 1011
    answer_boxes 2 "${warning[@]}" >>boxes.txt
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
    wait_child_closed "$d" "$t" || fail "the interface test did not close"
    ui click "$d" 1
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" || break; sleep 0.2; done
    finish
    expect_eq "found channels taken over" "$(tr -d '\r' <VELTRANO.INI | grep -i '^channels=' | cut -d= -f2 | cut -d' ' -f1)" "3"
    ;;
  modem)
    # A measurement over the modem opens dialog 10000. The phone book's first
    # number is busy, the second gives no carrier: each refusal shows its
    # message and hangs the modem up, and Cancel leaves no measurement. The
    # third number connects to two bus meters in send mode (family I over a
    # line is read in send mode): their values are recorded, and Esc hangs up
    # after asking. A second call is ended without asking by a change of
    # family. No port stays open after any of them.
    settings "progmode=8 0" "channels=3 3 0 0 2 0 0 1" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    { echo "[Mult_Modem]"; echo "IniStr=ATZ^"; echo "WaitDialTime=10"; echo "AfterWait=100"; echo "LastPhone=0122"
      echo "BookSize=3"; echo "BookEntry0=0122"; echo "BookEntry1=0123"; echo "BookEntry2=0121"; } | sed 's/$/\r/' >>VELTRANO.INI
    # The pty behind COM1 and the simulator that holds it; any other process
    # holding it is the program's open port.
    pty=$(readlink "${WINEPREFIX:-$HOME/.wine}/dosdevices/com1")
    port_holders() {
      python3 - "$pty" "$PPID" <<'PY'
import os, sys
for pid in filter(str.isdigit, os.listdir("/proc")):
    if pid == sys.argv[2]:
        continue
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        continue
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == sys.argv[1]:
                print(pid)
                break
        except OSError:
            pass
PY
    }
    port_closed() {  # what; waits up to 20 s for the port to be closed
      local held=""
      for _ in $(seq 1 40); do held=$(port_holders); [ -z "$held" ] && break; sleep 0.5; done
      if [ -z "$held" ]; then echo "ok: no port open $1"; else fail "the port stays open $1 ($held)"; fi
    }
    # The bytes of both directions in the order they passed, with the steps
    # that must come in this order.
    line_has() {
      python3 - "$out/modem.log" "$@" <<'PY'
import sys
text = ""
for line in open(sys.argv[1]):
    parts = line.split()
    if parts and parts[0] in "<>":
        text += bytes(int(h, 16) for h in parts[1:]).decode("latin-1")
pos = 0
for step in sys.argv[2:]:
    pos = text.find(step, pos)
    if pos < 0:
        sys.exit(1)
    pos += len(step)
PY
    }
    # Waits up to 20 s for the line to show the steps.
    line_shows() {
      for _ in $(seq 1 40); do line_has "$@" && return 0; sleep 0.5; done
      return 1
    }
    launch
    m=""
    dial_dialog() {  # opens dialog 10000 with a measurement; its caption goes to m
      ui command MultMWCl 1002
      for _ in $(seq 1 50); do m=$(ui dialogs any | grep -i modem | head -1); [ -n "$m" ] && return 0; sleep 0.2; done
      fail "no dial dialog for a measurement over the modem"
      return 1
    }
    status() {  # waits for the status field to show the given text
      local t=""
      for _ in $(seq 1 75); do t=$(ui deep-text "$m" 10015); [ "$t" = "$1" ] && break; sleep 0.2; done
      echo "$t"
    }
    dialog_closed() {
      for _ in $(seq 1 75); do ui dialogs any | grep -qxF "$m" || return 0; sleep 0.2; done
      fail "dialog 10000 stays open"
      return 1
    }
    # Waits up to 30 s (the bus search and the start of send mode take a
    # few seconds) for a recording to run, answering boxes meanwhile.
    recording_runs() {
      for _ in $(seq 1 30); do
        [ "$(ui button-state MultMWCl 1011)" = enabled ] && { echo "ok: recording runs over the modem"; return 0; }
        answer_boxes 1 >>boxes.txt
      done
      fail "no recording over the modem"
      return 1
    }
    dial_dialog || exit 1
    ui deep-click "$m" 1
    expect_eq "busy" "$(status "The line is busy.")" "The line is busy."
    ui deep-press "$m" 10014 >/dev/null  # the busy number leaves the book; the next one is chosen
    ui deep-click "$m" 1
    expect_eq "no carrier" "$(status "No connection came about.")" "No connection came about."
    ui deep-click "$m" 2
    dialog_closed
    answer_boxes 2 "The connection to the instruments could not be opened." >>boxes.txt
    expect_eq "no measurement without a line" "$(ui button-state MultMWCl 1011)" "grey"
    line_shows DT0122 BUSY +++ ATH0 DT0123 "NO CARRIER" +++ ATH0 || fail "the modem was not hung up after each refusal"
    port_closed "after the refusals"

    # The call that carries the readings.
    dial_dialog || exit 1
    ui deep-press "$m" 10014 >/dev/null  # the number without carrier leaves the book
    echo "dialling $(ui deep-text "$m" 10010)"
    ui deep-click "$m" 1
    dialog_closed || exit 1
    line_has DT0121 CONNECT || fail "the third number was not dialled"
    [ -n "$(port_holders)" ] || fail "the connected line is not seen open (the port check sees nothing)"
    recording_runs && {
      answer_boxes 12 >>boxes.txt
      ui command MultMWCl 1011
      answer_boxes 2 >>boxes.txt
      save_recording MODEM.MDF 8 && {
        live_check values "$out/modem.dump" 0 1,2.5,-1.25 10
        live_check values "$out/modem.dump" 1 3.3,0.7 10
      }
    }
    # Esc asks with the time connected and hangs up on Yes.
    ui key MultMWCl 27
    asked=$(ui answer Veltrano 6 30000)
    case $asked in "Connected for "*) echo "ok: Esc asks before hanging up ($asked)" ;; *) fail "Esc gave '$asked'" ;; esac
    line_shows DT0121 CONNECT +++ OK ATH0 || fail "Esc did not hang the modem up"
    port_closed "after Esc"

    # A second call, ended by a change to family K, which asks about the
    # family but not about the line. The program takes a family change only
    # while no data are open: the recording is stopped and closed without
    # saving first, and the change is sent once the program is idle (the
    # sampling interval's button is enabled only then).
    dial_dialog || exit 1
    ui deep-click "$m" 1
    dialog_closed || exit 1
    recording_runs
    ui command MultMWCl 1011
    ui command MultMWCl 1062
    expect_button "idle after the second call's recording" 30 1017 enabled
    ui command MultMWCl 1039
    changed=$(ui answer Veltrano 1 30000)
    case $changed in *family*) echo "ok: the family change asks ($changed)" ;; *) fail "family change gave '$changed'" ;; esac
    line_shows DT0121 CONNECT +++ ATH0 DT0121 CONNECT +++ OK ATH0 || fail "the family change did not hang the modem up"
    port_closed "after the family change"
    answer_boxes 2 >>boxes.txt
    finish
    ;;
  netbox)
    # Family K through the network box: a measurement opens dialog 10020,
    # whose OK opens the box through the driver and LANCAB.DLL against the
    # simulated box. Each refusal the box plays shows the message for its
    # result and leaves the dialog open for another try; a box that lets
    # the program in closes the dialog, and Esc unlocks the box again.
    settings "progmode=10 0" "channels=3 2 0 0 2 0 0 2" "chtsl=0 1 2 3 4 5 6 7 8 9" \
             "icadr=127.0.0.1:$NETBOX_PORT" "icport=0" "icpass=pw" \
             "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    # One command to the simulated box; prints its answer.
    box_ctl() { python3 "$ptycom/../netbox/netbox_ctl.py" "$NETBOX_CONTROL" "$1"; }
    launch
    ui command MultMWCl 1002
    n=""
    for _ in $(seq 1 50); do n=$(ui dialogs any | grep -i network | head -1); [ -n "$n" ] && break; sleep 0.2; done
    [ -n "$n" ] || { fail "no network-box dialog for a measurement over the box"; exit 1; }
    # What the box plays, the address, and the message it must give.
    while IFS='|' read -r fault address expected; do
      box_ctl clear >/dev/null
      [ "$fault" = none ] || box_ctl "fault $fault" >/dev/null
      ui deep-set "$n" 3410 "$address" >/dev/null
      ui deep-click "$n" 1
      expect_eq "box answer $fault at $address" "$(ui box Veltrano 15000)" "$expected"
      ui dialogs any | grep -qxF "$n" || fail "the dialog closed after the box answer $fault"
    done <<CASES
busy|127.0.0.1:$NETBOX_PORT|The network box is in use by another program.
status:401|127.0.0.1:$NETBOX_PORT|The network box refused the password.
status:500|127.0.0.1:$NETBOX_PORT|The network box cannot be reached.
pathstatus:/upldtscript.cgi:400|127.0.0.1:$NETBOX_PORT|The exchange with the network box failed, or the box has no room left.
pathstatus:/script01.cgi:404|127.0.0.1:$NETBOX_PORT|The network box cannot set up its serial port.
none|127.0.0.1:$NETBOX_DEAD|The exchange with the network box failed, or the box has no room left.
CASES
    # The box lets the program in: the dialog closes with the box locked.
    box_ctl clear >/dev/null
    ui deep-set "$n" 3410 "127.0.0.1:$NETBOX_PORT" >/dev/null
    ui deep-click "$n" 1
    for _ in $(seq 1 75); do ui dialogs any | grep -qxF "$n" || break; sleep 0.2; done
    ui dialogs any | grep -qxF "$n" && fail "the dialog stays open when the box lets the program in"
    # No logger answers behind the simulated box: the measurement does not
    # start.
    answer_boxes 4 "No device answered on the bus." "The connection to the instruments could not be opened." >>boxes.txt
    box_ctl requests | grep -q "^GET /lock.cgi" || fail "the box was not locked"
    ui command MultMWCl 1011 >/dev/null
    answer_boxes 2 >>boxes.txt
    box_ctl clear >/dev/null
    ui key MultMWCl 27
    asked=$(ui answer Veltrano 6 30000)
    case $asked in "Connected for "*) echo "ok: Esc asks before ending the box link" ;; *) fail "Esc gave '$asked'" ;; esac
    unlocked=""
    for _ in $(seq 1 20); do box_ctl requests | grep -q "^GET /unlock.cgi" && { unlocked=1; break; }; sleep 0.5; done
    [ -n "$unlocked" ] && echo "ok: the box is unlocked" || fail "the box was not unlocked"
    finish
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
  kmissing)
    # Channel 2 reads the logger in slot 1, at address 254, where the
    # scripted driver finds none.
    cp "$drivers/VELTD_K.DLL" VELTD_K.DLL
    settings "progmode=10 0" "channels=3 2 0 0 2 0 0 0" "chtsl=30 303 2 3 4 5 6 7 8 9" "chan2=Pump" \
             "devadr0=2" "devadr1=254" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch
    ui command MultMWCl 1002
    expect_eq "the missing logger's channel" "$(ui box Veltrano 15000)" "The instrument of Channel2: Pump was not found."
    expect_eq "the other channel is measured" "$(stop_button enabled)" "enabled"
    ui command MultMWCl 1011
    answer_boxes 2 >>boxes.txt
    finish
    ;;
  fpguard)
    # The scripted driver's set-up dialog (command 1408 in family K) raises
    # a floating-point fault before it edits the bus addresses; under the
    # program's guard it goes on to the address dialog.
    cp "$drivers/VELTD_K.DLL" VELTD_K.DLL
    settings "progmode=10 0" "devadr0=2" "view=1 0 0"
    export VT_TEST_DRIVER_FPE=1
    launch
    ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
    ui command MultMWCl 1408 >/dev/null
    d=""
    for _ in $(seq 1 75); do
      d=$(ui dialogs any | grep -i address | head -1)
      [ -n "$d" ] && break
      ui wait MultMWCl 200 >/dev/null || break
    done
    if [ -n "$d" ]; then
      echo "ok: the driver's dialog went on after the fault ($d)"
      ui click "$d" 2
      wait_gone "$d" || fail "the address dialog stays open"
    else
      fail "no address dialog after the fault; dialogs: [$(ui dialogs any | paste -sd'|')]"
    fi
    ui wait MultMWCl 2000 >/dev/null && echo "ok: the program runs on" || fail "the program ended with the fault"
    finish
    ;;
  modemtrace)
    # The trace names the time of each dial; the first number of the book
    # is busy, which is enough for one dial.
    settings "progmode=8 0" "channels=3 3 0 0 2 0 0 1" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    { echo "[Mult_Modem]"; echo "IniStr=ATZ^"; echo "WaitDialTime=10"; echo "AfterWait=100"; echo "LastPhone=0122"
      echo "BookSize=1"; echo "BookEntry0=0122"; } | sed 's/$/\r/' >>VELTRANO.INI
    trace=${WINEPREFIX:-$HOME/.wine}/drive_c/temp/tescik.txt
    mkdir -p "$(dirname "$trace")"
    rm -f "$trace"
    today=$(date +%d.%m.%Y)
    launch dumpon
    ui command MultMWCl 1002
    m=""
    for _ in $(seq 1 50); do m=$(ui dialogs any | grep -i modem | head -1); [ -n "$m" ] && break; sleep 0.2; done
    if [ -n "$m" ]; then
      ui deep-click "$m" 1
      for _ in $(seq 1 75); do [ "$(ui deep-text "$m" 10015)" = "The line is busy." ] && break; sleep 0.2; done
      ui deep-click "$m" 2
      for _ in $(seq 1 75); do ui dialogs any | grep -qxF "$m" || break; sleep 0.2; done
      answer_boxes 2 "The connection to the instruments could not be opened." >>boxes.txt
    else
      fail "no dial dialog for a measurement over the modem"
    fi
    finish
    dialled=$(tr -d '\r' <"$trace" 2>/dev/null | sed -n 's/.*------- startDialing \([0-9.]*\) .*/\1/p' | head -1)
    cp "$trace" "$out/modemtrace.txt" 2>/dev/null
    case $dialled in
      "$today"|"$(date +%d.%m.%Y)"|"$(date -u +%d.%m.%Y)") echo "ok: the dial is traced with today's date ($dialled)" ;;
      *) fail "the dial is traced with the date '$dialled', not $today" ;;
    esac
    ;;
  demok)
    # The demonstration logger at address 2 on all ten channels (data
    # points U1N, U2N, U3N, UNPE, US, F, I1, I2, I3, IN): a supply of about
    # 230 V, 50 Hz and 5 A, every record valid.
    settings "progmode=10 0" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch demo
    record 9
    no_silence_warning
    save_recording DEMOK.MDF 10 && while read -r channel low high; do
      live_check within "$out/demok.dump" "$channel" "$low" "$high" 6
    done <<RANGES
0 225 235
1 225 235
2 225 235
3 0.1 0.15
4 225 235
5 49.9 50.1
6 4.8 5.7
7 4.7 5.3
8 4.9 5.3
9 0.3 0.4
RANGES
    ;;
  kbus|ktunnel)
    # Channel 1: U1N of the logger in slot 0 (address 5); channel 2: I1
    # (item 6) of the logger in slot 1 (address 7).
    common=("progmode=10 0" "chtsl=0 279 2 3 4 5 6 7 8 9" "devadr0=5" "devadr1=7" "devbd=3 0 2 3"
            "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0")
    if [ "$check" = kbus ]; then
      settings "${common[@]}" "channels=3 2 0 0 2 0 0 0"
      launch
      record 8
    else
      # One command to the simulated box; prints its answer.
      box_ctl() { python3 "$ptycom/../netbox/netbox_ctl.py" "$NETBOX_CONTROL" "$1"; }
      settings "${common[@]}" "channels=3 2 0 0 2 0 0 2" "icadr=127.0.0.1:$NETBOX_PORT" "icport=$NETBOX_TUNNEL" \
               "icpass=pw"
      box_ctl "tunnel-bus" >/dev/null
      launch
      ui command MultMWCl 1002
      n=""
      for _ in $(seq 1 50); do n=$(ui dialogs any | grep -i network | head -1); [ -n "$n" ] && break; sleep 0.2; done
      [ -n "$n" ] || { fail "no network-box dialog for a measurement over the box"; exit 1; }
      ui deep-click "$n" 1
      for _ in $(seq 1 75); do ui dialogs any | grep -qxF "$n" || break; sleep 0.2; done
      answer_boxes 8 >>boxes.txt
      ui command MultMWCl 1011
      answer_boxes 2 >>boxes.txt
      [ "$(box_ctl tunnel-bus-sent)" != 0 ] || fail "the loggers sent nothing into the tunnel"
    fi
    save_recording "$check.MDF" 10 && {
      live_check values "$out/$check.dump" 0 230.12 5
      live_check values "$out/$check.dump" 1 5.23 5
    }
    ;;
  numbered)
    settings "progmode=8 0" "channels=3 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e-01" \
             "size=20" "view=1 0 0" "trig=0 0 3 0" "hyst=0 0"
    launch demo
    ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
    sleep 1
    numbered_setup SERA 0
    numbered_series SERA 1
    # The file count is back at 3: the next measurement writes three more.
    numbered_series SERA 4
    numbered_setup SERB 1
    numbered_series SERB 1
    if [ -f data/SERB.DBF ]; then
      rows=$(python3 -c 'import struct,sys; print(struct.unpack_from("<I", open(sys.argv[1],"rb").read(), 4)[0])' data/SERB.DBF)
      expect_eq "table records of the series" "$rows" "60"
    else
      fail "no table beside the second series"
    fi
    [ -f data/SERA.DBF ] && fail "a table beside the series without one"
    finish
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
echo "boxes:"; cat boxes.txt
verdict "all $check checks passed"
