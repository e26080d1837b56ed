#!/usr/bin/env bash
# End-to-end checks of the family K memory read-out in the real program under
# Wine, against the two simulated loggers with memory (addresses 5 and 7) of
# tests/win/family_k/logger_memory.py on a pty.
# Usage: kread_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR
#   auto    the automatic mode on COM3: "/ME", "/MS" and "/MX" read logger 5
#           and write its events, data points or both as dBASE tables; the
#           result file begins "OKE", "OKS" or "OKX"; a memory file that
#           cannot be created ends the run with its message and the
#           automatic mode's own
#   baud    the loggers talk at 19200 baud only, the settings name 9600:
#           "/ME" reads them with "BD=19200" and finds none without it
#   cancel  the read-out dialog reads, one at a time, three loggers with a
#           full memory (5,000 events, 18,000 interval records): logger 5
#           page by page, logger 7 in fast blocks, logger 9 in fast blocks
#           until it falls silent after its first; each time the progress
#           dialog shows, its cancel stops the read, the failure comes within
#           4 s of the answer (a read deaf to the cancel would wait out a 5 s
#           time-out, or read on to the end) and names the memory file, and
#           the file is gone
#   dialog_k  the read-out dialog of family K: on COM3 it lists both loggers
#             with their kinds, reads them into one ".MDV" and converts its
#             events into a data file that opens
#   dialog_kdata  logger 5 stores its data points every hour (interval
#             setting 3, records of code 4): read into one ".MDV" with
#             logger 7, its "Voltage U1N" converted into a data file that
#             opens, with the 50 hourly values at 0, 3600, 7200 ... s, and
#             whose Y-t recorder, shown after the view the conversion chose,
#             shows their 49 hours whole (1207 pressed); saved,
#             closed and converted again, the new data file opens as well
#   dialog_o  the program changes to family O, whose dialog lists three
#             meters on COM4 (tools/ptycom/vxl_devices.py), reads them into
#             one ".MDN", lists its records and the first meter's banks and
#             converts two chosen banks into a data file with their values
#             and the channel names made of the file and bank
#   tunnel    family K over the network box (tools/netbox, its serial tunnel
#             passed on to the loggers): Read memory opens the box's dialog
#             first; a search while the loggers are off the box's line
#             ends with the message that no device answered; then the search
#             lists both loggers and both are read into one ".MDV" whose
#             records are listed
# In the dialog checks the program's temporary folder is the check's own:
# converted data, once saved and once closed, leave no file there.
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
ptycom=$4
here=$(cd "$(dirname "$0")" && pwd)
memory=$here/../../win/family_k/logger_memory.py
mkdir -p "$out"

if [ "${KREAD_INNER:-}" = "" ]; then
  export VT_BUSK_CONFIG=$out/$check.json VT_BUSK_LOG=$out/$check.frames
  python3 "$memory" config "$VT_BUSK_CONFIG" || exit 1
  if [ "$check" = dialog_kdata ]; then
    # Logger 5's interval block: one record of 50 hourly groups, the newest
    # at 12:00; group g holds U1N 230.00 V + g x 0.01 V.
    python3 - "$VT_BUSK_CONFIG" "$memory" <<'PY' || exit 1
import json, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
import logger_memory as m
config = json.load(open(sys.argv[1]))
values = []
for g in range(50):
    values += [23000 + g, 0, 1000, 500]
config["devices"]["5"]["intervals"] = m.interval_record(m.DAY5, m.ms(12, 0, 0), 4, values)
config["devices"]["5"]["registers"]["523"] = 3
json.dump(config, open(sys.argv[1], "w"))
PY
  fi
  if [ "$check" = dialog_k ] || [ "$check" = dialog_o ]; then
    # Three family O meters on COM4: meter 2 with three banks, 5 and 7 with one.
    cat >"$out/meters.json" <<JSON
{"COM4": {"kind": "k76", "command_log": "$out/meters.log",
          "meters": {"2": {"banks": {"1": ["113", "1.5", "2.5", "3.5"],
                                     "3": {"lines": ["0C3", "111", "-1.25", "0.5", "0.75"], "marker": "196"},
                                     "4": ["002", "112", "7.25"]}},
                     "5": {"banks": {"1": ["113", "4.5", "5.5"]}},
                     "7": {"banks": {"2": ["113", "6.5"]}}}}}
