#!/usr/bin/env bash
# The memory read-out of adapter units (family A) in the real program under
# Wine: two simulated units on COM1 hold recordings that the stream encoder
# wrote (adapter_readout_fixture). Read memory lists both units with their
# byte counts; reading them writes an ".MDA" equal to the one built from the
# encoder's memories (the units' records masked); the rows then list the
# recordings, and the converted data file holds the encoder's readings at
# their grid times (conversion_check.py); its Y-t recorder, shown after the
# view the conversion chose, shows them whole (1207 pressed), as it shows
# the file once saved and opened again. Pictures of the dialog listing the
# recordings and of the converted file in the main window. The program's
# temporary folder is one of the check's own: once the converted data are
# saved, and once they are closed (the question whether to save them
# answered No), it holds no file; so too after the memory file is read
# again (1061), converted and closed without saving.
# CHECK "setup": the second read-memory item (1061) asks for a memory file
# at once and, cancelled, closes the dialog; then the adapter set-up (1020)
# with units that log what they receive (akku_setup_devices.py): see
# setup_dialog below and setup_check.py.
# CHECK "family_i": two family I bus meters (addresses 1 and 2) with their
# memory units and the two adapter units (2 and 4) on COM1
# (bus_units_devices.py): the read-out dialog (6113) lists the meters, then
# the units, and reads all four into one ".MDM" that holds exactly their
# entries, the units' images first (memory_check.py). Meter 1's memory holds
# the fixture's volts recording, meter 2's a test pattern that lists no
# recording; converting meter 1's recording with the units' first ones
# gives one file whose channel names and values are those worked out from
# the fixture's readings (family_i_check.py); saved and closed, it leaves no
# file in the program's temporary folder.
# CHECK "family_r": a family R logger (model 11, found by the driver on
# COM24) holds a recording of 16 harmonic pairs (the fixture's logger.mem):
# the dialog lists it as "QX:1", reads it into an ".MDM" and lists its
# recording; converting opens the channel choice (6071), which offers the 32
# harmonic values, keeps at most ten selected (an eleventh is refused) and in
# the 16-value mode offers one line; that choice gives a file of type 40
# ("VXLF210") with two channels that hold the 16 values of each spectrum,
# at the logger's interval of 1 s;
# saved and closed, it leaves no file in the program's temporary folder.
# A picture of dialog 6071.
# CHECK "stall": unit 4 falls silent in its first block: the read ends with
# message 7408 within a bounded time, the half-written file is deleted and
# the dialog answers.
# Usage: adapter_readout_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR
set -u
check=$1
bin=$2
out=$3
ptycom=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"

# The units answer while this script runs again inside the pty tool.
if [ "${AREAD_INNER:-}" = "" ]; then
  mem=$(check_temp -d adapter_readout_mem_XXXX)
  (cd "$mem" && WINEDEBUG=-all wine "$bin/adapter_readout_fixture.exe" . >/dev/null 2>&1) || {
    echo "FAIL: the fixture made no memories"
    rm -rf "$mem"
    exit 1
  }
  rm -f "$out/$check.state"
  if [ "$check" = family_r ]; then
    setup="$mem/vxl.json"
    printf '{"COM24": {"kind": "vxl", "address": 1, "model": 11, "memory_file": "%s", "answers": {"SET?": "VDC,0.6000E1", "VAL?": "0.1234E+01"}}}' "$mem/logger.mem" >"$setup"
    AREAD_INNER=1 AREAD_MEM=$mem python3 "$ptycom/vxl_ptycom.py" --setup "$setup" --log "$out/$check.log" -- \
      bash "$0" "$@"
    code=$?
    rm -rf "$mem"
    exit $code
  fi
  device=akku
  sim=$ptycom/akku_setup_devices.py
  # Family I: the bus meters and the units on one line; meter 1's memory
  # ring holds the fixture's recording.
  if [ "$check" = family_i ]; then
    device=busakku-units
    sim=$here/bus_units_devices.py
    export VT_BUS_METER_MEMORY="1:$mem/bus1.mem:$(cat "$mem/bus1.codes")"
  fi
  [ "$check" = setup ] && device=akku-setup
  # Unit 4 falls silent in the middle of its first block (unit 2 sends five).
  [ "$check" = stall ] && export VT_AKKU_FAULT=stall VT_AKKU_STALL_ADDRESS=4 VT_AKKU_STALL_PAGE=6
  AREAD_INNER=1 AREAD_MEM=$mem VT_AKKU_STATE=$out/$check.state VT_AKKU_UNITS=2,4 VT_BUS_METERS=1,2 \
    VT_AKKU_MEMORY="2:$mem/unit2.mem,4:$mem/unit4.mem" \
    python3 "$sim" --com COM1 --device $device --log "$out/$check.log" -- bash "$0" "$@"
  code=$?
  rm -rf "$mem"
  if [ "$check" = family_i ] && [ -f "$out/family_i.MDM" ]; then
    python3 "$here/../bus/memory_check.py" dump "$out/$check.state" "$out/family_i.MDM" u2 u4 1 2 || code=1
  fi
  if [ "$check" = setup ]; then
    python3 "$here/setup_check.py" "$out/$check.state" || code=1
  fi
  exit $code
