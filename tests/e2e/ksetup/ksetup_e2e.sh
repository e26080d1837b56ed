#!/usr/bin/env bash
# End-to-end checks of the family K loggers' set-up in the real program under
# Wine, against two simulated loggers (addresses 5 and 7) on a pty.
# Usage: ksetup_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR
#   auto    the automatic mode on COM3: "/MA" switches logger 5's recording
#           on, "/MP" writes a parameter database of one set (which a
#           spreadsheet reads where one is installed), "/MM" against
#           a logger that never finishes clearing its memory ends "ERR"
#   dialog  instrument set-up on COM1: search, read in and send to both
#           loggers (17 and 16 parameter rows by program version) with the
#           transformer ratios edited, reset, clear, clock, a parameter set
#           file saved and loaded, a database saved, address 5 changed to 9
#           and the baud rate changed; screenshots of the dialogs
#   demo    instrument set-up in the demonstration: the dialog opens without
#           a port, finds the demonstration logger, whose time after the
#           read-in is the PC's, and its commands succeed
#           without a message
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
ptycom=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

if [ "${KSETUP_INNER:-}" = "" ] && [ "$check" != demo ]; then
  export VT_BUSK_CONFIG=$out/$check.json VT_BUSK_WRITES=$out/$check.writes VT_BUSK_LOG=$out/$check.frames
  python3 "$here/ksetup_check.py" config "$VT_BUSK_CONFIG" || exit 1
  com=COM1
  if [ "$check" = auto ]; then
    com=COM3
    export VT_BUSK_CLEAR_STUCK=1
  fi
  KSETUP_INNER=1 python3 "$ptycom/bus_k_devices.py" --com $com --device busk -- bash "$0" "$@"
  exit $?
fi

source "$here/../e2e_lib.sh"
e2e_begin "ksetup_e2e_$check" "$bin"
check_py() { python3 "$here/ksetup_check.py" "$@" || fail "ksetup_check $*"; }
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
# Runs the program in the automatic mode and waits for its end (at most 60 s).
auto_run() {
  wine veltrano.exe "$@" >/dev/null 2>&1 &
  local p=$!
  for _ in $(seq 1 300); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
  kill $p 2>/dev/null
}
result_file() { ls | grep -i "^$1\$" | head -1; }
# The register writes the loggers received since the last mark.
writes_since() { tail -n +"$(($1 + 1))" "$VT_BUSK_WRITES"; }
mark() { wc -l <"$VT_BUSK_WRITES"; }

if [ "$check" = auto ]; then
  auto_run /MA N 5 COM3
  f=$(result_file 'N.~F1')
  if [ -z "$f" ]; then fail "no result file of /MA"; else
    expect_eq "/MA status" "$(head -c 3 "$f")" "OK "
  fi
  grep -qx "5 516 1" "$VT_BUSK_WRITES" || fail "/MA did not write ACT = 1: $(cat "$VT_BUSK_WRITES")"
  rm -f "$f"
  auto_run /MP N 5 COM3
  f=$(result_file 'N.~F1')
  if [ -z "$f" ]; then fail "no result file of /MP"; else
    expect_eq "/MP status" "$(head -c 3 "$f")" "OK "
  fi
  d=$(result_file 'N.DBF')
  if [ -z "$d" ]; then fail "no parameter database of /MP"; else
    cp "$d" "$out/auto.dbf"
    check_py dbf "$d" 1
    check_py sheet "$d" 1 "$out/sheet"
  fi
  rm -f "$f"
  # Logger 5 never clears register 77: the stop waits 3 s, the handshake
  # gives up after its 10 s.
  before=$(mark)
  started=$SECONDS
  auto_run /MM N 5 COM3
  took=$((SECONDS - started))
  f=$(result_file 'N.~F1')
  if [ -z "$f" ]; then fail "no result file of /MM"; else
    cp "$f" "$out/auto_mm.txt"
    expect_eq "/MM status" "$(head -c 3 "$f")" "ERR"
    # The failure's message (text 7461 holds a line break) is one line of
    # the file, and every line ends in CR LF: no bare LF or CR.
    python3 - "$f" <<'PY' && echo "ok: /MM's result file holds CR LF lines only" || fail "/MM's result file: $(od -c "$f" | tail -6)"