JSON
    KREAD_INNER=1 VT_PTYCOM_TIMEOUT=560 python3 "$ptycom/vxl_ptycom.py" --setup "$out/meters.json" -- \
      python3 "$ptycom/bus_k_devices.py" --com COM3 --device busk -- bash "$0" "$@"
    exit $?
  fi
  if [ "$check" = tunnel ]; then
    KREAD_INNER=1 bash "$ptycom/../netbox/run_with_netbox.sh" bash "$0" "$@"
    exit $?
  fi
  # Full memories: 5,000 events and 18,000 interval records in each of
  # logger 5 (read page by page), logger 7 (in fast blocks) and logger 9 (a
  # copy of 7 that falls silent after its first fast block).
  if [ "$check" = cancel ]; then
    python3 - "$VT_BUSK_CONFIG" "$memory" <<'PY' || exit 1
import copy, json, os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
import logger_memory as m
config = json.load(open(sys.argv[1]))
devices = config["devices"]
devices["9"] = copy.deepcopy(devices["7"])
devices["9"]["registers"]["52"] = 816
devices["9"]["silent_after"] = 1
for d in devices.values():
    m.fill_memory(d)
json.dump(config, open(sys.argv[1], "w"))
PY
  fi
  [ "$check" = baud ] && export VT_BUSK_BAUD=19200
  # The dialog check's bound is ctest's (600 s), not the pty tool's 300 s.
  [ "$check" = dialog_kdata ] && export VT_PTYCOM_TIMEOUT=560
  KREAD_INNER=1 python3 "$ptycom/bus_k_devices.py" --com COM3 --device busk -- bash "$0" "$@"
  exit $?
fi

source "$here/../e2e_lib.sh"
e2e_begin "kread_e2e_$check" "$bin" live_mdfdump.exe
source "$here/../program_lib.sh"
trap 'temp_back; cleanup' EXIT
# Closing may ask about the converted data.
finish() { close_program; }
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
# Runs the program in the automatic mode and waits for its end (at most 90 s).
auto_run() {
  wine veltrano.exe "$@" >/dev/null 2>&1 &
  local p=$!
  for _ in $(seq 1 450); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
  kill $p 2>/dev/null
}
result_file() { ls | grep -i "^$1\$" | head -1; }

if [ "$check" = auto ]; then
  settings "progmode=10 0" "devadr0=5" "devadr1=7" "devbd=3 0 2 3"
  for letter in E S X; do
    auto_run /M$letter N 5 COM3
    f=$(result_file 'N.~F1')
    if [ -z "$f" ]; then fail "no result file of /M$letter"; continue; fi
    cp "$f" "$out/auto_$letter.txt"
    expect_eq "/M$letter status" "$(head -c 3 "$f")" "OK$letter"
    # X writes both tables, each named with its kind letter.
    tables="N.DBF"
    [ $letter = X ] && tables="EN.DBF SN.DBF"
    for t in $tables; do
      d=$(result_file "$t")
      if [ -z "$d" ]; then fail "/M$letter wrote no $t: $(ls)"; continue; fi
      cp "$d" "$out/auto_${letter}_$t"
      rows=$(python3 -c 'import struct, sys; print(struct.unpack("<I", open(sys.argv[1], "rb").read()[4:8])[0])' "$d")
      [ "${rows:-0}" -gt 0 ] || fail "/M$letter table $t has no rows"
      rm -f "$d"
    done
    rm -f "$f" N.MDV
  done
  # A folder holds the memory file's name: the file cannot be created, and
  # the run says so and then that nothing could be read.
  mkdir N.MDV
  auto_run /ME N 5 COM3
  f=$(result_file 'N.~F1')
  if [ -z "$f" ]; then
    fail "no result file of the run without a memory file"
  else
    cp "$f" "$out/auto_no_file.txt"
    expect_eq "status without a memory file" "$(head -c 3 "$f")" "ERR"
    # After the search's clock warning (logger 5's clock stands in 2024).
    expect_eq "messages without a memory file" \
      "$(tr -d '\r' <"$f" | tail -n +3 | grep -v '^The clock of a device' | sed 's/ [A-Z]:\\.*\\/ /')" \
      "The file N.MDV cannot be created.
