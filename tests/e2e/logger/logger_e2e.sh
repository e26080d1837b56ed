#!/usr/bin/env bash
# The logger inside veltrano.exe, driven from outside.
# Usage: logger_e2e.sh BIN_DIR OUTPUT_DIR
# Runs in a copy of the program folder and ends every program it started.
set -u
bin=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin logger_e2e "$bin" yt_fixture.exe
source "$here/../program_lib.sh"
# The read-only folder below is made immutable; the folder is removed at exit.
trap 'chattr -i "$work/data/RO" 2>/dev/null; cleanup' EXIT

wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
wait_file() {  # path
  for _ in $(seq 1 50); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}
post() { ui child-post MultMWCl MultLogWCl "$@" >/dev/null; }

fixture() { (cd data && wine ../yt_fixture.exe "$@" >/dev/null 2>&1) || fail "fixture $2 not made"; }
fixture sine SINE.MDF
fixture golden GOLDEN.MDF
fixture sine BIG.MDF 70000
# The export's decimal separator comes from the locale: the golden file has ".".
export LC_ALL=C.UTF-8
rm -f VELTRANO.INI
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready || { fail "the program did not get ready"; exit 1; }
ui resize MultMWCl 900 640 >/dev/null
save_as() {  # whole path: the export dialog's answer
  file_dialog "Veltrano Save As" "$1"
}
open_in_logger() {  # name: the recording opened and shown in the logger
  ui command MultMWCl 1001
  file_dialog "Veltrano Open" "$(win_path "data/$1")" || exit 1
  wait_until 60 data_open || fail "$1 did not open"
  answer_boxes 1 >/dev/null
  ui command MultMWCl 1015
  for _ in $(seq 1 50); do ui child MultMWCl MultLogWCl && break; sleep 0.2; done
  ui child MultMWCl MultLogWCl || { fail "no logger window for $1"; exit 1; }
  program_caught_up
}
open_in_logger SINE.MDF
ui shot-child MultMWCl MultLogWCl "$out/table.bmp" >/dev/null || fail "no picture of the table"
ui shot-child MultMWCl MultLogAdWCl "$out/header.bmp" >/dev/null || fail "no picture of the header"

# Status-bar hints: a row gives its time, a column of the header its channel.
rh=$(python3 "$here/check_export.py" rowheight "$out/table.bmp")
hint=$(hover_hint MultLogWCl 40 $((2 + rh / 2)) '*:*:*')
echo "row hint: $hint"
[[ "$hint" == *:*:* ]] && echo "ok: row hint" || fail "row hint '$hint'"
hint=$(hover_hint MultLogAdWCl 200 40 'Channel*')
echo "column hint: $hint"
[[ "$hint" == Channel* ]] && echo "ok: column hint" || fail "column hint '$hint'"

# The whole recording into a text file.
ui command MultMWCl 1305
file_dialog "Veltrano Save As" "$(win_path data/SINE.TXT)" || exit 1
wait_file data/SINE.TXT && file_written data/SINE.TXT || fail "no text file"
python3 "$here/check_export.py" file data/SINE.TXT 2000 && echo "ok: text file" || fail "text file"

# Rows 2 to 4 of the page by a drag, after the copy command armed the selection.
# The command and the mouse messages are posted to windows of one thread:
# they come in their order.
ui command MultMWCl 1301
h=$(python3 "$here/check_export.py" rowheight "$out/table.bmp")
post 0x201 1 $(( (2 * h + 2 + h / 2) * 65536 + 40 ))   # WM_LBUTTONDOWN on row 2
post 0x200 1 $(( (4 * h + 2 + h / 2) * 65536 + 40 ))   # WM_MOUSEMOVE to row 4
post 0x202 0 $(( (4 * h + 2 + h / 2) * 65536 + 40 ))   # WM_LBUTTONUP
clip_rows() { ui clipboard "$out/clipboard.txt" && python3 "$here/check_export.py" clip "$out/clipboard.txt" 3 >/dev/null 2>&1; }
wait_until 10 clip_rows || ui clipboard "$out/clipboard.txt" || fail "no clipboard text"
python3 "$here/check_export.py" clip "$out/clipboard.txt" 3 && echo "ok: clipboard rows" || fail "clipboard rows"