import sys
data = open(sys.argv[1], "rb").read()
rest = data.replace(b"\r\n", b"")
sys.exit(0 if data.endswith(b"\r\n") and b"\n" not in rest and b"\r" not in rest else 1)
PY
    tr -d '\r' <"$f" | grep -Eq '^Reading the instrument memory failed: .*N\.DBF$' &&
      echo "ok: /MM's failure is one line" || fail "/MM's failure is not one line: $(tr -d '\r' <"$f" | tail -n +3)"
  fi
  [ $took -ge 13 ] || fail "/MM ended after $took s, before the stop and handshake waits"
  expect_eq "/MM writes" "$(writes_since "$before" | tr '\n' ' ')" "5 516 0 5 77 1 "
  verdict "all $check checks passed"
  exit 0
fi

# Instrument set-up of family K over COM1 with the address list 5, 7.
settings "progmode=10 0" "devadr0=5" "devadr1=7" "devbd=3 0 2 3"
if [ "$check" = demo ]; then start demo; else start; fi
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
expect_button "instrument set-up offered" 30 1502 enabled
if [ "$check" = demo ]; then
  # The demonstration has no instrument memory: reading it is not offered.
  expect_eq "read memory button grey in the demonstration" "$(ui button-state MultMWCl 1003)" "grey"
  for id in 1003 1061; do
    expect_eq "command $id not offered in the demonstration" "$(ui ask MultMWCl 1909 $id | cut -d' ' -f1)" "0"
  done
fi
ui command MultMWCl 1502
S="Data logger set-up"
opened() { for _ in $(seq 1 50); do ui dialogs any | grep -qxF "$1" && return 0; sleep 0.2; done; fail "no dialog $1"; return 1; }
closed() { for _ in $(seq 1 50); do ui dialogs any | grep -qxF "$1" || return 0; sleep 0.2; done; fail "dialog $1 stays"; }
opened "$S" || { finish; exit 1; }
# Waits until a busy command has ended: the close button is enabled again.
idle() { for _ in $(seq 1 150); do [ "$(ui deep-state "$S" 2)" = enabled ] && return 0; sleep 0.2; done; fail "dialog stays busy"; }
# Clicks a command button of the dialog and waits until its command has ended:
# the click is taken up before the dialog is looked at again (a posted click
# could still wait in the queue while the dialog looks idle).
press() { ui deep-press "$S" "$1" >/dev/null || fail "click on $1 not taken up"; idle; }
# A file of this folder as the program names it (Wine's drive Z: is /).
windows_path() { echo "Z:$PWD/$1" | tr '/' '\\'; }
# A file dialog: the file's full path in this folder. Returns once the command
# that showed it has read or written the file: the set-up dialog answers a
# message sent to it only after that command, which takes no messages while
# it reads or writes, is done.
file_dialog() {  # caption name
  opened "$1" || return 1
  ui deep-set "$1" 1148 "$(windows_path "$2")" >/dev/null || ui deep-set "$1" 1152 "$(windows_path "$2")" >/dev/null
  ui click "$1" 1
  closed "$1"
  ui deep-text "$S" 2 >/dev/null
}
sub_dialog() {  # control caption
  ui deep-click "$S" "$1"
  opened "$2"
}
expect_eq "send needs parameters" "$(ui deep-state "$S" 1155)" "grey"
if [ "$check" = demo ]; then
  # Every command of the demonstration ends without a message.
  no_box() { ! ui box "$1" 1500 >/dev/null || fail "message after $2"; }
  expect_eq "port choice in the demonstration" "$(ui deep-state "$S" 1002)" "enabled"
  press 1163
  no_box "Search" "the search"
  [ -n "$(ui deep-combo-items "$S" 1001 | head -1)" ] || fail "no demonstration logger found"
  press 1154
  no_box "Read in" "the read-in"
  expect_eq "send after read-in" "$(ui deep-state "$S" 1155)" "enabled"
  # The demonstration logger's clock runs with the PC's: the logger time
  # shows the PC's date (the date before or after the look, for a look at
  # midnight).
  before=$(date +%-m/%-d/%Y)
  logger=$(ui deep-text "$S" 1012)
  after=$(date +%-m/%-d/%Y)
  case ${logger%% *} in
    "$before" | "$after") echo "ok: the logger time shows the PC's date ($logger)" ;;
    *) fail "the logger time shows '$logger', not the PC's date $after" ;;
  esac
  sub_dialog 1155 "Data logger"
  ui deep-click "Data logger" 1
  idle
  no_box "Data logger" "sending"
  for control in 1170 1166 1159; do
    ui deep-click "$S" $control
    ui answer "Data logger" 6 5000 >/dev/null || fail "no question for $control"
    idle
    no_box "Data logger" "command $control"
  done
  press 1164
  ui deep-click "$S" 2
  closed "$S"
  finish
  verdict "all $check checks passed"
  exit 0