Nothing could be read: none of the chosen recordings or instruments holds data."
    rm -f "$f"
  fi
  rmdir N.MDV
fi

# The loggers listen at 19200 baud; the settings' speed for family K is 9600.
if [ "$check" = baud ]; then
  settings "progmode=10 0" "devadr0=5" "devadr1=7" "devbd=3 0 2 3"
  for run in "BD=19200:OKE" ":ERR"; do
    bd=${run%%:*}
    auto_run /ME N 5 COM3 $bd
    f=$(result_file 'N.~F1')
    if [ -z "$f" ]; then fail "no result file of /ME $bd"; continue; fi
    cp "$f" "$out/baud_${bd:-none}.txt"
    status=$(head -c 3 "$f")
    expect_eq "/ME ${bd:-without BD=} status" "$status" "${run#*:}"
    # The result file says why a read-out failed.
    [ "$status" = "${run#*:}" ] || tr -d '\r' <"$f" | head -6 | sed 's/^/  result file: /'
    rm -f "$f" N.MDV N.DBF
  done
fi

D="Veltrano Read instrument memory"
# Waits until the list holds n lines (bounded).
wait_lines() {  # seconds id n
  local end=$((SECONDS + $1))
  while [ "$(ui list-items "$D" "$2" | wc -l)" -lt "$3" ]; do
    [ $SECONDS -ge $end ] && { fail "list $2 holds fewer than $3 lines"; return 1; }
    sleep 0.3
  done
}
# Waits (bounded) until the control of $D shows the state ("enabled",
# "grey", with " checked" for a checked one); fails at the bound with the
# state last seen.
expect_state() {  # what seconds id state
  wait_until "$2" state_is "$3" "$4" && { echo "ok: $1"; return 0; }
  fail "$1: control $3 shows '$(ui deep-state "$D" "$3")', not '$4'"
  return 1
}
state_is() { [ "$(ui deep-state "$D" "$1")" = "$2" ]; }
# Saves the open data file under NAME and dumps it (family index FAMILY;
# "sets": every data set).
save_and_dump() {  # name family [sets]
  local f
  f=$(save_data "$1")
  [ -n "$f" ] || { fail "the converted data could not be saved as $1"; return 1; }
  cp "$f" "$out/$1"
  wine live_mdfdump.exe "$f" "$2" ${3:-} 2>/dev/null | tr -d '\r' >"$out/$1.dump"
}

