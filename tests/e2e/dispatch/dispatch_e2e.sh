#!/usr/bin/env bash
# End-to-end checks of the command dispatcher and the file dialogs.
# Usage: dispatch_e2e.sh CHECK BIN_DIR OUTPUT_DIR TEST_DRIVER_DIR
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
drivers=$4
mkdir -p "$out"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_begin "dispatch_e2e_$check" "$bin" dispatch_fixture.exe live_mdfdump.exe
source "$(dirname "$0")/../program_lib.sh"
fixture() { (cd data && wine ../dispatch_fixture.exe "$@" >/dev/null 2>&1); }
wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
# The file is opened, or saved, in the program's thread once the dialog has
# gone: the toolbar's state read through that thread tells when the data
# are open.
open_file() {  # name
  ui command MultMWCl 1001
  file_dialog "Veltrano Open" "$(win_path "data/$1")" || return 1
  wait_until 30 data_open || { fail "$1 did not open"; return 1; }
}
save_as() {  # name
  file_dialog "Veltrano Save As" "$(win_path "data/$1")" || return 1
  wait_until 30 data_open || { fail "no data open after saving $1"; return 1; }
}
# Answers every box that shows and prints their texts until one holds the
# text WANTED, which is answered with BUTTON where it is a question (then
# the boxes of 2 s more), for SECONDS at most. A box on the way whose text
# begins with none of the STARTs is one that the check did not expect, and
# fails it. A family change loads the new family's driver before its boxes
# come, which takes longer than any fixed time on a loaded machine.
boxes_until() {  # seconds wanted button|"" [start...]
  local end=$((SECONDS + $1)) wanted=$2 button=$3 text
  shift 3
  while [ $SECONDS -lt $end ]; do
    if ui dialogs any | grep -qx Veltrano && text=$(ui dialog-text Veltrano 65535); then
      case $text in
        *"$wanted"*)
          if [ -n "$button" ]; then ui answer Veltrano "$button" 1000; else ui box Veltrano 1000; fi
          answer_boxes 2 "$@"
          return 0 ;;
        *) ui box Veltrano 1000 && { expected_box "$text" "$@" || unexpected_box "$text"; } ;;
      esac
    else
      sleep 0.3
    fi
  done
  return 1
}
# The status line is painted, not a control: the program runs with Wine's
# font trace, whose text-output lines carry every text drawn.
trace=$work/text.trace
launch() {
  WINEDEBUG=-all,trace+font wine veltrano.exe "$@" 2> >(grep -a --line-buffered NtGdiExtTextOutW >"$trace") \
    >/dev/null &
  pids+=($!)
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready || { fail "the program did not get ready"; exit 1; }
}
mark() { wc -l <"$trace"; }
drawn_since() {  # mark: the texts drawn after it, one a line
  tail -n +$(($1 + 1)) "$trace" | sed -n 's/.*, L"\(.*\)", [0-9]*, [^,]*)$/\1/p'
}
expect_drawn() {  # what, mark, text: waits up to 5 s for the text to be drawn
  for _ in $(seq 1 25); do
    drawn_since "$2" | grep -qF -- "$3" && { echo "ok: $1"; return 0; }
    sleep 0.2
  done
  fail "$1: '$3' not drawn; drawn: $(drawn_since "$2" | tail -8 | tr '\n' '|')"
}
# The records of a data file as the data-file code reads them (family A's
# files), one line per record and channel: number, time, channel, values.
records() { wine live_mdfdump.exe "$1" 0 2>/dev/null | tr -d '\r' | awk 'NR > 1 { $1 = $1; print }'; }
# Records FIRST .. FIRST + COUNT - 1 of a dump, numbered from 0 again.
kept() {  # dump first count
  awk -v f="$2" -v n="$3" '$1 >= f && $1 < f + n { $1 = $1 - f; print }' "$1"
}
same_records() {  # what, expected dump, got dump
  if [ -s "$3" ] && cmp -s "$2" "$3"; then
    echo "ok: $1"
  else
    fail "$1: $(diff "$2" "$3" | head -6 | tr '\n' '|')"
  fi
}
count_of() { awk 'END { print $1 + 1 }' "$1"; }  # records of a dump
chosen_set() { ui combo MultMWCl 9998 | cut -d' ' -f1-2; }  # "set count" of the data-set selector
# A cut command at the cursor, its question answered Yes.
cut_here() {  # command, what
  ui command MultMWCl "$1"
  expect_eq "$2" "$(ui answer Veltrano 6 30000)" "The records outside the chosen range are removed from the data. Continue?"
}