fi

e2e_begin "adapter_readout_$check" "$bin" live_mdfdump.exe
source "$here/../program_lib.sh"
trap 'temp_back; cleanup' EXIT
D="Veltrano Read memory adapter"

settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
size_of() { stat -c %s "$1"; }

# A message box of the program: its text, answered with the button (1 OK, 6
# Yes); waits up to 30 s.
box_answer() {  # button
  ui answer Veltrano "$1" 30000
}
# Waits until only one dialog of the caption $D is shown (a child dialog of
# the same caption has closed); bounded.
wait_single() {
  for _ in $(seq 1 100); do [ "$(ui dialogs any | grep -cx "$D")" = 1 ] && return 0; sleep 0.1; done
  fail "a second '$D' dialog stayed open"
}
# Clicks a check box of dialog $D and waits until it shows checked.
tick() {  # id
  ui deep-click "$D" "$1" >/dev/null
  for _ in $(seq 1 50); do case $(ui deep-state "$D" "$1") in *checked) sleep 0.2; return 0 ;; esac; sleep 0.1; done
  fail "check box $1 did not become checked"
}
# The fields of the current unit in dialog $D, one "id=text" a line.
unit_fields() {
  local id
  for id in 4204 4209 4211 4216 4220 4229 4282 4283 4278 4279; do echo "$id=$(ui deep-texts "$D" $id)"; done
  for id in 4280 4213 4281 4277; do echo "$id=$(ui deep-state "$D" $id)"; done
}