if [ "$check" = dialog_k ] || [ "$check" = dialog_kdata ] || [ "$check" = dialog_o ]; then
  part=${check#dialog_}
  # One UI driver for every command: a start of a Windows program per
  # command takes seconds on a busy machine.
  ui_serve
  settings "progmode=10 0" "channels=1 2 2 0 2 0 0 0" "devadr0=5" "devadr1=7" "devbd=3 0 2 3" "rate=1.00e+00" \
    "view=1 0 0"
  own_temp_set
  start
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  temp_back
  ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel

  # Family K: two loggers, read into one file, events or data points converted.
  if [ "$part" = k ] || [ "$part" = kdata ]; then
  ui command MultMWCl 1003
  wait_dialog "$D" || { fail "no family K read-out dialog"; exit 1; }
  expect_eq "reading waits for a search" "$(ui deep-state "$D" 4270)" grey
  ui click "$D" 4221
  wait_text 60 4275 "Instruments on the port - COM3"
  wait_lines 60 4260 2
  ui list-items "$D" 4260 >"$out/k_devices.txt"
  expect_eq "the loggers and their kinds" "$(tr '\n' '|' <"$out/k_devices.txt")" \
    "*  5. events, data points, spectrum|  7. events, spectrum|"
  # The simulated loggers' clocks are not this computer's: the search ends
  # with the clock warning, behind which the list is already built.
  expect_eq "one logger counted" "$(ui deep-text "$D" 4250)" 1
  text=$(ui answer Veltrano 1 10000)
  case $text in "The clock of a device differs"*) echo "ok: the clock warning" ;;
    *) fail "no clock warning: '$text'" ;; esac
  ui list-mark "$D" 4260 1 1
  wait_text 10 4250 2
  expect_eq "reading offered for the marked loggers" "$(ui deep-state "$D" 4270)" enabled
  ui click "$D" 4270
  text=$(ui answer Veltrano 7 10000)  # one file for both loggers
  case $text in "Write one memory file per device?"*) echo "ok: one file per device is asked" ;;
    *) fail "no question of one file per device: '$text'" ;; esac
  file_dialog "Veltrano Save As" "$(win_path "$PWD/K.MDV")"
  wait_text 120 4275 "Content: "
  case $(ui deep-text "$D" 4275) in *K.MDV) echo "ok: K.MDV listed" ;; *) fail "K.MDV not listed" ;; esac
  wait_lines 30 4260 2
  ui list-items "$D" 4260 >"$out/k_records.txt"
  cat "$out/k_records.txt"
  fi
  if [ "$part" = k ]; then
  n=$(wc -l <"$out/k_records.txt")
  # Every record marked at once: the dialog's thread takes up the change
  # notices in their order, and the click on Convert behind them.
  for i in $(seq 1 $((n - 1))); do ui list-mark "$D" 4260 "$i" 1; done
  expect_eq "every record marked" "$(ui list-items "$D" 4260 | grep -c '^\*')" "$n"
  expect_state "convert offered" 10 4271 enabled
  ui shot-dialog "$D" 4271 "$out/dialog_4311_records.bmp"
  ui click "$D" 4271
  wait_gone "$D" || fail "the family K dialog stayed open after the conversion"
  wait_until 10 data_open && echo "ok: the converted events are open" ||
    fail "no data file open after the events' conversion"
  ui shot MultMWCl "$out/k_converted.bmp"
  # Converted data are offered for saving when closed: saved first. Every
  # data set of the saved file is compared with the loggers' events.
  save_and_dump K.MDF 10 sets
  python3 "$here/kread_events.py" "$out/K.MDF.dump" >"$out/k_events_check.txt"
  result=$?
  cat "$out/k_events_check.txt"
  [ $result = 0 ] || fail "the converted events differ from the loggers' events"
  expect_eq "temporary files once the converted events are saved" "$(own_temp_emptied)" ""
  close_answering_no "The data have been changed. Save them?"
  expect_eq "temporary files once the saved events are closed" "$(own_temp_emptied)" ""

  fi
  # Data points: logger 5's U1N, stored every hour.
  if [ "$part" = kdata ]; then
  # Clicks Convert and answers every box while the dialog stays: their
  # texts, each after a "|", land in $boxes.
  convert_answering() {
    ui click "$D" 4271
    boxes=""
    for _ in $(seq 1 50); do
      ui dialogs any | grep -qx "$D" || break
      if ui dialogs any | grep -qx Veltrano; then boxes="$boxes|$(ui box Veltrano 1000 | tr -d '\r')"; fi
      sleep 0.2
    done
    wait_gone "$D" || fail "the family K dialog stayed open after the conversion"
  }
  ui click "$D" 4302
  wait_lines 10 4260 1
  ui list-items "$D" 4260 >"$out/kdata_records.txt"
  cat "$out/kdata_records.txt"
  ui list-mark "$D" 4260 0 1
  wait_lines 10 4310 3
  ui list-items "$D" 4310 >"$out/kdata_items.txt"
  expect_eq "logger 5's data points" "$(head -1 "$out/kdata_items.txt")" "Voltage U1N/U12"
  ui list-mark "$D" 4310 0 1
  expect_state "convert offered" 10 4271 enabled
  convert_answering
  expect_eq "boxes of the conversion" "$boxes" ""
  wait_until 10 data_open && echo "ok: the converted data points are open" ||
    fail "no data file open after the data points' conversion"
  ui shot MultMWCl "$out/kdata_converted.bmp"
  # The Y-t recorder of the converted data, shown after the view the
  # conversion chose: its time axis is theirs (49 hours), shown whole as an
  # opened file is, with no zoom command given.
  ui command MultMWCl 1013
  expect_button "the Y-t recorder shows the whole converted data" 10 1207 "enabled checked"
  ui shot MultMWCl "$out/kdata_yt.bmp"
  ui command MultMWCl 1015
  save_and_dump KDATA.MDF 10
  # 50 records an hour apart, the oldest group first: 230.49 V down to
  # 230.00 V (in millivolts).
  expect_eq "converted layout" "$(head -1 "$out/KDATA.MDF.dump")" "channels 1 records 50 interval 3600.000000"
  expect_eq "converted hourly values" \
    "$(awk 'NR > 1 { printf "%s %s|", $2, $9 }' "$out/KDATA.MDF.dump")" \
    "$(for n in $(seq 0 49); do printf '%d.0000 %d|' $((n * 3600)) $(((23049 - n) * 10)); done)"
  # The saved file, which has a text part, is closed (its offer to be saved
  # again answered No); the dialog lists the memory file again, the same
  # data point is chosen, and the new conversion opens like the first.
  expect_eq "temporary files once the converted data points are saved" "$(own_temp_emptied)" ""
  ui command MultMWCl 1004
  closed_or_asked() { ! data_open || ui dialogs any | grep -qx Veltrano; }
  wait_until 10 closed_or_asked
  if ui dialogs any | grep -qx Veltrano; then echo "on closing: $(ui answer Veltrano 7 3000)"; fi
  expect_eq "temporary files once the saved data points are closed" "$(own_temp_emptied)" ""
  ui command MultMWCl 1003
  wait_dialog "$D" || { fail "no family K read-out dialog for the second conversion"; finish; exit 1; }
  wait_lines 30 4260 2
  ui click "$D" 4302
  wait_lines 10 4260 1
  ui list-mark "$D" 4260 0 1
  wait_lines 10 4310 3
  ui list-mark "$D" 4310 0 1
  expect_state "convert offered again" 10 4271 enabled
  convert_answering
  expect_eq "boxes of the second conversion" "$boxes" ""
  save_and_dump KDATA2.MDF 10
  expect_eq "the second conversion" "$(cat "$out/KDATA2.MDF.dump")" "$(cat "$out/KDATA.MDF.dump")"
  expect_eq "temporary files once the second conversion is saved" "$(own_temp_emptied)" ""
  fi
  # Family O: three meters on COM4, read into one file, two banks converted.
  if [ "$part" = o ]; then
  ui command MultMWCl $((1029 + 14))
  text=$(ui answer Veltrano 1 10000)
  case $text in "Change to the instrument family"*) echo "ok: changed to family O" ;;
    *) fail "no family change: '$text'" ;; esac
  command_when_offered 30 1003
  wait_dialog "$D" || { fail "no family O read-out dialog: $(ui dialogs any)"; ui shot MultMWCl "$out/o_no_dialog.bmp"; exit 1; }
  for _ in 1 2 3 4 5 6 7 8; do
    [ "$(ui deep-texts "$D" 4274)" = COM4 ] && break
    key=40
    [ "$(ui deep-combo "$D" 4274 | cut -d' ' -f1)" -gt 3 ] && key=38
    ui deep-key "$D" ComboBox $key >/dev/null
    sleep 0.3
  done
  expect_eq "port COM4 chosen" "$(ui deep-texts "$D" 4274)" COM4
  ui click "$D" 4221
  wait_text 60 4275 "Instruments on the port - COM4"
  wait_lines 60 4260 3
  ui list-items "$D" 4260 >"$out/o_devices.txt"
  expect_eq "the meters" "$(tr '\n' '|' <"$out/o_devices.txt")" "*Meter   2.|Meter   5.|Meter   7.|"
  expect_eq "no export for family O" "$(ui dlg-dump "$D" 4285 | grep '^4285|' | grep -c hidden)" 1
  ui list-mark "$D" 4260 1 1
  ui list-mark "$D" 4260 2 1
  wait_until 10 state_is 4270 enabled || fail "the conversion is not offered for the banks marked"
  ui click "$D" 4270
  file_dialog "Veltrano Save As" "$(win_path "$PWD/O.MDN")"
  wait_text 120 4275 "Content: "
  case $(ui deep-text "$D" 4275) in *O.MDN) echo "ok: O.MDN listed" ;; *) fail "O.MDN not listed" ;; esac
  wait_lines 30 4260 3
  ui list-items "$D" 4260 >"$out/o_records.txt"
  cat "$out/o_records.txt"
  wait_lines 10 4310 3
  ui list-items "$D" 4310 >"$out/o_banks.txt"
  expect_eq "the first meter's banks" "$(tr '\n' '|' <"$out/o_banks.txt")" "#1 mV|#3  Ohm|#4  V|"
  ui list-mark "$D" 4310 0 1
  ui list-mark "$D" 4310 1 1
  wait_text 10 4250 2
  ui shot-dialog "$D" 4271 "$out/dialog_4300_banks.bmp"
  expect_state "convert offered" 10 4271 enabled
  # A box in the conversion would hold the click: it is shown and answered.
  ui click "$D" 4271
  wait_gone "$D" || fail "the family O dialog stayed open after the conversion: $(ui box Veltrano 1000)"
  wait_until 10 data_open && echo "ok: the converted banks are open" ||
    fail "no data file open after the banks' conversion"
  save_and_dump O.MDF 14
  expect_eq "temporary files once the converted banks are saved" "$(own_temp_emptied)" ""
  # Each converted bank names its channel after the memory file's display
  # name (here the path as chosen) and the bank's number, cut to the 30
  # characters of a channel name.
  tr -d '\r' <"$out/O.MDF" | grep -a '^chan [0-9]' | grep -av ' $' >"$out/o_names.txt"
  shown=$(sed -n '1s/^[* ]*1- \(.*\) [0-9.]*$/\1/p' "$out/o_records.txt")
  expect_eq "converted channel names" "$(tr '\n' '|' <"$out/o_names.txt")" \
    "$(printf 'chan 1 %.30s|chan 2 %.30s|' "$shown-1" "$shown-3")"
  # Meter 2's banks 1 (1.5, 2.5, 3.5 mV every 0.1 s) and 3 (-1.25, 0.5,
  # 0.75 Ohm every 0.01 s): the smallest step 0.01 s gives the 0.05 s grid,
  # on which the later samples of bank 3 move to 0.05 s and 0.1 s; rows are
  # made only where a channel has a sample, and bank 1 is interpolated at
  # 0.05 s. Per record: time, then each channel's value ("-" for none).
  # A resistance keeps no sign in a data file: -1.25 Ohm is stored as 0, as
  # a live recording of the meter stores it.
  expect_eq "converted layout" "$(head -1 "$out/O.MDF.dump")" "channels 3 records 4 interval 0.050000"
  expect_eq "converted bank values" \
    "$(awk 'NR > 1 { v[$1] = v[$1] " " ($8 == 0 ? "-" : $9); t[$1] = $2 } END { for (r = 0; r in t; ++r) printf "%s%s|", t[r], v[r] }' "$out/O.MDF.dump")" \
    "0.0000 1.5 0|0.0500 2 0.5|0.1000 2.5 0.75|0.2000 3.5 -|"
  fi
  finish
