#!/usr/bin/env bash
# The family R set-up dialog (command 1413) in the real program, against three
# simulated meters (models 1, 3 and 11 at bus addresses 2, 5 and 11) on COM21
# to COM23: search, read the model-11 meter, change rate, mode, range, the
# trigger hysteresis by its spin and the mains limits; send to the meter and
# to every meter of its model; save a set-up file; write a personal text; the
# model-3 meter's switch stands wrong and Cancel stops the send; the saved
# file loads without a meter. Pictures of the dialog and of MAINS_DLG.
# Usage: family_r_setup_e2e.sh BIN_DIR OUTPUT_DIR SOURCE_DIR
set -u
# SETUP_TRACE=1 traces every step with its second.
[ -z "${SETUP_TRACE:-}" ] || { PS4='+${SECONDS}s '; set -x; }
bin=$1
out=$2
src=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"

# The meters answer while this script runs again inside the pty tool.
if [ "${SETUP_INNER:-}" = "" ]; then
  # In the check's work folder, which the runner removes also when the
  # check passes its limit before the rm below.
  setup=$(check_temp family_r_setup_XXXX.json)
  log=$(check_temp family_r_commands_XXXX.log)
  python3 "$here/meters_setup.py" "$setup" "$log" || exit 1
  SETUP_INNER=1 SETUP_LOG=$log python3 "$src/tools/ptycom/vxl_ptycom.py" --setup "$setup" -- bash "$0" "$@"
  code=$?
  cp "$log" "$out/commands.log" 2>/dev/null
  rm -f "$setup" "$log"
  exit $code
fi

e2e_begin family_r_setup_e2e "$bin"
log=$SETUP_LOG
check() { python3 "$here/log_check.py" "$@"; }
D="Meter set-up"

settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
wait_dialog() {  # caption
  for _ in $(seq 1 100); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.1; done
  return 1
}
wait_gone() {  # caption
  for _ in $(seq 1 100); do ui dialogs any | grep -qx "$1" || return 0; sleep 0.1; done
  return 1
}
# One look at several controls of a dialog: "id|state|text" lines in $dump.
look() { dump=$(ui dlg-dump "$@"); }
text_of() { printf '%s\n' "$dump" | awk -F'|' -v id="$1" '$1 == id { sub(/^[^|]*\|[^|]*\|/, ""); print; exit }'; }
state_of() { printf '%s\n' "$dump" | awk -F'|' -v id="$1" '$1 == id { print $2; exit }'; }
# Looks until the control shows the text (bounded), then keeps that look.
look_until() {  # seconds caption id text ids...
  local end=$((SECONDS + $1)) caption=$2 id=$3 want=$4
  shift 4
  while :; do
    look "$caption" "$id" "$@"
    [ "$(text_of "$id")" = "$want" ] && return 0
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}
expect_text() { expect_eq "$1" "$(text_of "$2")" "$3"; }
expect_state() { expect_eq "$1" "$(state_of "$2")" "$3"; }
# Waits until the meter at the address got the line.
wait_line() {  # address line [seconds]
  local end=$((SECONDS + ${3:-30}))
  while [ $SECONDS -le $end ]; do
    check has "$log" "$1" "$2" && return 0
    sleep 0.3
  done
  return 1
}
# The file dialog's choice: the name typed into the dialog's name field.
file_dialog() {  # caption name
  wait_dialog "$1" || { fail "no dialog '$1'"; return 1; }
  ui deep-set "$1" 1148 "$2" >/dev/null || ui deep-set "$1" 1152 "$2" >/dev/null
  ui click "$1" 1
  wait_gone "$1"
}
png() { convert "$1" "$2" 2>/dev/null && rm -f "$1"; }

settings "progmode=17 0" "channels=3 2 0 0 2 0 0 0" "SELCOM_ON=1" "SELCOM_0=21" "SELCOM_1=22" "SELCOM_2=23" \
  "rate=1.00e+00" "view=1 0 0"
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }

