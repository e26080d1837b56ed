#!/usr/bin/env bash
# The core dialogs inside veltrano.exe, opened by their commands and driven
# from outside. Usage: dialogs_e2e.sh CHECK BIN_DIR OUTPUT_DIR
# Each check starts from an empty settings file in a copy of the program
# folder; what the dialogs stored is read back from the settings file that
# the program writes at exit. Ends every program it started.
set -u
check=$1
bin=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/../../e2e/e2e_lib.sh"
e2e_begin "dialogs_e2e_$check" "$bin"
source "$(dirname "$0")/../../e2e/program_lib.sh"
# Ends the program, answering what it asks on the way out.
finish() { close_program; }
setting() { tr -d '\r' < VELTRANO.INI | grep -i "^$1=" | head -1 | cut -d= -f2-; }

# Opens a dialog by its command; 0 when it shows.
open_dialog() {  # command caption
  ui command MultMWCl "$1" >/dev/null
  for _ in $(seq 1 50); do
    ui dialogs any | grep -qx "$2" && return 0
    sleep 0.2
  done
  fail "dialog '$2' did not open for command $1"
  return 1
}
closed() {  # caption
  for _ in $(seq 1 50); do
    ui dialogs any | grep -qx "$1" || return 0
    sleep 0.2
  done
  fail "dialog '$1' is still open"
  return 1
}
start() {
  rm -f VELTRANO.INI
  wine veltrano.exe >/dev/null 2>&1 & pids+=($!)
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready
  ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
}