fi
# Reads that the user cancels: the failure shows soon after the answer,
# whether the logger goes on answering (a full memory read page by page or
# in fast blocks) or has fallen silent. The times are taken by the UI
# driver, which costs no start of a program per command.
if [ "$check" = cancel ]; then
  ui_serve
  settings "progmode=10 0" "channels=1 2 2 0 2 0 0 0" "devadr0=5" "devadr1=7" "devadr2=9" "devbd=3 0 2 3"
  start
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  ui command MultMWCl 1512 >/dev/null
  ui command MultMWCl 1003
  wait_dialog "$D" || { fail "no family K read-out dialog"; finish; exit 1; }
  ui click "$D" 4221
  wait_lines 60 4260 3
  ui answer Veltrano 1 10000 >/dev/null  # the clock warning
  P="Veltrano Reading memory"
  # The bytes that the progress dialog counts (0 before the first).
  read_bytes() { local b; b=$(ui deep-text "$P" 4260); echo "${b:-0}"; }
  read_under_way() { [ "$(read_bytes)" -gt 0 ] 2>/dev/null; }
  # Reads the logger of list line LINE alone into C.MDV and cancels the read
  # once it has taken bytes from the logger.
  cancel_read() {  # line what
    local line=$1 what=$2 i text reply times asked_ms ended_ms
    for i in 0 1 2; do ui list-mark "$D" 4260 $i $((i == line)) >/dev/null; done
    wait_text 10 4250 1
    ui click "$D" 4270
    file_dialog "Veltrano Save As" "$(win_path "$PWD/C.MDV")"
    wait_dialog "$P" || { fail "$what: no progress dialog while reading: $(ui dialogs any)"; return 1; }
    wait_until 30 read_under_way || { fail "$what: the progress counts no bytes: '$(read_bytes)'"; return 1; }
    echo "$what: cancelled at $(read_bytes) bytes"
    [ $line = 2 ] && ui shot-dialog "$P" 2 "$out/cancel_progress.bmp"
    ui click "$P" 2
    # The question's box is answered Yes and the failure's awaited, timed
    # by the UI driver itself, so that no start of a program or a script's
    # pipe on a loaded machine counts in the times.
    reply=$(ui answer-next Veltrano 6 "Reading the instrument" 10000)
    case $reply in "Stop reading the memories?"*) echo "ok: $what: the cancel asks" ;;
      *) fail "$what: no question after the cancel: '$reply'"; return 1 ;; esac
    times=$(echo "$reply" | tail -1)
    case $times in "ms "*) ;;
      *) fail "$what: no failure within 10 s of the answer: $(ui dialogs any | tr '\n' ,)"; return 1 ;; esac
    read -r _ asked_ms ended_ms <<<"$times"
    text=$(echo "$reply" | sed -n '/^Reading the instrument/,$p' | sed '$d')
    ui box Veltrano 1000 >/dev/null
    echo "$what: the cancel asked after $asked_ms ms, the failure shown $ended_ms ms after the answer"
    # A read deaf to the cancel would go on to the end of a full memory, or
    # wait out the link's time-outs: 5 s at least for a fast block of a
    # silent logger. 4 s keeps clear of those and of a loaded machine.
    [ "$asked_ms" -lt 4000 ] || fail "$what: the cancel was taken up only after $asked_ms ms"
    [ "$ended_ms" -lt 4000 ] || fail "$what: the failure came only $ended_ms ms after the answer"
    case $(echo "$text" | tr -d '\r\n') in "Reading the instrument memory failed:"*C.MDV) echo "ok: $what: the failure names the memory file" ;;
      *) fail "$what: no failure naming the memory file: '$text'" ;; esac
    # The file dialog comes again; no second try.
    wait_dialog "Veltrano Save As" && ui click "Veltrano Save As" 2
    wait_gone "Veltrano Save As"
    [ -z "$(find . -iname C.MDV)" ] || fail "$what: the cancelled read left C.MDV"
    expect_eq "$what: the dialog takes a search again" "$(ui deep-state "$D" 4221)" enabled
  }
  # Logger 9 last: once silent, it is not found again.
  cancel_read 0 "pages of a full memory"
  cancel_read 1 "fast blocks of a full memory"
  cancel_read 2 "a logger fallen silent"
  finish