fi
press 1163
expect_eq "loggers found" "$(ui deep-combo-items "$S" 1001 | head -2 | tr '\n' ' ')" "5 7 "
press 1154
expect_eq "send after read-in" "$(ui deep-state "$S" 1155)" "enabled"
expect_eq "serial number" "$(ui deep-text "$S" 1014)" "5"
expect_eq "program version" "$(ui deep-text "$S" 1019)" "165"
ui shot-dialog "$S" 1154 "$out/tessetup.bmp"

# Transformer ratios: 20 kV / 100 V makes UR 200.00 and UN 20000 V.
sub_dialog 1152 "Parameters"
ui deep-click "Parameters" 1151
opened "Transformer ratios"
ui deep-set "Transformer ratios" 1011 20000
ui deep-set "Transformer ratios" 1012 100
ui deep-click "Transformer ratios" 1
closed "Transformer ratios"
expect_eq "UR shown" "$(ui deep-text "Parameters" 1011)" "200.00"
ui deep-click "Parameters" 2
closed "Parameters"
# The relay: off, held for good (the pulse length is sent as 65535).
sub_dialog 1172 "Relay"
ui deep-combo-pick "Relay" 1001 0
ui deep-combo-pick "Relay" 1003 2
expect_eq "pulse length greyed" "$(ui deep-state "Relay" 1011)" "grey"
ui deep-click "Relay" 2
closed "Relay"
# The interval list: WP, a point of two registers, in the first phase
# after U1N's two slots.
sub_dialog 1174 "Interval list"
index=$(ui list-items "Interval list" 1211 | grep -n "^\*\?WP	" | head -1 | cut -d: -f1)
if [ -z "$index" ]; then fail "WP not offered: $(ui list-items "Interval list" 1211 | head -30)"; else
  # The list takes several selections: only WP's line is marked.
  ui list-items "Interval list" 1211 | grep -n "^\*" | cut -d: -f1 | while read -r n; do
    ui list-mark "Interval list" 1211 $((n - 1)) 0
  done
  ui list-mark "Interval list" 1211 $((index - 1)) 1
  ui deep-click "Interval list" 1151
  expect_soon "slots left" 10 36 ui deep-text "Interval list" 1011
fi
ui deep-click "Interval list" 2
closed "Interval list"
# The memory definition, seen but not changed.
sub_dialog 1162 "Memory definition"
ui shot-dialog "Memory definition" 1002 "$out/memorydef.bmp"
ui deep-click "Memory definition" 2
closed "Memory definition"

send_to() {  # address, edits for the check
  local before
  before=$(mark)
  sub_dialog 1155 "Data logger"
  expect_eq "address of the download" "$(ui deep-text "Data logger" 1011)" "$1"
  ui deep-click "Data logger" 1
  idle
  writes_since "$before" >"$out/send_$1.writes"
  check_py send "$out/send_$1.writes" "$@"
}
send_to 5 42=20000 43=0 45=20000 526=28 527=29 608=0 610=65535

# Logger 7 (program version 164): read in, kept in a parameter set file and
# a database, sent back unchanged.
ui deep-combo-pick "$S" 1001 1
press 1154
expect_eq "program version of 7" "$(ui deep-text "$S" 1019)" "164"
ui deep-click "$S" 1157
file_dialog "Parameter set file" K7.TSL
t=$(ls | grep -i '^k7\.tsl$' | head -1)
if [ -z "$t" ]; then fail "no parameter set file"; else
  cp "$t" "$out/logger7.tsl"
  check_py tsl "$t" "$here/golden_logger7.tsl"