# The adapter set-up (1020) on units 2 and 4 (both of the old kind): values
# typed into unit 2's fields follow the field rules; the set-up saved as
# ".MDK" equals the file worked out by hand (unit2_setup.MDK); sent to unit
# 2, read back from it, it shows the same; a file without the set-up's first
# line is refused with 6006; the saved file loads into unit 4, which is sent
# when question 6094 is answered Yes before the clocks of both units are set
# (7405); the line speed is set for both (7420), both memories are cleared
# through the send dialog; a value typed into a field not yet left is
# offered on close (6094); the start command goes to every unit (7419).
# What the units received is checked by setup_check.py.
setup_dialog() {
  D="Veltrano Memory adapter set-up"
  ui command MultMWCl 1020
  wait_dialog "$D" || { fail "no set-up dialog"; return 1; }
  wait_text 30 4222 "2,4"
  expect_eq "unit 2 is the current unit" "$(ui deep-texts "$D" 4204)" "2."
  ui deep-combo-pick "$D" 4209 6 >/dev/null
  expect_eq "the rate shown" "$(ui deep-texts "$D" 4209)" "5"
  ui deep-combo-pick "$D" 4211 3 >/dev/null
  expect_eq "the change class shown" "$(ui deep-texts "$D" 4211)" "5"
  tick 4280
  expect_eq "the trigger values wait for the trigger" "$(ui deep-state "$D" 4220)" grey
  tick 4213
  expect_eq "the trigger values are enabled" "$(ui deep-state "$D" 4220)" enabled
  ui deep-combo-pick "$D" 4216 4 >/dev/null
  expect_eq "the trigger level shown" "$(ui deep-texts "$D" 4216)" "40"
  expect_eq "a minus sign and 1 and 2" "$(ui dlg-enter "$D" 4220 "-12")" "-00012"
  expect_eq "1, a minus sign and 2 stop at the sign" "$(ui dlg-enter "$D" 4229 "1-2")" " 00001"
  tick 4281
  expect_eq "the start time is enabled" "$(ui deep-state "$D" 4282)" enabled
  expect_eq "a start time" "$(ui dlg-enter "$D" 4282 "7:45")" "07:45"
  ui deep-combo-pick "$D" 4283 2 >/dev/null
  tick 4277
  expect_eq "25 hours and 70 minutes" "$(ui dlg-enter "$D" 4278 "25:70")" "00:00"
  ui deep-combo-pick "$D" 4279 3 >/dev/null
  unit_fields >"$out/setup.unit2.txt"
  ui shot-dialog "$D" 4224 "$out/dialog_4201.bmp"

  ui click "$D" 4008
  file_dialog "Veltrano Save As" "$(win_path "$PWD/UNIT2.MDK")"
  local mdk
  mdk=$(find . -iname UNIT2.MDK | head -1)
  if [ -n "$mdk" ] && cmp "$mdk" "$here/unit2_setup.MDK"; then
    echo "ok: the set-up file equals unit2_setup.MDK"
  else
    fail "the set-up file differs from unit2_setup.MDK"
    [ -n "$mdk" ] && cp "$mdk" "$out/setup.UNIT2.MDK"
  fi

  # Two units: the send button opens the send dialog; its first button
  # writes the current unit only. The unit is read again afterwards.
  ui click "$D" 4224
  ui click "$D" 4239
  wait_single
  unit_fields >"$out/setup.unit2.sent.txt"
  if cmp -s "$out/setup.unit2.txt" "$out/setup.unit2.sent.txt"; then
    echo "ok: unit 2 read back shows what was sent"
  else
    fail "unit 2 read back differs"; diff "$out/setup.unit2.txt" "$out/setup.unit2.sent.txt"
  fi

  ui deep-combo-pick "$D" 4204 1 >/dev/null
  sleep 0.3
  expect_eq "unit 4 is the current unit" "$(ui deep-texts "$D" 4204 4209)" "$(printf '4.\n2')"
  printf 'AKKU setup 3.0\r\nrate 1\r\n' >BAD.MDK
  ui click "$D" 4007
  file_dialog "Veltrano Open" "$(win_path "$PWD/BAD.MDK")"
  case $(box_answer 1) in
    *"BAD.MDK is not a valid .MDK file.") echo "ok: a file without the set-up line is refused (6006)" ;;
    *) fail "no message 6006 for BAD.MDK" ;;
  esac
  program_caught_up
  expect_eq "unit 4 kept its rate" "$(ui deep-texts "$D" 4209)" "2"
  ui click "$D" 4007
  file_dialog "Veltrano Open" "$(win_path "$(cd "$(dirname "$mdk")" && pwd)/$(basename "$mdk")")"
  loaded_as_unit2() {
    unit_fields | sed 's/^4204=4\./4204=2./' >"$out/setup.unit4.loaded.txt"
    cmp -s "$out/setup.unit2.txt" "$out/setup.unit4.loaded.txt"
  }
  if wait_until 10 loaded_as_unit2; then
    echo "ok: the set-up file loaded into unit 4"
  else
    fail "unit 4 shows another set-up after loading"; diff "$out/setup.unit2.txt" "$out/setup.unit4.loaded.txt"
  fi

  # The clocks: the loaded, unsent set-up of unit 4 is offered first (6094).
  ui click "$D" 4207
  case $(box_answer 6) in *"not sent"*) echo "ok: unsent set-ups are offered (6094)" ;; *) fail "no question 6094" ;; esac
  expect_eq "the clocks message" "$(box_answer 1)" "The clocks of units 2,4 were set."
  ui click "$D" 3730
  ui click "$D" 3728
  expect_eq "the line speed message" "$(box_answer 1)" "The line speed of units 2,4 was set."
  wait_single
  ui click "$D" 4225
  ui click "$D" 4230
  wait_single
  # A value typed into a field that was not left yet counts as an edit:
  # closing offers it (6094; Cancel keeps the dialog open), and the start
  # asks again (No: nothing more is written).
  ui deep-set "$D" 4220 "-345" >/dev/null
  ui click "$D" 2
  case $(box_answer 2) in
    *"not sent"*) echo "ok: a typed value is offered on close (6094)" ;;
    *) fail "closing did not offer the typed value"; return 1 ;;
  esac
  sleep 0.3
  expect_eq "the typed value is taken" "$(ui deep-texts "$D" 4220)" "-00345"
  ui click "$D" 4286
  case $(box_answer 6) in *"Start every unit"*) echo "ok: the start is asked (7419)" ;; *) fail "no question 7419" ;; esac
  case $(box_answer 7) in *"not sent"*) echo "ok: the start offers the typed value first (6094)" ;; *) fail "no question 6094 before the start" ;; esac
  wait_gone "$D" || fail "the set-up dialog stayed open after the start"
}

