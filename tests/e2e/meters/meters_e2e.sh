#!/usr/bin/env bash
# The program with a family of driver-read meters chosen in its settings,
# against the simulated meters (tools/ptycom/vxl_devices.py) on pty COM ports.
# Usage: meters_e2e.sh CHECK BIN_DIR OUTPUT_DIR SOURCE_DIR
#   famr    family R: two meters on COM18 and COM19 (the first in plain mode),
#           found through the settings' port list; the saved recording holds
#           each meter's reading on its channel
#   famo    family O: three meters on one line on COM5; the same for them
#           (each buffer holds the meter's mode code line, then its reading)
#   demor   family R in demonstration mode ("demo" on the command line):
#           the simulated meters' readings 10.1 V and -0.102 A are recorded
#           as values on their channels
#   demoo   family O in demonstration mode: the two simulated meters of the
#           demonstration settings record their readings
#   silent  family R with its only meter silent: the program's message that
#           no meter answered comes within the detection's time-outs, and the
#           program goes on answering
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
# METERS_TRACE=1 traces every step with its second.
[ -z "${METERS_TRACE:-}" ] || { PS4='+${SECONDS}s '; set -x; }
check=$1
bin=$2
out=$3
src=$4
here=$(cd "$(dirname "$0")" && pwd)
live=$src/tests/e2e/live
mkdir -p "$out"
source "$here/../e2e_lib.sh"

# The meters answer while this script runs again inside the pty tool (the
# demonstrations need none).
case $check in demor|demoo) METERS_INNER=${METERS_INNER:-none} ;; esac
if [ "${METERS_INNER:-}" = "" ]; then
  setup=$(check_temp meters_setup_XXXX.json)
  case $check in
    famr) cat >"$setup" <<'JSON'
{"COM18": {"kind": "vxl", "address": 3, "model": 3, "plain": true,
           "answers": {"SET?": "VDC,0.6000E1", "VAL?": "0.1234E+01"}},
 "COM19": {"kind": "vxl", "address": 6, "model": 4,
           "answers": {"SET?": "VDC,0.6000E1", "VAL?": "0.5678E+01"}}}
JSON
    ;;
    famo) cat >"$setup" <<'JSON'
{"COM5": {"kind": "k76",
          "meters": {"1": {"readings": ["001", "+1.2345E+0 VDC"]},
                     "4": {"readings": ["001", "-0.0012E+0 VDC"]},
                     "12": {"readings": ["011", "+230.1E+0 VAC"]}}}}
JSON
    ;;
    silent) cat >"$setup" <<'JSON'
{"COM18": {"kind": "vxl", "address": 3, "model": 3, "fault": "silent",
           "answers": {"SET?": "VDC,0.6000E1", "VAL?": "0.1234E+01"}}}
JSON
    ;;
    *) echo "unknown check $check"; rm -f "$setup"; exit 2 ;;
  esac
  METERS_INNER=1 python3 "$src/tools/ptycom/vxl_ptycom.py" --setup "$setup" --log "$out/$check.bytes" \
    -- bash "$0" "$@"
  code=$?
  rm -f "$setup"
  exit $code
fi