fi
if [ "$check" = tunnel ]; then
  # One command to the simulated box; prints its answer.
  box_ctl() { python3 "$ptycom/../netbox/netbox_ctl.py" "$NETBOX_CONTROL" "$1"; }
  box_sent() { box_ctl tunnel-bus-sent; }
  box_ctl tunnel-bus >/dev/null
  settings "progmode=10 0" "channels=1 2 2 0 2 0 0 2" "devadr0=5" "devadr1=7" "devbd=3 0 2 3" \
    "icadr=127.0.0.1:$NETBOX_PORT" "icport=$NETBOX_TUNNEL" "icpass=pw"
  start
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  ui command MultMWCl 1512 >/dev/null
  ui command MultMWCl 1003 &
  n=""
  for _ in $(seq 1 50); do n=$(ui dialogs any | grep -i network | head -1); [ -n "$n" ] && break; sleep 0.2; done
  [ -n "$n" ] || { fail "no network-box dialog before the read-out: $(ui dialogs any)"; finish; exit 1; }
  ui deep-click "$n" 1
  wait_dialog "$D" || { fail "no read-out dialog over the box: $(ui dialogs any)"; finish; exit 1; }
  expect_eq "no COM port while the box carries the line" "$(ui deep-state "$D" 4274)" grey
  # The loggers taken off the box's line: the search says that nothing
  # answered.
  box_ctl clear >/dev/null
  ui click "$D" 4221
  expect_eq "nothing behind the box" "$(ui box Veltrano 60000 | tr -d '\r')" \
    "No device answered on the bus. Check the port, the speed and the address table."
  expect_eq "no logger listed" "$(ui list-items "$D" 4260)" ""
  box_ctl tunnel-bus >/dev/null
  ui click "$D" 4221
  wait_lines 90 4260 2
  ui list-items "$D" 4260 >"$out/tunnel_devices.txt"
  cat "$out/tunnel_devices.txt"
  expect_eq "the loggers over the box" "$(tr '\n' '|' <"$out/tunnel_devices.txt")" \
    "*  5. events, data points, spectrum|  7. events, spectrum|"
  ui answer Veltrano 1 10000 >/dev/null  # the clock warning
  # Both loggers read through the box into one memory file, whose records
  # are then listed.
  ui list-mark "$D" 4260 1 1
  wait_text 10 4250 2
  ui click "$D" 4270
  ui answer Veltrano 7 10000 >/dev/null  # one file for both
  file_dialog "Veltrano Save As" "$(win_path "$PWD/T.MDV")"
  wait_text 180 4275 "Content: "
  wait_lines 30 4260 2
  ui list-items "$D" 4260 >"$out/tunnel_records.txt"
  cat "$out/tunnel_records.txt"
  expect_eq "both loggers' records over the box" "$(grep -c '/' "$out/tunnel_records.txt")" 2
  [ "$(box_sent)" != 0 ] || fail "the loggers sent nothing into the tunnel"
  finish
fi
verdict "all $check checks passed"