if [ "$check" = family_r ]; then
  settings "progmode=17 0" "channels=1 2 0 0 2 0 0 0" "SELCOM_ON=1" "SELCOM_0=24" "rate=1.00e+00" "view=1 0 0"
elif [ "$check" = family_i ]; then
  settings "progmode=8 0" "channels=1 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" "view=1 0 0"
else
  settings "progmode=0 0" "channels=1 2 0 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0"
fi
own_temp_set
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
temp_back
program_ready || { fail "the program does not answer"; exit 1; }
ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
if [ "$check" = setup ]; then
  # The second read-memory item asks for a memory file at once; cancelling
  # the choice closes the read-out dialog.
  ui command MultMWCl 1061
  if wait_dialog "Veltrano Open"; then
    echo "ok: 1061 asks for a memory file at once"
    ui click "Veltrano Open" 2
    wait_gone "Veltrano Open"
    wait_gone "$D" || fail "the read-out dialog stayed open after the cancelled choice"
    ui dialogs any | grep -q . && ui dialogs any
  else
    fail "1061 asked for no file"
  fi
  setup_dialog
  finish
  exit $((failures > 0))
fi

if [ "$check" = family_r ]; then
  D="Veltrano Read instrument memory"
  # The program may still be talking to the meter it found at start: the
  # command is given again while no dialog came.
  for _ in 1 2 3; do
    ui command MultMWCl 1003
    wait_dialog "$D" && break
  done
  wait_dialog "$D" || { ui dialogs any; fail "no read-out dialog"; exit 1; }
  case $(ui dlg-dump "$D" 4289 | cut -d'|' -f2) in
    *hidden*) echo "ok: no clock correction for family R" ;;
    *) fail "the clock correction is shown for family R" ;;
  esac
  expect_eq "the port entry" "$(ui deep-texts "$D" 4274)" SEL-COM
  ui click "$D" 4221
  wait_text 60 4275 "Instruments on the port - SEL-COM"
  for _ in $(seq 1 60); do [ "$(ui deep-state "$D" 4270)" = enabled ] && break; sleep 0.5; done
  case $(ui deep-texts "$D" 4260) in "QX:1 ("*) echo "ok: the logger is listed" ;; *) fail "the logger is not listed: '$(ui deep-texts "$D" 4260)'" ;; esac
  ui click "$D" 4270
  file_dialog "Veltrano Save As" "$(win_path "$PWD/LOGGER.MDM")"
  wait_text 120 4275 "Content: LOGGER.MDM"
  ui deep-combo-items "$D" 4260 >"$out/$check.rows0.txt"
  cat "$out/$check.rows0.txt"
  expect_eq "one recording listed" "$(wc -l <"$out/$check.rows0.txt")" 1
  ui click "$D" 4271
  S=
  for _ in $(seq 1 100); do
    S=$(ui dialogs any | grep -v -x -e "$D" -e Veltrano | head -1)
    [ -n "$S" ] && break
    sleep 0.2
  done
  echo "channel choice: '$S'"
  [ -n "$S" ] || { fail "the conversion opened no channel choice"; ui click "$D" 2; finish; exit 1; }
  ui list-items "$S" 4275 >"$out/$check.lines.txt"
  expect_eq "32 harmonic values offered" "$(wc -l <"$out/$check.lines.txt")" 32
  expect_eq "the first ten preselected" "$(grep -c '^\*' "$out/$check.lines.txt")" 10
  expect_eq "the 16-value mode is offered" "$(ui deep-state "$S" 4303)" enabled
  ui list-mark "$S" 4275 10 1
  ui list-items "$S" 4275 >"$out/$check.lines11.txt"
  expect_eq "the eleventh line is refused" "$(sed -n 11p "$out/$check.lines11.txt" | cut -c1)" "$(sed -n 11p "$out/$check.lines.txt" | cut -c1)"
  expect_eq "still ten selected" "$(grep -c '^\*' "$out/$check.lines11.txt")" 10
  ui deep-press "$S" 4303 >/dev/null
  ui list-items "$S" 4275 >"$out/$check.lines16.txt"
  cat "$out/$check.lines16.txt"
  expect_eq "one line in the 16-value mode" "$(wc -l <"$out/$check.lines16.txt")" 1
  expect_eq "it is selected" "$(grep -c '^\*' "$out/$check.lines16.txt")" 1
  ui shot-dialog "$S" 4275 "$out/dialog_6071.bmp"
  ui click "$S" 1
  wait_gone "$D" || fail "the dialog stayed open after the conversion"
  wait_until 30 data_open || fail "no converted data open"
  ui dialogs any
  ui shot MultMWCl "$out/$check.converted.bmp"
  conv=$(save_data HARM.MDF)
  if [ -n "$conv" ]; then
    cp "$conv" "$out/$check.MDF"
    if grep -aq "VXLF210 DATA FILE" "$conv"; then echo "ok: a file of type 40"; else fail "the file is not of type 40"; fi
    expect_eq "the channels' names" "$(tr -d '\r' <"$conv" | grep -a '^chan [12] ' | tr '\n' '/')" \
      "chan 1 Mem1%U00/chan 2 Mem1U00/"
    wine live_mdfdump.exe "$conv" 17 2>/dev/null | tr -d '\r' >"$out/$check.dump"
    head -3 "$out/$check.dump"
    expect_eq "two channels, one record per spectrum" "$(head -1 "$out/$check.dump" | cut -d' ' -f2-4)" "3 records 2"
    expect_eq "16 values per channel" "$(head -1 "$out/$check.dump" | cut -d' ' -f7-8)" "blocks 16"
    # The logger stores a spectrum a second ("SE: 00:01.0", a rate name only
    # the driver knows): the file's interval is that of its records' times.
    expect_eq "the interval of one spectrum a second" "$(head -1 "$out/$check.dump" | cut -d' ' -f5-6)" \
      "interval 1.000000"
    # The format record follows the settings' text part.
    expect_eq "the header's rate" "$(grep -ao 'DATA FILE/.*/Rate =[^/]*' "$conv" | grep -o '/Rate =.*' | head -1)" \
      "/Rate =1.00e+00"
    # Spectrum r (0, 1), pair k: (r + 1) x 10 + k per cent in channel 0 and
    # (r + 1) x 100 + k volts in channel 1, which the dump shows in millivolts.
    expect_eq "every value of both spectra" "$(awk 'NR > 1 {
        want = $3 == 0 ? ($1 + 1) * 10 + $4 : (($1 + 1) * 100 + $4) * 1000
        if ($2 != $1 || $9 != 2 || $10 != want) bad++; n++ }
      END { print n " values, " bad + 0 " wrong" }' "$out/$check.dump")" "64 values, 0 wrong"
  else
    fail "the converted data could not be saved"
  fi
  expect_eq "temporary files once the converted data are saved" "$(own_temp_emptied)" ""
  close_answering_no "The data have been changed. Save them?"
  expect_eq "temporary files once the saved data are closed" "$(own_temp_emptied)" ""
  finish
  exit $((failures > 0))
