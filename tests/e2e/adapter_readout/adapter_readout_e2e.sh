#!/usr/bin/env bash
# The memory read-out of adapter units (family A) in the real program under
# Wine: two simulated units on COM1 hold recordings that the stream encoder
# wrote (adapter_readout_fixture). Read memory lists both units with their
# byte counts; reading them writes an ".MDA" equal to the one built from the
# encoder's memories (the units' records masked); the rows then list the
# recordings, and the converted data file holds the encoder's readings at
# their grid times (conversion_check.py). Pictures of the dialog listing the
# recordings and of the converted file in the main window.
# CHECK "setup": the second read-memory item (1061) asks for a memory file
# at once and, cancelled, closes the dialog; the adapter set-up (1020) finds
# both units; a rate chosen for unit 2 is sent through the send dialog and
# reaches the unit's rate parameter; the set-up saved as ".MDK" holds it.
# CHECK "family_i": two family I bus meters (addresses 1 and 2) with their
# memory units on COM1: the read-out dialog (6113) lists both, reads them
# into an ".MDM" that holds exactly their entries (memory_check.py); their
# memories hold a test pattern, not recordings, so nothing is listed to
# convert.
# CHECK "family_r": a family R logger (model 11, found by the driver on
# COM24) holds a recording of 16 harmonic pairs (the fixture's logger.mem):
# the dialog lists it as "QX:1", reads it into an ".MDM" and lists its
# recording; converting opens the channel choice (6071), which offers the 32
# harmonic values, keeps at most ten selected (an eleventh is refused) and in
# the 16-value mode offers one line; that choice gives a file of type 40
# ("VXLF210") with two channels that hold the 16 values of each spectrum.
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

# The units answer while this script runs again inside the pty tool.
if [ "${AREAD_INNER:-}" = "" ]; then
  mem=$(mktemp -d "${TMPDIR:-/tmp}/adapter_readout_mem_XXXX")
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
  [ "$check" = family_i ] && device=busakku
  # Unit 4 falls silent in the middle of its first block (unit 2 sends five).
  [ "$check" = stall ] && export VT_AKKU_FAULT=stall VT_AKKU_STALL_ADDRESS=4 VT_AKKU_STALL_PAGE=6
  AREAD_INNER=1 AREAD_MEM=$mem VT_AKKU_STATE=$out/$check.state VT_AKKU_UNITS=2,4 VT_BUS_METERS=1,2 \
    VT_AKKU_MEMORY="2:$mem/unit2.mem,4:$mem/unit4.mem" \
    python3 "$ptycom/akku_devices.py" --com COM1 --device $device --log "$out/$check.log" -- bash "$0" "$@"
  code=$?
  rm -rf "$mem"
  if [ "$check" = family_i ] && [ -f "$out/family_i.MDM" ]; then
    python3 "$here/../bus/memory_check.py" dump "$out/$check.state" "$out/family_i.MDM" 1 2 || code=1
  fi
  if [ "$check" = setup ]; then
    # Unit 2's rate parameter (2) holds the rate index chosen in the dialog.
    rate=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["units"]["2"]["params"]["2"][0])' \
      "$out/$check.state" 2>/dev/null)
    if [ "$rate" = 6 ]; then echo "ok: the chosen rate reached unit 2"; else echo "FAIL: unit 2's rate is '$rate', not 6"; code=1; fi
  fi
  exit $code
fi

source "$here/../e2e_lib.sh"
e2e_begin "adapter_readout_$check" "$bin" live_mdfdump.exe
D="Veltrano Read memory adapter"

settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
size_of() { stat -c %s "$1"; }

if [ "$check" = family_r ]; then
  settings "progmode=17 0" "channels=1 2 0 0 2 0 0 0" "SELCOM_ON=1" "SELCOM_0=24" "rate=1.00e+00" "view=1 0 0"
elif [ "$check" = family_i ]; then
  settings "progmode=8 0" "channels=1 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" "view=1 0 0"