fi
sub_dialog 1161 "Save to database"
ui deep-click "Save to database" 1151
file_dialog "Save parameter database" PKSET.DBF
expect_eq "database path shown" "$(ui deep-text "Save to database" 1132)" "$(windows_path PKSET.DBF)"
ui deep-click "Save to database" 1152
ui answer "Save to database" 1 10000 >/dev/null || fail "no message after saving the database"
closed "Save to database"
d=$(ls | grep -i '^pkset\.dbf$' | head -1)
if [ -z "$d" ]; then fail "no parameter database"; else cp "$d" "$out/dialog.dbf"; check_py dbf "$d" 1; fi
send_to 7

# New parameters, then the set file laid over them: OUT10 0.0, then 11.0.
ui deep-click "$S" 1173
sub_dialog 1152 "Parameters"
expect_eq "OUT10 of the defaults" "$(ui deep-text "Parameters" 1030)" "0.0"
ui deep-click "Parameters" 2
closed "Parameters"
ui deep-click "$S" 1156
file_dialog "Parameter set file" K7.TSL
sub_dialog 1152 "Parameters"
expect_eq "OUT10 of the set file" "$(ui deep-text "Parameters" 1030)" "11.0"
ui deep-click "Parameters" 2
closed "Parameters"
expect_eq "no daily values from a set file" "$(ui deep-state "$S" 1151)" "grey"

# The set back from the database: daily values and statistics are offered.
ui deep-click "$S" 1160
file_dialog "Load parameter database" PKSET.DBF
opened "Load from database"
expect_eq "sets listed" "$(ui list-items "Load from database" 1211 | wc -l)" "1"
ui deep-click "Load from database" 1
closed "Load from database"
expect_eq "daily values from the database" "$(ui deep-state "$S" 1151)" "enabled"

# Counters, memory and clock, each after its question.
ui deep-combo-pick "$S" 1001 1
question() {  # control, title of the question
  ui deep-click "$S" "$1"
  ui answer "$2" 6 5000 >/dev/null || fail "no question for $1"
  idle
}
before=$(mark)
question 1170 "Data logger"
expect_eq "counter reset of 7" "$(writes_since "$before" | tr '\n' ' ')" "7 65 0 7 65 1 7 65 0 "
before=$(mark)
question 1166 "Data logger"
expect_eq "memory clear of 7" "$(writes_since "$before" | tr '\n' ' ')" "7 516 0 7 77 1 "
day=$(python3 -c 'import datetime; print(726848 + (datetime.date.today() - datetime.date(1990, 1, 1)).days)')
before=$(mark)
question 1158 "Set clocks"
writes_since "$before" >"$out/clock.writes"
for a in 5 7; do
  grep -qx "$a 54 $((day >> 16))" "$out/clock.writes" && grep -qx "$a 55 $((day & 65535))" "$out/clock.writes" ||
    fail "clock of $a: $(cat "$out/clock.writes")"
done

# Address 5 becomes 9: the settings' address list follows.
ui deep-combo-pick "$S" 1001 0
sub_dialog 1168 "Bus address"
ui deep-set "Bus address" 1011 9
ui deep-click "Bus address" 1
loggers() { ui deep-combo-items "$S" 1001 | head -2 | tr '\n' ' '; }
expect_soon "loggers after the address change" 15 "9 7 " loggers
idle

# The baud rate: every logger is told the new speed code (index 2: code 1).
before=$(mark)
sub_dialog 1167 "Baud rate"
ui deep-combo-pick "Baud rate" 1001 2
ui deep-click "Baud rate" 2
ui answer "Baud rate" 6 5000 >/dev/null || fail "no question before the baud change"
speed_codes() { writes_since "$before" | grep ' 127 ' | sort | tr '\n' ' '; }
expect_soon "speed codes" 15 "7 127 1 9 127 1 " speed_codes
idle

ui deep-click "$S" 2
closed "$S"
finish
grep -q "devadr0=9" <(tr -d '\r' <VELTRANO.INI) || fail "address list: $(grep devadr VELTRANO.INI)"
for shot in tessetup memorydef; do
  if [ -s "$out/$shot.bmp" ]; then convert "$out/$shot.bmp" "$out/$shot.png" && rm -f "$out/$shot.bmp"; fi
  [ -s "$out/$shot.png" ] || fail "no screenshot $shot"
done
verdict "all $check checks passed"