fi

if [ "$check" = family_i ]; then
  D="Veltrano Read instrument memory"
  ui command MultMWCl 1003
  wait_dialog "$D" || { fail "no read-out dialog"; exit 1; }
  expect_eq "the clock correction is offered" "$(ui deep-state "$D" 4289)" "enabled checked"
  # The recordings keep their own times: no clock correction.
  ui click "$D" 4289
  ui click "$D" 4221
  wait_text 60 4275 "Instruments on the port - COM1"
  for _ in $(seq 1 60); do [ "$(ui deep-state "$D" 4270)" = enabled ] && break; sleep 0.5; done
  ui dlg-dump "$D" 4260 4261 4262 4263 4264
  # Meter 1's memory listed with every byte its digits fill.
  expect_eq "bus meter 1 listed" "$(ui deep-texts "$D" 4260)" "Bus1 ($(size_of "$AREAD_MEM/bus1.mem") bytes)"
  case $(ui deep-texts "$D" 4261) in "Bus2 ("*) echo "ok: bus meter 2 listed" ;; *) fail "bus meter 2 not listed" ;; esac
  expect_eq "unit 2 listed after the meters" "$(ui deep-texts "$D" 4262)" "Adapter 2 ($(size_of "$AREAD_MEM/unit2.mem") bytes)"
  expect_eq "unit 4 listed" "$(ui deep-texts "$D" 4263)" "Adapter 4 ($(size_of "$AREAD_MEM/unit4.mem") bytes)"
  ui click "$D" 4270
  file_dialog "Veltrano Save As" "$(win_path "$PWD/BUS.MDM")"
  wait_text 120 4275 "Content:"
  mdm=$(find . -iname BUS.MDM | head -1)
  [ -n "$mdm" ] && cp "$mdm" "$out/family_i.MDM" || fail "no BUS.MDM written"
  # A dump without adapter units still lists its bus meters, so the
  # conversion is offered for them.
  expect_eq "the bus meters can be converted" "$(ui deep-state "$D" 4271)" enabled
  # Rows: bus meter 1 with its recording, bus meter 2 (a test pattern, no
  # recording), unit 2 with two recordings, unit 4 with one; the first
  # recording of each is converted.
  for row in 0 1 2 3; do
    ui deep-combo-items "$D" $((4260 + row)) >"$out/$check.rows$row.txt"
    cat "$out/$check.rows$row.txt"
  done
  expect_eq "recordings listed per row" "$(wc -l <"$out/$check.rows0.txt") $(wc -l <"$out/$check.rows1.txt") $(
    wc -l <"$out/$check.rows2.txt") $(wc -l <"$out/$check.rows3.txt")" "1 0 2 1"
  for row in 0 2 3; do
    [ "$(ui deep-state "$D" $((4250 + row)))" = "enabled checked" ] || ui click "$D" $((4250 + row))
    ui deep-combo-pick "$D" $((4260 + row)) 0 >/dev/null
  done
  convert_and_check "$out/dialog_6113_after_read.bmp" "$here/family_i_check.py"
  expect_eq "temporary files once the converted data are saved" "$(own_temp_emptied)" ""
  close_answering_no "The data have been changed. Save them?"
  expect_eq "temporary files once the saved data are closed" "$(own_temp_emptied)" ""
  finish
  exit $((failures > 0))