# --- 1413 opens the dialog; search lists the three meters.
ui command MultMWCl 1413
# Shown first: its texts are set before it shows, and a control of a dialog
# not yet shown reads as hidden.
wait_dialog "$D" || wait_dialog "$D"
look_until 20 "$D" 1079 "- - - -" 1152 1162 || { fail "the set-up dialog did not open"; exit 1; }
expect_state "read before a search" 1152 grey
expect_state "load without a meter" 1162 enabled
ui click "$D" 1151
look_until 30 "$D" 1078 3 1079 1155
expect_text "meters found" 1078 3
expect_text "the first meter is chosen" 1079 "VXL 1"
expect_state "send before reading" 1155 grey
expect_eq "bus addresses" "$(ui deep-combo-items "$D" 1015 | tr '\n' ' ')" "2 5 11 "

# --- Read the model-11 meter and edit rate, mode and range.
ui deep-combo-pick "$D" 1015 2 >/dev/null
look_until 10 "$D" 1079 "VXL 11"
ui click "$D" 1152
look_until 20 "$D" 1007 "1 s" 1009 1010 1182 1030 1021 1029
expect_text "rate read" 1007 "1 s"
expect_text "mode read" 1009 "V AC"
expect_text "range read" 1010 "6 V"
expect_state "mains button for model 11" 1182 enabled
expect_text "cable capacitance" 1030 61
expect_text "dB reference" 1021 1.001
expect_text "beeper limit at its minimum" 1029 Off
ui deep-combo-pick "$D" 1007 13 >/dev/null
ui deep-combo-pick "$D" 1009 1 >/dev/null
# The range list follows the mode once the dialog took the choice.
look_until 10 "$D" 1010 "Auto"
ui deep-combo-pick "$D" 1010 3 >/dev/null
look_until 10 "$D" 1010 "60 V" 1007 1009
expect_text "rate chosen" 1007 "10 s"
expect_text "mode chosen" 1009 "V DC"
expect_text "range chosen" 1010 "60 V"