e2e_begin "meters_e2e_$check" "$bin" live_mdfdump.exe
# One UI driver for every command: a start of a Windows program per command
# takes seconds on a busy machine.
ui_serve
# Closes the program. The recording has been saved before: a box that shows
# while the window stays (up to three) is answered and fails the check.
finish() {
  ui close MultMWCl >/dev/null 2>&1
  for _ in 1 2 3; do
    ui gone MultMWCl 1000 >/dev/null 2>&1 && break
    answer_box >/dev/null || sleep 0.4
  done
  ui gone MultMWCl 10000 >/dev/null 2>&1
  for p in "${pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.2; done
    kill "$p" 2>/dev/null
  done
  pids=()
}
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
# Starts a measurement, waits until it runs (the driver's detection comes
# first), records for the given seconds and stops it.
record() {  # seconds
  ui command MultMWCl 1002
  local end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ] && [ "$(ui button-state MultMWCl 1011)" != enabled ]; do
    answer_box >>boxes.txt || sleep 0.3
  done
  expect_eq "recording runs" "$(ui button-state MultMWCl 1011)" "enabled"
  answer_boxes "$1" >>boxes.txt
  ui command MultMWCl 1011
  answer_boxes 2 >>boxes.txt
}
save_recording() {  # name family
  expect_eq "save offered" "$(ui button-state MultMWCl 1005)" "enabled"
  ui command MultMWCl 1005
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "Veltrano Save As" && break; sleep 0.2; done
  local name
  name=$(win_path "$PWD/data/$1")
  ui deep-set "Veltrano Save As" 1148 "$name" >/dev/null || ui deep-set "Veltrano Save As" 1152 "$name" >/dev/null
  ui click "Veltrano Save As" 1
  wait_until 15 test -s "data/$1"
  answer_boxes 1 >>boxes.txt
  [ -s "data/$1" ] || { fail "no saved recording data/$1"; return 1; }
  wine live_mdfdump.exe "data/$1" "$2" 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  [ -s "$out/$check.dump" ] || { fail "the saved recording does not decode"; return 1; }
}
live_check() { python3 "$live/live_check.py" "$@" || fail "live_check $*"; }
launch() {
  start "$@"
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
}
# The family R port list: only the simulated meters' ports are searched.
familyR=("progmode=17 0" "channels=3 2 0 0 2 0 0 0" "chVXL=0 32 2 3 4 5 6 7 8 9" "SELCOM_ON=1"
         "SELCOM_0=18" "SELCOM_1=19" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0")

: >boxes.txt
case $check in
  famr)
    settings "${familyR[@]}"
    launch
    record 6
    save_recording FAMR.MDF 17 && {
      live_check values "$out/famr.dump" 0 1.234 3
      live_check values "$out/famr.dump" 1 5.678 3
    }
    grep -q "No meter answered" boxes.txt && fail "the meters were not found"
    ;;
  famo)
    # Family O: the line on COM5 (port index 4), one channel per meter in
    # the order of their addresses.
    settings "progmode=14 0" "channels=7 2 4 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch
    record 6
    save_recording FAMO.MDF 14 && {
      live_check values "$out/famo.dump" 0 1.2345 3
      live_check values "$out/famo.dump" 1 -0.0012 3
      live_check values "$out/famo.dump" 2 230.1 3
    }
    ;;
  demor)
    # Channels 0 and 1 on the first two simulated meters (sub-channel 0 of
    # devices 0 and 1).
    settings "progmode=17 0" "channels=3 2 0 0 2 0 0 0" "chVXL=0 32 64 96 128 5 6 7 8 9" "rate=1.00e+00" \
             "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch demo
    record 6
    save_recording DEMOR.MDF 17 && {
      live_check values "$out/demor.dump" 0 10.1 3
      live_check values "$out/demor.dump" 1 -0.102 3
    }
    ;;
  demoo)
    settings "progmode=14 0" "channels=3 2 0 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0" "trig=0 0 1 0" "hyst=0 0"
    launch demo
    record 6
    save_recording DEMOO.MDF 14 && {
      live_check values "$out/demoo.dump" 0 1.2345 3
      live_check values "$out/demoo.dump" 1 230.1 3
    }
    ;;
  silent)
    settings "${familyR[@]}"
    launch
    started=$SECONDS
    ui command MultMWCl 1002
    text=""
    while [ -z "$text" ] && [ $((SECONDS - started)) -lt 30 ]; do text=$(ui box Veltrano 500); done
    echo "box after $((SECONDS - started)) s: $text"
    expect_eq "message of the silent meter" "$text" "No meter answered on the serial ports. (SEL-COM)"
    [ $((SECONDS - started)) -le 20 ] || fail "the detection took $((SECONDS - started)) s"
    # The start that found no meter ends with the connection's message.
    answer_boxes 2 "The connection to the instruments could not be opened." >>boxes.txt
    expect_eq "no recording runs" "$(ui button-state MultMWCl 1011)" "grey"
    # The program still answers: its window takes a command and closes.
    expect_eq "a new start is offered" "$(ui button-state MultMWCl 1002)" "enabled"
    ;;
esac
echo "boxes:"; cat boxes.txt
verdict "all $check checks passed"