else
  settings "progmode=0 0" "channels=1 2 0 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0"
fi
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
sleep 1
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
  D="Veltrano Memory adapter set-up"
  ui command MultMWCl 1020
  wait_dialog "$D" || { fail "no set-up dialog"; exit 1; }
  wait_text 30 4222 "2,4"
  expect_eq "unit 2 is the current unit" "$(ui deep-texts "$D" 4204)" "2."
  ui deep-combo-pick "$D" 4209 6 >/dev/null
  expect_eq "the rate shown" "$(ui deep-texts "$D" 4209)" "5"
  ui click "$D" 4008
  file_dialog "Veltrano Save As" UNIT2.MDK
  mdk=$(find . -iname UNIT2.MDK | head -1)
  expect_eq "the set-up file's rate line" "$(tr -d '\r' <"$mdk" 2>/dev/null | grep '^rate')" "rate 6"
  expect_eq "the set-up file's first line" "$(head -1 "$mdk" 2>/dev/null | tr -d '\r')" "AKKU setup 4.0"
  ui shot-dialog "$D" 4224 "$out/dialog_4201.bmp"
  ui click "$D" 4224
  S="Veltrano Memory adapter set-up"
  sleep 1
  ui deep-click "$S" 4239 >/dev/null
  sleep 2
  ui click "$D" 2
  wait_gone "$D" || fail "the set-up dialog stayed open"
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
  file_dialog "Veltrano Save As" LOGGER.MDM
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
  sleep 0.5
  ui list-items "$S" 4275 >"$out/$check.lines11.txt"
  expect_eq "the eleventh line is refused" "$(sed -n 11p "$out/$check.lines11.txt" | cut -c1)" "$(sed -n 11p "$out/$check.lines.txt" | cut -c1)"
  expect_eq "still ten selected" "$(grep -c '^\*' "$out/$check.lines11.txt")" 10
  ui click "$S" 4303
  sleep 0.5
  ui list-items "$S" 4275 >"$out/$check.lines16.txt"
  cat "$out/$check.lines16.txt"
  expect_eq "one line in the 16-value mode" "$(wc -l <"$out/$check.lines16.txt")" 1
  expect_eq "it is selected" "$(grep -c '^\*' "$out/$check.lines16.txt")" 1
  ui shot-dialog "$S" 4275 "$out/dialog_6071.bmp"
  ui click "$S" 1
  wait_gone "$D" || fail "the dialog stayed open after the conversion"
  sleep 1
  ui dialogs any
  ui command MultMWCl 1005
  if wait_dialog "Veltrano Save As"; then
    name="Z:${PWD//\//\\}\\HARM.MDF"
    ui deep-set "Veltrano Save As" 1148 "$name" >/dev/null || ui deep-set "Veltrano Save As" 1152 "$name" >/dev/null
    ui click "Veltrano Save As" 1
    wait_gone "Veltrano Save As"
  fi
  conv=
  for _ in $(seq 1 50); do
    conv=$(find . -iname HARM.MDF | head -1)
    [ -n "$conv" ] && break
    sleep 0.2
  done
  sleep 0.5
  if [ -n "$conv" ]; then
    cp "$conv" "$out/$check.MDF"
    if grep -aq "VXLF210 DATA FILE" "$conv"; then echo "ok: a file of type 40"; else fail "the file is not of type 40"; fi
    expect_eq "the channels' names" "$(tr -d '\r' <"$conv" | grep -a '^chan [12] ' | tr '\n' '/')" \
      "chan 1 Mem1%U00/chan 2 Mem1U00/"
    wine live_mdfdump.exe "$conv" 17 2>/dev/null | tr -d '\r' >"$out/$check.dump"
    head -3 "$out/$check.dump"
    expect_eq "two channels, one record per spectrum" "$(head -1 "$out/$check.dump" | cut -d' ' -f2-4)" "3 records 2"
    expect_eq "16 values per channel" "$(head -1 "$out/$check.dump" | cut -d' ' -f7-8)" "blocks 16"
    # Spectrum r (0, 1), pair k: (r + 1) x 10 + k per cent in channel 0 and
    # (r + 1) x 100 + k volts in channel 1, which the dump shows in millivolts.
    expect_eq "every value of both spectra" "$(awk 'NR > 1 {
        want = $3 == 0 ? ($1 + 1) * 10 + $4 : (($1 + 1) * 100 + $4) * 1000
        if ($2 != $1 || $9 != 2 || $10 != want) bad++; n++ }
      END { print n " values, " bad + 0 " wrong" }' "$out/$check.dump")" "64 values, 0 wrong"
  else
    fail "the converted data could not be saved"
  fi
  finish
  exit $((failures > 0))