fi

ui command MultMWCl 1003
wait_dialog "$D" || { fail "no read-out dialog"; exit 1; }
expect_eq "reading waits for a listing" "$(ui deep-state "$D" 4270)" grey

ui click "$D" 4221
wait_text 30 4275 "Instruments on the port - COM1"
expect_eq "unit 2 listed" "$(ui deep-texts "$D" 4260)" "2 ($(size_of "$AREAD_MEM/unit2.mem") bytes)"
expect_eq "unit 4 listed" "$(ui deep-texts "$D" 4261)" "4 ($(size_of "$AREAD_MEM/unit4.mem") bytes)"
expect_eq "no third row" "$(ui deep-texts "$D" 4262)" ""
expect_eq "unit 2 checked" "$(ui deep-state "$D" 4250)" "enabled checked"

ui click "$D" 4270
file_dialog "Veltrano Save As" "$(win_path "$PWD/ADAPTER.MDA")"
if [ "$check" = stall ]; then
  SECONDS=0
  text=$(ui box Veltrano 90000)
  echo "box: $text"
  case $text in "The unit in row 2 does not answer"*) echo "ok: the silent unit is reported" ;; *) fail "no report of the silent unit" ;; esac
  [ $SECONDS -lt 90 ] || fail "the silent unit held the read-out ${SECONDS}s"
  expect_soon "the half-written file is deleted" 10 0 eval 'find . -iname ADAPTER.MDA | wc -l'
  expect_eq "the dialog still answers" "$(ui deep-state "$D" 4221)" enabled
  ui click "$D" 2
  wait_gone "$D" || fail "the dialog stayed open"
  finish
  exit $((failures > 0))
fi
wait_text 60 4275 "Content: ADAPTER.MDA"
mda=$(find . -iname ADAPTER.MDA | head -1)
if [ -n "$mda" ]; then
  cp "$mda" "$out/$check.MDA"
  python3 "$here/mda_check.py" "$mda" "$AREAD_MEM/expected.MDA" || fail "the image file differs"
else
  fail "no ADAPTER.MDA written"