case $check in
  files)
    fixture make RUN.MDF "Bench run 7" 30 || fail "fixture not made"
    launch
    ui command MultMWCl 1001
    wait_dialog "Veltrano Open" || exit 1
    expect_eq "data folder button" "$(ui deep-text "Veltrano Open" 3038)" "Data folder"
    # Selecting the file in the list shows its comment below.
    ui deep-key "Veltrano Open" SysListView32 36
    expect_soon "comment preview" 10 "Bench run 7" ui deep-text "Veltrano Open" 3034
    m=$(mark)
    ui click "Veltrano Open" 1
    expect_button "close enabled with a file open" 30 1004 enabled
    # The status line names the file, its record count and its interval.
    expect_drawn "status line: file" "$m" "File: RUN.MDF"
    expect_drawn "status line: records and interval" "$m" "Records: 30   every 1.0"
    expect_button "logger view shows the file" 10 1015 "enabled checked"
    ui combo MultMWCl 9998 >/dev/null && fail "a data-set selector for a file without data sets"
    ui shot MultMWCl "$out/file_open.bmp" >/dev/null
    # Saving under a new name gives what the data-file code gives.
    ui command MultMWCl 1005
    wait_dialog "Veltrano Save As" || exit 1
    # The save dialog offers the open file's comment for editing.
    expect_eq "comment in the save dialog" "$(ui deep-text "Veltrano Save As" 3034)" "Bench run 7"
    m=$(mark)
    save_as SAVED  # typed without extension: the filter's is appended
    expect_drawn "status line: the saved file is the open one" "$m" "File: SAVED.MDF"
    fixture saveas RUN.MDF REF_SAVED.MDF || fail "reference save-as failed"
    cmp -s data/SAVED.MDF data/REF_SAVED.MDF && echo "ok: saved file" || fail "saved file differs from the reference"
    cp data/SAVED.MDF data/SAVED_COPY.MDF
    # Cutting at the cursor (record 0) keeps one record, after the question.
    ui command MultMWCl 1304
    wait_dialog Veltrano && ui click Veltrano 6
    m=$(mark)
    save_as CUT.MDF
    expect_drawn "status line after cutting" "$m" "Records: 1 "
    fixture cut SAVED_COPY.MDF REF_CUT.MDF 0 || fail "reference cut failed"
    cmp -s data/CUT.MDF data/REF_CUT.MDF && echo "ok: cut file" || fail "cut file differs from the reference"
    grep -aq "NRec = 00000001" data/CUT.MDF || fail "cut file does not hold one record"
    m=$(mark)
    ui command MultMWCl 1004
    expect_button "close greyed again" 30 1004 grey
    expect_drawn "status line idle after closing" "$m" "Instrument:"
    expect_button "save greyed again" 10 1005 grey
    finish
    ;;
  datasets)
    fixture sets SETS.MDF || fail "fixture not made"
    launch
    open_file SETS.MDF
    expect_eq "selector on the first set" "$(chosen_set)" "0 2"
    m=$(mark)
    ui combo-pick MultMWCl 9998 1
    expect_soon "second set chosen" 30 "1 2" chosen_set
    expect_drawn "status line: records of the second set" "$m" "Records: 12 "
    # No later set: nothing changes, once the command has been handled.
    ui command-sent MultMWCl 9996 || fail "command 9996 not handled"
    expect_eq "no set after the last" "$(chosen_set)" "1 2"
    m=$(mark)
    ui command MultMWCl 9995
    expect_soon "previous set" 30 "0 2" chosen_set
    expect_drawn "status line: records of the first set" "$m" "Records: 30 "
    ui shot MultMWCl "$out/data_sets.bmp" >/dev/null
    # The selector and its buttons keep to the status line's right end when
    # the window changes its width.
    gap=$(ui right-gap MultMWCl 9996) || fail "no next-set button"
    ui resize MultMWCl 900 600 || fail "window not resized"
    expect_soon "next button at the right end after widening" 10 "$gap" ui right-gap MultMWCl 9996
    ui resize MultMWCl 760 560
    expect_soon "next button at the right end after narrowing" 10 "$gap" ui right-gap MultMWCl 9996
    ui command MultMWCl 1004
    expect_button "data closed" 30 1004 grey
    wait_until 10 eval '! ui combo MultMWCl 9998 >/dev/null' || fail "selector left after closing"
    finish
    ;;
  demo)
    launch demo
    m=$(mark)
    ui command MultMWCl 1002
    expect_button "stop enabled while recording" 30 1011 enabled
    expect_button "start pressed while online" 10 1002 "enabled checked"
    expect_drawn "status line while recording" "$m" "Recording since"
    # The recording runs for 3 s.
    sleep 3
    ui command MultMWCl 1011
    # Warnings of the acquisition (no data from a channel) are answered.
    answer_boxes 3 >/dev/null
    expect_button "save enabled after the recording" 30 1005 enabled
    ui shot MultMWCl "$out/demo_stopped.bmp" >/dev/null
    ui command MultMWCl 1005
    save_as DEMO.MDF
    answer_boxes 2 >/dev/null
    n=$(records_of data/DEMO.MDF)
    [ "${n:-0}" -gt 0 ] && echo "ok: demonstration recording saved ($n records)" || fail "no saved demonstration recording"
    # A second measurement after the saved one: the first closes without a
    # question, the second recording runs, is stopped and saved.
    m=$(mark)
    ui command MultMWCl 1002
    # A question would hold the start: the recording would not run.
    expect_button "stop enabled in the second recording" 30 1011 enabled
    ui dialogs any | grep -qx Veltrano && fail "a question before a saved recording was closed"
    expect_drawn "status line in the second recording" "$m" "Recording since"
    # The recording runs for 4 s.
    sleep 4
    m=$(mark)
    ui command MultMWCl 1011
    expect_button "the second recording stopped" 30 1011 grey
    answer_boxes 2 >/dev/null
    # The stopped recording is read back from its temporary file.
    expect_drawn "second recording shown as stored values" "$m" "Stored values"
    ui command MultMWCl 1005
    save_as DEMO2.MDF
    answer_boxes 2 >/dev/null
    n=$(records_of data/DEMO2.MDF)
    [ "${n:-0}" -gt 0 ] && echo "ok: second recording saved ($n records)" || fail "no saved second recording"
    m=$(mark)
    # Saved: the data close without a question.
    ui command MultMWCl 1004
    expect_button "idle after closing" 30 1004 grey
    ui dialogs any | grep -qx Veltrano && fail "a question on closing the saved recording"
    expect_drawn "status line idle after closing" "$m" "Instrument:"
    finish
    ;;
  family)
    # The test driver VELTD_I.DLL answers family K's identity.
    cp "$drivers/VELTD_I.DLL" "$work/VELTD_I.DLL"
    rm -f VELTRANO.INI
    launch
    m=$(mark)
    ui command MultMWCl 1039  # family K, asked with OK and Cancel
    boxes=$(boxes_until 60 '"Bus data loggers"' 1)
    echo "$boxes"
    grep -q '"Bus data loggers"' <<<"$boxes" || fail "no question before the family change"
    expect_drawn "status line names the new family" "$m" "Instrument:   Bus data loggers"
    ui command MultMWCl 1037  # family I, asked: its driver answers a wrong identity
    boxes=$(boxes_until 60 '"Bus multimeters, scanner and calibrator"' 1 \
      "The driver library VELTD_I.DLL does not belong to this program version.")
    grep -q "VELTD_I.DLL" <<<"$boxes" || boxes+=$'\n'$(boxes_until 60 VELTD_I.DLL "")
    echo "$boxes"
    grep -q "VELTD_I.DLL" <<<"$boxes" || fail "no message for the wrong identity"
    ui wait MultMWCl 2000 || fail "the program ended after a failed family change"
    finish
    family=$(tr -d '\r' < VELTRANO.INI | grep -i '^progmode' | head -1)
    echo "settings: $family"
    case "$family" in *K*|*10*) echo "ok: family K kept" ;; *) fail "family not kept: $family" ;; esac
    ;;
  familyclear)
    # Family I with a user scale and a linearisation table on channel 1, a
    # trigger limit in a function that family K's table does not reach (row
    # 53, amperes) beside one in a function it has (row 4), and the bus
    # address 1, which family K does not accept. A start without a change
    # keeps them all; after the change to family K only the second limit is
    # left, and the address table holds family K's default.
    printf '3 mA TANK L \r\n0   100\r\n10   120\r\n30   130\r\n' >TANK.MDL
    printf '[Veltrano]\r\nprogmode=8 0\r\nscale1=1 0 V 2 V 0 V 2 V\r\nlut1=1 [TANK] TANK.MDL\r\n%s\r\n%s\r\ndevadr0=1\r\n' \
      "lalarm1= 1.000 53" "halarm1= 5.000 4" >VELTRANO.INI
    key() { tr -d '\r' <VELTRANO.INI | sed -n "s/^$1=//p" | head -1; }
    kept() {  # what: the keys as the settings file holds them
      echo "$1: scale1=$(key scale1) lut1=$(key lut1) lalarm1=$(key lalarm1) halarm1=$(key halarm1) devadr0=$(key devadr0)"
    }
    launch
    finish
    kept "without a change"
    expect_eq "user scale kept" "$(key scale1 | cut -d' ' -f1)" 1
    case $(key lut1) in "1 [TANKL] "*TANK.MDL) echo "ok: table kept" ;; *) fail "table not kept: $(key lut1)" ;; esac
    expect_eq "limit kept" "$(key lalarm1 | xargs)" "1.000 53"
    expect_eq "family I address kept" "$(key devadr0)" 1
    launch
    m=$(mark)
    ui command MultMWCl 1039  # family K, asked with OK and Cancel
    boxes=$(boxes_until 60 '"Bus data loggers"' 1)
    grep -q '"Bus data loggers"' <<<"$boxes" || fail "no question before the family change: $boxes"
    expect_drawn "status line names family K" "$m" "Instrument:   Bus data loggers"
    finish
    kept "after the change"
    expect_eq "user scale forgotten" "$(key scale1 | cut -d' ' -f1)" 0
    case $(key lut1) in *TANK*) fail "the table is still named: $(key lut1)" ;; *) echo "ok: table and its file forgotten" ;; esac
    expect_eq "limit beyond family K's table off" "$(key lalarm1)" ""
    expect_eq "limit within family K's table kept" "$(key halarm1 | xargs)" "5.000 4"
    expect_eq "family K's default address" "$(key devadr0)" 2
    ;;
  cut)
    # Cutting at the cursor is offered in the logger and the Y-t recorder of
    # stored data; after the question, the data hold exactly the records
    # kept, with their times and values.
    fixture make RUN.MDF "Cut run" 30 || fail "fixture not made"
    launch
    expect_eq "cut not offered while idle" "$(offered 1303)" 0
    open_file RUN.MDF
    records data/RUN.MDF >run.dump
    for id in 1303 1304; do expect_eq "command $id offered in the logger" "$(offered $id)" 1; done
    # The cursor four rows down: the four records before it go.
    logger_down 4
    m=$(mark)
    cut_here 1303 "question before cutting"
    save_as FRONT.MDF
    expect_drawn "status line after cutting the front" "$m" "Records: 26 "
    records data/FRONT.MDF >front.dump
    kept run.dump 4 26 >want.dump
    same_records "records 4 to 29 kept with their times" want.dump front.dump
    ui shot MultMWCl "$out/cut_front.bmp" >/dev/null
    # The logger now starts at the record of the cursor, the cursor on it:
    # two rows down and the rest is cut off behind record 2.
    logger_down 2
    cut_here 1304 "question before cutting the back"
    save_as BACK.MDF
    records data/BACK.MDF >back.dump
    kept front.dump 0 3 >want.dump
    same_records "records 0 to 2 kept after the cursor moved on from the cut" want.dump back.dump
    # In the Y-t recorder the cursor's record is the last one kept.
    ui command MultMWCl 1062
    expect_button "the data closed unsaved" 30 1004 grey
    open_file FRONT.MDF
    ui command MultMWCl 1013
    wait_until 30 ui child MultMWCl MultYtRecWCl >/dev/null || fail "no Y-t recorder"
    for id in 1303 1304; do expect_soon "command $id offered in the Y-t recorder" 10 1 offered $id; done
    # Each key is handled before the next, and before the cut.
    for _ in 1 2 3 4 5; do ui child-send MultMWCl MultYtRecWCl 256 39 0 >/dev/null; done  # VK_RIGHT
    cut_here 1304 "question in the Y-t recorder"
    save_as YT.MDF
    records data/YT.MDF >yt.dump
    n=$(count_of yt.dump)
    [ "$n" -gt 1 ] && [ "$n" -lt 26 ] && echo "ok: the Y-t cursor kept $n records" || fail "the Y-t cursor kept $n records"
    kept front.dump 0 "$n" >want.dump
    same_records "the first $n records kept in the Y-t recorder" want.dump yt.dump
    ui command MultMWCl 1014
    wait_until 30 ui child MultMWCl MultXyRecWCl >/dev/null || fail "no X-Y recorder"
    for id in 1303 1304; do expect_soon "command $id not offered in the X-Y recorder" 10 0 offered $id; done
    ui command MultMWCl 1062
    expect_button "the data closed unsaved" 30 1004 grey
    finish
    ;;
  cutlive)
    # A stopped recording is cut in its temporary file, without a file
    # dialog; saved afterwards it holds exactly the records kept.
    launch demo
    ui command MultMWCl 1002
    expect_button "recording" 30 1011 enabled
    expect_eq "cut not offered while recording" "$(offered 1303)" 0
    # The recording runs until its temporary file (the check started
    # without one) holds 6 records.
    temp_file() { find "${WINEPREFIX:-$HOME/.wine}/drive_c/users" -iname 'MUL*.TMP' 2>/dev/null | head -1; }
    wait_until 60 eval '[ -n "$(temp_file)" ] && [ "$(header_count "$(temp_file)")" -ge 6 ]' ||
      fail "the recording's temporary file holds fewer than 6 records"
    ui command MultMWCl 1011
    expect_button "the recording stopped" 30 1011 grey
    answer_boxes 2 >/dev/null
    # The recording as it stands, read from its temporary file.
    cp "$(temp_file)" data/FULL.TMP 2>/dev/null || fail "no temporary recording file"
    records data/FULL.TMP >full.dump
    total=$(count_of full.dump)
    [ "$total" -ge 5 ] || fail "only $total records recorded"
    for id in 1303 1304; do expect_soon "command $id offered for the stopped recording" 10 1 offered $id; done
    logger_key 36  # VK_HOME: the cursor on the first record
    logger_down 2
    m=$(mark)
    cut_here 1303 "question before cutting the recording"
    # A file dialog would hold the cut: the status line would not change.
    expect_drawn "status line after cutting the recording" "$m" "Records: $((total - 2)) "
    ui dialogs any | grep -qx "Veltrano Save As" && fail "a file dialog for cutting the recording"
    logger_down 2
    cut_here 1304 "question before cutting the back"
    ui command MultMWCl 1005
    save_as CUTL.MDF
    records data/CUTL.MDF >cut.dump
    kept full.dump 2 3 >want.dump
    same_records "records 2 to 4 of the recording saved with their times" want.dump cut.dump
    ui command MultMWCl 1062
    expect_button "the data closed unsaved" 30 1004 grey
    finish
    ;;
  menus)
    # The demonstration show's queries answer with the command's state: the
    # toolbar button's, else the menu item's, else an open dialog's control.
    launch
    # The first command closes the start panel (1105 would offer the tours).
    ui command MultMWCl 0
    expect_soon "open file ready" 10 1 offered 1001
    expect_eq "pointer moved to the open button" "$(ui ask MultMWCl 1910 1001)" "1 button"
    expect_eq "close not ready while idle" "$(ui ask MultMWCl 1909 1004 | cut -d' ' -f1)" "0"
    expect_eq "about (menu item only) ready" "$(ui ask MultMWCl 1909 1010 | cut -d' ' -f1)" "1"
    # Commands with nothing to act on while idle (the print-outs, 1521 by
    # its rule) or whose feature is not built yet are grey, items and buttons.
    for id in 1006 1007 1008 1521 1536; do
      expect_eq "command $id not offered" "$(ui ask MultMWCl 1909 $id | cut -d' ' -f1)" "0"
    done
    for id in 1007 1008; do
      expect_eq "button $id grey" "$(ui button-state MultMWCl $id)" "grey"
    done
    # Posted all the same (as a show or another window may), the picture
    # print-out opens nothing while idle.
    # Handled at once: a dialog that it opened would hold the command.
    ui command-sent MultMWCl 1007 || fail "command 1007 not handled within 60 s"
    expect_eq "nothing opened by command 1007 while idle" "$(ui dialogs any)" ""
    ui dialogs any | while IFS= read -r d; do ui click "$d" 2 >/dev/null; done
    # The channel set-up is offered in both of its layouts; the update while
    # idle; reading memory (the family's read-out dialog).
    expect_eq "button 1003 offered" "$(ui button-state MultMWCl 1003)" "enabled"
    for id in 1019 1535 1506 1003 1061; do
      expect_eq "command $id offered" "$(ui ask MultMWCl 1909 $id | cut -d' ' -f1)" "1"
    done
    # With the about box open, its controls answer.
    ui command MultMWCl 1010
    wait_until 30 eval '[ -n "$(ui dialogs any)" ]'
    box=$(ui dialogs any | head -1)
    [ -n "$box" ] || fail "no about box"
    expect_eq "about box's OK ready" "$(ui ask MultMWCl 1909 1 | cut -d' ' -f1)" "1"
    expect_eq "pointer moved to the about box's OK" "$(ui ask MultMWCl 1910 1)" "1 control"
    expect_eq "no such control in the about box" "$(ui ask MultMWCl 1909 4242 | cut -d' ' -f1)" "0"
    expect_eq "open file not ready behind the about box" "$(ui ask MultMWCl 1909 1001 | cut -d' ' -f1)" "0"
    [ -n "$box" ] && ui click "$box" 1 >/dev/null && { wait_gone "$box" || fail "the about box stays"; }
    finish
    # Interval and recording size are offered again after a measurement.
    launch demo
    expect_eq "interval offered while idle" "$(ui button-state MultMWCl 1017)" "enabled"
    ui command MultMWCl 1002
    expect_button "interval grey while measuring" 30 1017 grey
    expect_button "size grey while measuring" 10 1018 grey
    ui command MultMWCl 1062
    answer_boxes 2 >/dev/null
    expect_button "idle again" 30 1004 grey
    expect_button "interval offered after the measurement" 10 1017 enabled
    expect_button "size offered after the measurement" 10 1018 enabled
    finish
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
verdict "all $check checks passed"