case $check in
  size)
    d="Veltrano Recording size"
    start
    open_dialog 1018 "$d" || exit 1
    ui deep-set "$d" 3301 777
    ui click "$d" 2
    closed "$d"
    open_dialog 1018 "$d" || exit 1
    ui deep-set "$d" 3301 0
    ui click "$d" 1
    expect_eq "count out of range" "$(ui box Veltrano 5000)" \
      "Please enter a number of records between 1 and 10000000."
    ui deep-set "$d" 3301 2500
    ui click "$d" 1
    closed "$d"
    finish
    expect_eq "record count stored" "$(setting size)" "2500"
    ;;
  rate)
    d="Veltrano Sampling interval"
    start
    open_dialog 1017 "$d" || exit 1
    ui deep-set "$d" 3204 4000
    ui click "$d" 1
    expect_eq "interval out of range" "$(ui box Veltrano 5000)" \
      "Please enter an interval between 0.05 and 60:00 (minutes:seconds or seconds)."
    ui click "$d" 3203
    ui deep-set "$d" 3204 1:30
    ui deep-set "$d" 3205 20
    ui click "$d" 1
    closed "$d"
    finish
    expect_eq "interval stored" "$(setting rate)" "9.00e+01"
    expect_eq "threshold stored" "$(setting hyst)" "1 20"
    ;;
  calc)
    d="Veltrano Calculated channels"
    start
    open_dialog 1511 "$d" || exit 1
    ui shot "#32770" "$out/calc_dialog.bmp" >/dev/null
    ui deep-set "$d" 4109 Power
    ui deep-set "$d" 4110 "CH1*CH2"
    ui deep-set "$d" 4111 W
    ui click "$d" 4181
    sleep 0.5
    ui click "$d" 4102
    ui click "$d" 1
    closed "$d"
    # With two channels defined, one of them named "___2", an unnamed channel
    # is added under a free name instead of replacing "___2". Each store is
    # followed by OK (clicks keep their order; a text set after a click could
    # overtake it), so the dialog is opened for each.
    for fields in "___2|CH3" "|CH4*2"; do
      open_dialog 1511 "$d" || exit 1
      ui deep-set "$d" 4109 "${fields%%|*}"
      ui deep-set "$d" 4110 "${fields#*|}"
      ui deep-set "$d" 4111 ""
      ui click "$d" 4181
      ui click "$d" 1
      closed "$d"
    done
    finish
    expect_eq "definition stored" "$(setting vardef1)" '"Power" CH1*CH2 W'
    expect_eq "named channel kept" "$(setting vardef2)" '"___2" CH3'
    expect_eq "unnamed channel added" "$(setting vardef3)" '"___3" CH4*2'
    expect_eq "views show calculated channels" "$(setting calmode)" "3 0"
    ;;
  settings)
    # Settings saved into a chosen file (command 1022) and loaded back from
    # it (command 1504); a data file of a family whose driver is missing is
    # refused with message 6166.
    d="Veltrano Recording size"
    file_dialog() {  # caption path
      for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && break; sleep 0.2; done
      ui dialogs any | grep -qx "$1" || { fail "no dialog '$1'"; return 1; }
      ui deep-set "$1" 1148 "$2" >/dev/null || ui deep-set "$1" 1152 "$2" >/dev/null
      ui click "$1" 1
      for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" || break; sleep 0.2; done
    }
    rm -f VELTD_I.DLL OTHER.INI
    printf 'comment bus meters\r\nK74F110 0000\r\n' > data/BUS.MDF
    start
    open_dialog 1018 "$d" || exit 1
    ui deep-set "$d" 3301 2500
    ui click "$d" 1
    closed "$d"
    ui command MultMWCl 1022 >/dev/null
    file_dialog "Veltrano Save As" "$(win_path OTHER.INI)"
    # The settings are written key by key; wait for the last key.
    for _ in $(seq 1 50); do
      tr -d '\r' < OTHER.INI 2>/dev/null | grep -qi '^SELCOM_9=' && break
      sleep 0.2
    done
    [ -f OTHER.INI ] || fail "settings not saved into the chosen file"
    expect_eq "chosen file holds the count" \
      "$(tr -d '\r' < OTHER.INI | grep -i '^size=' | head -1 | cut -d= -f2-)" "2500"
    open_dialog 1018 "$d" || exit 1
    ui deep-set "$d" 3301 777
    ui click "$d" 1
    closed "$d"
    ui command MultMWCl 1504 >/dev/null
    file_dialog "Veltrano Open" "$(win_path OTHER.INI)"
    ui command MultMWCl 1001 >/dev/null
    file_dialog "Veltrano Open" "$(win_path data\\BUS.MDF)"
    expect_eq "family without a driver" "$(ui box Veltrano 5000)" \
      'The file belongs to the instrument family "Bus multimeters, scanner and calibrator", whose driver is not installed. The file cannot be opened.'
    expect_eq "no further message" "$(ui box Veltrano 1500)" ""
    expect_eq "no file open" "$(ui button-state MultMWCl 1004)" "grey"
    finish
    expect_eq "count loaded from the chosen file" "$(setting size)" "2500"
    ;;
  trigger)
    # The trigger and recording set-up (command 1536): a start 30 s ahead and
    # one 40 days ahead are refused, then a numbered series 004 to 007 in a
    # folder continues at 008.
    d="Veltrano Trigger"
    mkdir -p series
    for n in 004 005 006 007; do : > "series/RUN$n.MDF"; done
    folder="Z:${PWD//\//\\}\\series\\"
    start
    open_dialog 1536 "$d" || exit 1
    ui click "$d" 5321
    ui deep-set "$d" 5306 "$(date -d '+30 sec' +%d.%m.%Y)"
    ui deep-set "$d" 5307 "$(date -d '+30 sec' +%H:%M:%S)"
    ui click "$d" 1
    expect_eq "start 30 s ahead" "$(ui box Veltrano 5000)" \
      "The start lies less than a minute ahead. The start time was cleared."
    ui deep-set "$d" 5306 "$(date -d '+40 days' +%d.%m.%Y)"
    ui click "$d" 1
    expect_eq "start 40 days ahead" "$(ui box Veltrano 5000)" \
      "The start lies more than 31 days ahead. The start time was cleared."
    ui click "$d" 5320
    ui click "$d" 5308
    ui deep-set "$d" 5309 "$folder"
    ui deep-set "$d" 5310 RUN
    ui deep-set "$d" 5311 5
    ui click "$d" 1
    # Keep the series (No), then take the continuation (OK).
    for _ in $(seq 1 50); do ui dialogs any | grep -qx Veltrano && break; sleep 0.2; done
    ui click Veltrano 7 >/dev/null
    expect_eq "series continues" "$(ui answer Veltrano 1 5000)" \
      "The series continues with file 8; 5 files can still follow."
    closed "$d"
    finish
    expect_eq "folder stored" "$(setting autodir)" "$folder"
    expect_eq "base name stored" "$(setting autoname)" "RUN"
    [ -f series/RUN004.MDF ] || fail "the series was deleted"
    [ -f series/RUN008.MDF ] && fail "the test file was left behind"
    ;;
  channels)
    # The channel set-up (command 1019): defaults, one channel switched off,
    # a name typed and confirmed with OK, a name too long for its slot; the
    # interface test opens from it and hands back nothing on Cancel.
    d="Veltrano Channels and interface"
    long="A name that is far too long for a channel   "
    start
    open_dialog 1019 "$d" || exit 1
    ui click "$d" 5208
    ui click "$d" 3512
    ui deep-set "$d" 3520 "Boiler"
    ui deep-set "$d" 3521 "$long"
    ui click "$d" 3726
    t="Veltrano Interface test"
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$t" && break; sleep 0.2; done
    ui dialogs any | grep -qx "$t" || fail "the interface test did not open"
    ui box Veltrano 1500 >/dev/null  # a port that cannot be opened says so
    ui click "$t" 2
    closed "$t"
    ui click "$d" 1
    closed "$d"
    finish
    expect_eq "name stored" "$(setting chan1)" "Boiler"
    expect_eq "long name cut to 30" "$(setting chan2)" "${long:0:30}"
    expect_eq "channels 1, 2, 4, 5 and 6 on" "$(setting channels | cut -d' ' -f1)" "59"
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
[ $failures = 0 ] || exit 1
echo "all $check checks passed"