fi
ui deep-combo-items "$D" 4260 >"$out/$check.rows0.txt"
ui deep-combo-items "$D" 4261 >"$out/$check.rows1.txt"
expect_eq "unit 2's recordings" "$(wc -l <"$out/$check.rows0.txt")" 2
expect_eq "unit 4's recording" "$(wc -l <"$out/$check.rows1.txt")" 1
cat "$out/$check.rows0.txt" "$out/$check.rows1.txt"
ui shot-dialog "$D" 4271 "$out/dialog_4203_recordings.bmp"

# Unit 2's first recording (10:00:00) beside unit 4's (10:00:30).
ui deep-combo-pick "$D" 4260 0 >/dev/null
ui click "$D" 4271
wait_gone "$D" || fail "the dialog stayed open after the conversion"
wait_until 10 data_open || fail "no data file open after the conversion"
ui shot MultMWCl "$out/converted_file.bmp"
# The Y-t view of the converted data, shown after the view the conversion
# chose: the 70 s of their 71 records whole, with no zoom command given.
ui command MultMWCl 1013
wait_until 10 ui child MultMWCl MultYtRecWCl >/dev/null || fail "the converted file's Y-t view did not open"
expect_button "the Y-t recorder shows the whole converted data" 10 1207 "enabled checked"
ui shot MultMWCl "$out/converted_file_yt.bmp"
ui shot-child MultMWCl MultYtRecWCl "$out/converted_yt.bmp" >/dev/null ||
  fail "no picture of the Y-t recorder"
ui command MultMWCl 1005
wait_dialog "Veltrano Save As" && {
  # A whole path: the data-file save starts in a folder of its own.
  name=$(win_path "$PWD/CONV.MDF")
  ui deep-set "Veltrano Save As" 1148 "$name" >/dev/null || ui deep-set "Veltrano Save As" 1152 "$name" >/dev/null
  ui click "Veltrano Save As" 1
  wait_gone "Veltrano Save As"
}
conv=
for _ in $(seq 1 50); do
  conv=$(find . -iname CONV.MDF | head -1)
  [ -n "$conv" ] && break
  sleep 0.2
done
# The save runs in the program's thread: once that thread answers again,
# the file is written whole.
program_ready || fail "the program does not answer after the save"
ui dialogs any
if [ -n "$conv" ]; then
  wine live_mdfdump.exe "$conv" 0 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  cp "$conv" "$out/$check.MDF"
  head -5 "$out/$check.dump"
  python3 "$here/conversion_check.py" "$out/$check.dump" || fail "the converted values differ"
else
  fail "the converted data could not be saved"
fi
expect_eq "temporary files once the converted data are saved" "$(own_temp_emptied)" ""
close_answering_no "The data have been changed. Save them?"
expect_eq "temporary files once the saved data are closed" "$(own_temp_emptied)" ""
# The saved file opened: its Y-t recorder shows what the converted data's
# showed.
if [ -n "$conv" ]; then
  ui command MultMWCl 1001
  file_dialog "Veltrano Open" "$(win_path "$PWD/${conv#./}")"
  ui command MultMWCl 1013
  expect_button "the Y-t recorder shows the whole opened file" 10 1207 "enabled checked"
  ui shot-child MultMWCl MultYtRecWCl "$out/opened_yt.bmp" >/dev/null || fail "no picture of the Y-t recorder"
  cmp -s "$out/converted_yt.bmp" "$out/opened_yt.bmp" && echo "ok: the opened file shows as the converted data" ||
    fail "the Y-t recorder shows the opened file otherwise than the converted data"
  ui command MultMWCl 1004
fi
# The memory file read again, its recording converted, the data closed
# without saving.
ui command MultMWCl 1061
file_dialog "Veltrano Open" "$(win_path "$(cd "$(dirname "$mda")" && pwd)/ADAPTER.MDA")"
wait_text 30 4275 "Content: ADAPTER.MDA"
[ "$(ui deep-state "$D" 4250)" = "enabled checked" ] || ui click "$D" 4250
ui deep-combo-pick "$D" 4260 0 >/dev/null
ui click "$D" 4271
wait_gone "$D" || fail "the dialog stayed open after the second conversion"
[ -n "$(own_temp_files)" ] || fail "the second conversion left no data in the temporary folder"
close_answering_no "The data have been changed. Save them?"
expect_eq "temporary files once the converted data are closed unsaved" "$(own_temp_emptied)" ""
finish
exit $((failures > 0))