# --- The hysteresis spin, its arrow held: 1 to 10 in ones, then tens, one
# step in 500 ms; a new press starts with one again.
ui click "$D" 1184
if wait_dialog "Trigger"; then
  held=$(ui dlg-hold "Trigger" 1111 1021 0 12)
  expect_eq "hysteresis climbs" "${held% gap*}" "1 2 3 4 5 6 7 8 9 10 20 30"
  gap=${held##* gap }
  [ "${gap:-0}" -ge 450 ] || fail "spin steps $gap ms apart"
  expect_eq "a new press steps by one" "$(ui dlg-hold "Trigger" 1111 1021 1 1)" "29 gap 0"
  expect_eq "hysteresis typed" "$(ui dlg-enter "Trigger" 1021 20)" "20"
  ui click "Trigger" 2
  wait_gone "Trigger"
else
  fail "TRIG_DLG did not open"
fi

# --- Mains limits; entries that are no number leave the value as it was.
ui click "$D" 1182
if wait_dialog "Mains"; then
  n=0
  shown=""
  for value in 207 253 195 265 400 257; do
    shown="$shown $(ui dlg-enter "Mains" $((1021 + n)) "$value")"
    n=$((n + 1))
  done
  expect_eq "mains limits (the transient limit stepped)" "$shown" " 207 253 195 265 400 250"
  for bad in abc 1e999 "" "99:99"; do
    expect_eq "entry '$bad' keeps the limit" "$(ui dlg-enter "Mains" 1021 "$bad")" "207"
  done
  expect_eq "swell limit clamped" "$(ui dlg-enter "Mains" 1024 99999)" "60000"
  expect_eq "swell limit again" "$(ui dlg-enter "Mains" 1024 265)" "265"
  ui shot-dialog "Mains" 1021 "$out/mains_dlg.bmp" && png "$out/mains_dlg.bmp" "$out/mains_dlg.png"
  ui click "Mains" 2
  wait_gone "Mains"
else
  fail "MAINS_DLG did not open"
fi

ui deep-set "$D" 1026 $'Hall 3, feeder A\r\n\r\nchecked' >/dev/null
ui shot-dialog "$D" 1151 "$out/setup_dialog.bmp" && png "$out/setup_dialog.bmp" "$out/setup_dialog.png"

# --- Send to the meter, then to every meter of its model.
: >"$log"
ui click "$D" 1155
if wait_dialog "Send settings"; then
  expect_eq "bus address offered" "$(ui dialog-text "Send settings" 1011)" "11"
  ui click "Send settings" 1
  wait_line 11 "SET:EVENTS:TRIG:HI 50" || fail "the send did not end"
  check send "$log" 11 "$here/expected_send.txt" || fail "the send to the meter"
else
  fail "SENDNUM_DLG did not open"
fi
: >"$log"
ui click "$D" 1155
if wait_dialog "Send settings"; then
  ui click "Send settings" 1151
  wait_line 11 "SET:EVENTS:TRIG:HI 50" || fail "the send to the model did not end"
  check send "$log" 11 "$here/expected_send.txt" || fail "the send to all meters of model 11"
  for other in 2 5; do
    [ -z "$(check settings "$log" $other)" ] || fail "meter $other of another model got settings"
  done
else
  fail "SENDNUM_DLG did not open the second time"
fi

# --- Save the set-up file.
ui click "$D" 1163
file_dialog "Veltrano Save As" SETUP11.vmv
# The program's file dialog writes the extension as the filter names it;
# Windows does not tell the cases apart.
saved=$(find data . -maxdepth 1 -iname SETUP11.vmv 2>/dev/null | head -1)
if [ -n "$saved" ]; then
  cp "$saved" "$out/SETUP11.vmv"
  check ini "$saved" "$here/golden_model11.vmv" || fail "the saved set-up file"
else
  fail "no saved set-up file"
fi

# --- The personal text as the display shows it; the meter switches off.
: >"$log"
ui click "$D" 1185
if wait_dialog "Personal text"; then
  ui deep-set "Personal text" 1021 abc1 >/dev/null
  expect_eq "personal text filtered" "$(ui dialog-text "Personal text" 1021)" AbC1
  ui click "Personal text" 1
  wait_line 11 "OFF" || fail "the personal text was not written"
  check has "$log" 11 "SET:TOFF AbC1  " || fail "SET:TOFF with the padded text"
  check has "$log" 11 "IR:ON" || fail "IR:ON after the text"
  wait_gone "Personal text"
  look "$D" 1155
  expect_state "settings to be read again" 1155 grey
else
  fail "PERSONALIZE_DLG did not open"
fi

# --- The model-3 meter's switch is at the wrong position: Cancel stops.
ui deep-combo-pick "$D" 1015 1 >/dev/null
look_until 10 "$D" 1079 "VXL 3"
ui click "$D" 1152
look_until 20 "$D" 1009 "V DC"
expect_text "model-3 mode read" 1009 "V DC"
: >"$log"
ui click "$D" 1155
if wait_dialog "Send settings"; then
  ui click "Send settings" 1
  question=$(ui answer Meter 2 20000)
  expect_eq "switch question" "$question" "Turn the rotary switch of the meter to V=, then press OK."
  warning=$(ui box Meter 10000)
  expect_eq "send failed" "$warning" "The settings could not be sent to the meter."
  check has "$log" 5 "POS?" || fail "the switch was not asked"
  [ -z "$(check settings "$log" 5)" ] || fail "settings went to the model-3 meter: $(check settings "$log" 5 | tr '\n' '|')"
else
  fail "SENDNUM_DLG did not open for the model-3 meter"
fi

# --- The saved file loads without a meter.
ui click "$D" 2
wait_gone "$D"
ui command MultMWCl 1413
if [ -n "${saved:-}" ] && look_until 20 "$D" 1079 "- - - -"; then
  ui click "$D" 1162
  file_dialog "Veltrano Open" "SETUP11.vmv"
  look_until 10 "$D" 1079 "Energy logger RV610" 1007 1010 1026 1182 1155
  expect_text "model named" 1079 "Energy logger RV610"
  expect_text "rate loaded" 1007 "10 s"
  expect_text "range loaded" 1010 "60 V"
  expect_text "comment loaded" 1026 "Hall 3, feeder A////checked"
  expect_state "mains without a meter" 1182 enabled
  expect_state "no send without a meter" 1155 grey
fi
ui click "$D" 2
wait_gone "$D"

boxes=$(ui dialogs any)
[ -z "$boxes" ] || fail "dialogs left open: $boxes"
verdict "all family R set-up checks passed"