# A small recording exported as text: byte for byte the golden file (three
# header lines, millivolts with "E-3", " " for the missing value, CR LF).
# On the way the save into a read-only folder fails: message 6004, no file
# left there, and the dialog comes again.
open_in_logger GOLDEN.MDF
# Whole paths: the dialog starts in the folder of the last answer.
dir="Z:${PWD//\//\\}\\data"
mkdir data/RO
chmod 555 data/RO
chattr +i data/RO 2>/dev/null  # root may write into any folder otherwise
ui command MultMWCl 1305
if touch data/RO/probe 2>/dev/null; then
  rm -f data/RO/probe
  echo "skipped: the read-only folder (no folder here is read-only for this user)"
elif save_as "$dir\\RO\\GOLDEN.TXT"; then
  box=$(ui box Veltrano 5000)
  echo "$box" | grep -q "Error while writing the file .*RO.GOLDEN.TXT" && echo "ok: read-only folder" ||
    fail "read-only folder: box '$box'"
fi
save_as "$dir\\GOLDEN.TXT" && wait_file data/GOLDEN.TXT || fail "no golden export"
chattr -i data/RO 2>/dev/null
[ -z "$(ls -A data/RO)" ] || fail "a file in the read-only folder"
file_written data/GOLDEN.TXT
sheet=""
if cp data/GOLDEN.TXT "$out/golden_export.txt"; then
  cmp "$here/golden_export.txt" data/GOLDEN.TXT && echo "ok: golden export" || fail "export differs from the golden file"
  # A spreadsheet reads the same file's numbers (in the background meanwhile).
  # The 32-bit test guest has no spreadsheet program; the host's run checks it.
  if [ -n "${VT_IN_GUEST:-}" ] && ! command -v soffice >/dev/null; then
    echo "skip: spreadsheet (no spreadsheet program in the test guest)"
  else
    python3 "$here/spreadsheet_check.py" "$out/golden_export.txt" "$out/sheet" >"$out/sheet.log" 2>&1 &
    sheet=$!
  fi
fi

# All 70,000 records of a long recording to the clipboard: only 65530 fit
# (going on is answered Yes), and the question that follows is answered No,
# so the clipboard keeps the rows copied before.
open_in_logger BIG.MDF
ui command MultMWCl 1302
box=$(ui answer Veltrano 6 5000)
echo "$box" | grep -q "65530 of the 70000" && echo "ok: too many rows" || fail "70000 rows: box '$box'"
box=$(ui answer Veltrano 7 5000)
echo "$box" | grep -q "Copy 65530 records" && echo "ok: copy question" || fail "65530 rows: box '$box'"
# The No is taken up (and nothing copied) once the program takes messages again.
program_caught_up
ui clipboard "$out/clipboard_after.txt" && cmp -s "$out/clipboard.txt" "$out/clipboard_after.txt" &&
  echo "ok: clipboard kept" || fail "the clipboard changed without a Yes"

# The cursor on the last record (End in the logger), then the Y-t recorder
# and its whole-file zoom: the traces fill the plot from the first to the
# last record, not a window centred on the cursor with its right half empty.
post 0x100 0x23 0  # WM_KEYDOWN, VK_END
ui command MultMWCl 1013
for _ in $(seq 1 50); do ui child MultMWCl MultYtRecWCl && break; sleep 0.2; done
ui command MultMWCl 1207
expect_button "whole-file zoom chosen" 10 1207 "enabled checked"
# The picture is taken again while its traces do not fill the plot (15 s at
# most): the recorder may draw the zoom after its button shows it.
extent=""
rm -f "$out/whole_after_end.bmp"
whole_drawn() {
  ui shot-child MultMWCl MultYtRecWCl "$out/whole_after_end.bmp" >/dev/null || return 1
  extent=$(python3 "$here/trace_extent.py" "$out/whole_after_end.bmp")
  read -r first last <<<"$extent"
  awk -v a="$first" -v b="$last" 'BEGIN { exit !(a <= 0.02 && b >= 0.98) }' 2>/dev/null
}
if wait_until 15 whole_drawn; then
  echo "ok: whole-file zoom after End shows the whole recording ($extent)"
elif [ -s "$out/whole_after_end.bmp" ]; then
  fail "whole-file zoom after End: traces over '$extent' of the plot"
else
  fail "no picture of the recorder"
fi

ui wait MultMWCl 1000 >/dev/null || fail "program ended"
finish
if [ -n "$sheet" ]; then
  wait "$sheet" && cat "$out/sheet.log" || { cat "$out/sheet.log"; fail "spreadsheet"; }
fi
[ "$failures" -eq 0 ]