fi

if [ "$check" = family_i ]; then
  D="Veltrano Read instrument memory"
  ui command MultMWCl 1003
  wait_dialog "$D" || { fail "no read-out dialog"; exit 1; }
  expect_eq "the clock correction is offered" "$(ui deep-state "$D" 4289)" "enabled checked"
  ui click "$D" 4221
  wait_text 60 4275 "Instruments on the port - COM1"
  for _ in $(seq 1 60); do [ "$(ui deep-state "$D" 4270)" = enabled ] && break; sleep 0.5; done
  ui dlg-dump "$D" 4260 4261 4262
  case $(ui deep-texts "$D" 4260) in "Bus1 ("*) echo "ok: bus meter 1 listed" ;; *) fail "bus meter 1 not listed" ;; esac
  case $(ui deep-texts "$D" 4261) in "Bus2 ("*) echo "ok: bus meter 2 listed" ;; *) fail "bus meter 2 not listed" ;; esac
  ui click "$D" 4270
  file_dialog "Veltrano Save As" BUS.MDM
  wait_text 120 4275 "Content:"
  mdm=$(find . -iname BUS.MDM | head -1)
  [ -n "$mdm" ] && cp "$mdm" "$out/family_i.MDM" || fail "no BUS.MDM written"
  # The simulated meters' memories hold a test pattern, not recordings: the
  # file lists none, so nothing can be converted.
  expect_eq "nothing to convert" "$(ui deep-state "$D" 4271)" grey
  ui shot-dialog "$D" 4271 "$out/dialog_6113_after_read.bmp"
  ui click "$D" 2
  wait_gone "$D" || fail "the dialog stayed open"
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
file_dialog "Veltrano Save As" ADAPTER.MDA
if [ "$check" = stall ]; then
  SECONDS=0
  text=$(ui box Veltrano 90000)
  echo "box: $text"
  case $text in "The unit in row 2 does not answer"*) echo "ok: the silent unit is reported" ;; *) fail "no report of the silent unit" ;; esac
  [ $SECONDS -lt 90 ] || fail "the silent unit held the read-out ${SECONDS}s"
  sleep 1
  expect_eq "the half-written file is deleted" "$(find . -iname ADAPTER.MDA | wc -l)" 0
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
sleep 1
ui shot MultMWCl "$out/converted_file.bmp"
ui command MultMWCl 1013  # the Y-t view of the converted file
sleep 2
ui shot MultMWCl "$out/converted_file_yt.bmp"
ui command MultMWCl 1005
wait_dialog "Veltrano Save As" && {
  # A whole path: the data-file save starts in a folder of its own.
  name="Z:${PWD//\//\\}\\CONV.MDF"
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
sleep 0.5
ui dialogs any
if [ -n "$conv" ]; then
  wine live_mdfdump.exe "$conv" 0 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  cp "$conv" "$out/$check.MDF"
  head -5 "$out/$check.dump"
  python3 "$here/conversion_check.py" "$out/$check.dump" || fail "the converted values differ"
else
  fail "the converted data could not be saved"
fi
sleep 1
finish
exit $((failures > 0))
