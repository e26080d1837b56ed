#!/usr/bin/env bash
# The continuous print-out (command 1521) of veltrano.exe on a PostScript
# file printer, driven from outside; the pages are rendered by Ghostscript
# and checked by their pixels. One program start, behind the simulated
# adapter on COM1 (family I, two meters):
#   1. the fixture recording STRIP.MDF (10 minutes at 1 s, two channels and
#      one calculated channel, its print-out settings in the file: 30 mm/min,
#      two bands) printed whole: landscape pages, as many as 300 mm of paper
#      need, the traces in their bands at the rows their values give, each
#      page headed by its number and the proposed title, which names the
#      file; option 5154 grey while the Y-t recorder does not show the file;
#   2. the same with solid grid lines (option 5155); then, with the Y-t
#      recorder shown, option 5154: only its window's records, one page;
#   3. a live measurement (sampling every second) printed at 5 mm/s: a speed
#      beyond the live limit gets message 7892; the interval is too long for
#      the speed (question 7891): Cancel keeps the dialog, Yes opens the rate
#      dialog and asks again, No takes the proposal; stopped with command
#      1011, the last, partial page is printed with both channels, the job
#      ends and the program takes commands again;
#   4. a live print-out whose progress dialog's button is pressed twice: the
#      job is aborted with message 6009 and the program carries on.
# Usage: contprint_e2e.sh BIN_DIR OUTPUT_DIR SOURCE_DIR
set -u
bin=$1
out=$2
src=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"

if [ "${CONTPRINT_INNER:-}" = "" ]; then
  # Two meters with readings that step every 2 s, repeated.
  script=$(check_temp contprint_adapter_XXXX.txt)
  cat >"$script" <<'SCRIPT'
1 3 2 01.000 40
1 3 2 02.000 40
1 3 2 -01.000 40
2 3 2 -02.000 40
2 3 2 00.500 40
2 3 2 02.500 40
SCRIPT
  CONTPRINT_INNER=1 VT_ADAPTER_SCRIPT=$script VT_ADAPTER_PERIOD=0.05 VT_ADAPTER_LOOP=1 \
    python3 "$src/tools/ptycom/adapter_devices.py" --com COM1 --device adapter -- bash "$0" "$@"
  code=$?
  rm -f "$script"
  exit $code
fi

e2e_begin contprint_e2e "$bin" yt_fixture.exe file_printer_fixture.exe
source "$(dirname "$0")/../program_lib.sh"
# Ends the program, answering what it asks on the way out.
finish() { close_program; }
# The file printer writes into the check's folder, so that the print-out
# goes with it, also when the check is ended at its limit.
port_file=$work/contprint.ps
dlg="Veltrano Continuous print-out"
check() { python3 "$here/contprint_check.py" "$@" || fail "contprint_check $*"; }
opened() {
  for _ in $(seq 1 75); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "dialog $1 did not open"
  return 1
}
# Command 1521 and its dialog; "grid" ticks option 5155.
open_dialog() {  # [grid]
  rm -f "$port_file"
  ui command MultMWCl 1521
  opened "$dlg" || return 1
  [ "${1:-}" = grid ] && ui click "$dlg" 5155 >/dev/null
  return 0
}
# OK in the print dialog.
confirm_print() {
  opened "Print" || return 1
  ui click "Print" 1
}
# Command 1521, OK in its dialog and in the print dialog.
start_print() {  # [grid]
  open_dialog "$@" || return 1
  ui click "$dlg" 1
  confirm_print
}
text_of() { grep -m1 "^$1"$'\t' "$src/lang/en/$2.txt" | cut -f2; }
# The dialog opened with option 5154 offered: the dialog takes the records
# that the Y-t recorder shows when it opens, and the recorder knows them
# once it has drawn the file; while it is grey the dialog is cancelled and
# opened again, 30 s at most.
open_with_recorder_range() {
  local end=$((SECONDS + 30))
  while open_dialog; do
    [ "$(ui deep-state "$dlg" 5154)" = enabled ] && { echo "ok: 5154 offered with the Y-t recorder"; return 0; }
    ui click "$dlg" 2
    wait_gone "$dlg"
    [ $SECONDS -lt $end ] || break
    sleep 0.5
  done
  fail "5154 not offered with the Y-t recorder"
  return 1
}
# Waits (up to SECONDS) for the end of the job, keeps the PostScript as
# NAME.ps and renders it to NAME-1.bmp, NAME-2.bmp ...
print_end() {  # name seconds
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ] && ! grep -q "%%EOF" "$port_file" 2>/dev/null; do sleep 0.3; done
  grep -q "%%EOF" "$port_file" 2>/dev/null || { fail "$1: the print job did not end"; return 1; }
  cp "$port_file" "$out/$1.ps"
  rm -f "$out/$1"-*.bmp "$out/$1"-*.png
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bmp16m -r100 -sOutputFile="$out/$1-%d.bmp" "$out/$1.ps" ||
    fail "$1: the print-out does not render"
  grep -q '^%%Orientation: Landscape' "$out/$1.ps" || fail "$1: not landscape"
  # Times New Roman reaches the printer as the font it is mapped to.
  grep -qi 'Liberation.*Serif' "$out/$1.ps" || fail "$1: the print font is not Liberation Serif"
}
pages() { grep -c '^%%Page:' "$out/$1.ps"; }

test_printer "$port_file" "$src/tests/win/common/test_printer.ppd" ||
  { fail "no file printer"; exit 1; }
(cd data && wine ../yt_fixture.exe strip STRIP.MDF >/dev/null 2>&1) || fail "fixture STRIP.MDF not made"
printf '[Veltrano]\r\nprogmode=8 0\r\nchannels=3 2 0 0 2 0 0 0\r\nchK74=0 4 8 12 16 20 24 28 32 36\r\nrate=1.00e+00\r\nview=1 0 0\r\ntrig=0 0 1 0\r\nhyst=0 0\r\n' >VELTRANO.INI
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready
ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
expect_eq "1521 grey while idle" "$(offered 1521)" 0

# 1. The recording, whole.
ui command MultMWCl 1001
opened "Veltrano Open" && {
  ui deep-set "Veltrano Open" 1148 STRIP.MDF >/dev/null || ui deep-set "Veltrano Open" 1152 STRIP.MDF >/dev/null
  ui click "Veltrano Open" 1
}
dialog_done "Veltrano Open"
answer_boxes 1 >/dev/null
# The options dialog with the recording open: the proposed title names the
# file, and "only the records the recorder shows" waits for the recorder.
open_dialog && {
  title=$(ui deep-text "$dlg" 3410)
  [[ $title == *"  $(text_of 6017 shell) STRIP.MDF" ]] && echo "ok: the title names the file" ||
    fail "the title does not name the file: '$title'"
  expect_eq "5154 grey without the Y-t recorder" "$(ui deep-state "$dlg" 5154)" "grey"
  ui click "$dlg" 2
}
start_print && print_end strip 90 && {
  # 600 s at 0.5 mm/s: 300 mm of paper on pages whose printable width is
  # less than A4's 297 mm: two pages.
  expect_eq "recording: pages" "$(pages strip)" 2
  check strip "$out/strip-1.bmp" 1
  check strip "$out/strip-2.bmp" 2
  # Band 1 (channel 1 alone) labels its scale in volts.
  check labels "$out/strip.ps"
  # Each page's header: the page word, a blank and the number, then the
  # title with the file's name.
  texts=$(python3 "$here/contprint_check.py" texts "$out/strip.ps")
  for n in 1 2; do
    grep -qx "$(text_of 7895 print) $n" <<<"$texts" && echo "ok: page $n headed by its number" ||
      fail "no header of page $n"
  done
  expect_eq "titles naming the file" "$(grep -c "  $(text_of 6017 shell) STRIP\.MDF\$" <<<"$texts")" 2
}
expect_soon "1521 offered again after the job" 10 1 offered 1521
check grid "$out/strip-1.bmp" marks

# 2. The recording with solid grid lines.
start_print grid && print_end gridlines 90 && {
  check strip "$out/gridlines-1.bmp" 1
  check grid "$out/gridlines-1.bmp" lines
}
expect_soon "1521 offered again after the grid lines" 10 1 offered 1521

# 2b. Only the records the Y-t recorder shows (option 5154): offered once the
# recorder shows the file; its 100 s window fits one page.
ui command MultMWCl 1013
wait_until 10 ui child MultMWCl MultYtRecWCl >/dev/null || fail "no Y-t recorder"
open_with_recorder_range && {
  ui click "$dlg" 5154 >/dev/null
  ui click "$dlg" 1
  confirm_print
} && print_end shown 90 && expect_eq "the recorder's records: pages" "$(pages shown)" 1
expect_soon "1521 offered again after the recorder's records" 10 1 offered 1521
ui command MultMWCl 1012

# 3. Live, stopped with 1011.
close_data
answer_boxes 1 >/dev/null
ui command MultMWCl 1002
expect_eq "measurement runs" "$(stop_button enabled)" "enabled"
# A box's text, answered with button ID (2 Cancel, 6 Yes, 7 No).
answered() { ui answer Veltrano "$1" 10000 | head -1; }
too_long=$(text_of 7891 cont_print | cut -d. -f1)
open_dialog && {
  ui deep-set "$dlg" 5150 600 >/dev/null  # mm/min: 10 mm/s
  ui click "$dlg" 1
  expect_eq "10 mm/s live: message 7892" "$(answered 1 | cut -d' ' -f1-4)" "$(text_of 7892 cont_print | cut -d' ' -f1-4)"
  ui deep-set "$dlg" 5150 300 >/dev/null  # 5 mm/s: 0.5 s of paper per 2.5 mm
  ui click "$dlg" 1
  expect_eq "1 s for 5 mm/s: question 7891" "$(answered 2 | cut -d. -f1)" "$too_long"
  # Once the program has taken the answer up, the dialog has closed, or stays.
  program_caught_up
  ui dialogs any | grep -qx "$dlg" && echo "ok: Cancel keeps the dialog" || fail "Cancel closed the dialog"
  ui click "$dlg" 1
  answered 6 >/dev/null
  opened "Veltrano Sampling interval" && {
    ui deep-set "Veltrano Sampling interval" 3204 2 >/dev/null
    ui click "Veltrano Sampling interval" 1
  }
  expect_eq "2 s from the rate dialog: asked again" "$(answered 7 | cut -d. -f1)" "$too_long"
  confirm_print
} && {
  # The live print-out runs for 6 s.
  sleep 6
  ui command MultMWCl 1011
  print_end live 30 && {
    expect_eq "live: one page" "$(pages live)" 1
    check live "$out/live-1.bmp"
  }
}
answer_boxes 2 >/dev/null
expect_button "measurement stopped" 30 1011 grey
expect_button "1002 offered again" 10 1002 enabled

# 4. Live, the progress dialog's button pressed twice: the first press asks
# for the last page, the second closes the dialog and aborts the job.
ui command MultMWCl 1002
# The recording of the first measurement is not kept.
said=$(ui answer Veltrano 7 5000 | head -1)
[ -n "$said" ] && echo "answered No: $said"
expect_eq "second measurement runs" "$(stop_button enabled)" "enabled"
start_print && {
  shown=""
  for _ in $(seq 1 50); do
    ui dialog-text Veltrano 7102 >/dev/null 2>&1 && { shown=1; break; }
    sleep 0.2
  done
  [ -n "$shown" ] || fail "no progress dialog"
  # The job runs for 2 s before the presses.
  sleep 2
  ui click Veltrano 1 2
  said=$(box_after_progress)
  expect_eq "pressed twice: message 6009" "$said" "$(text_of 6009 print | sed 's/%s//')"
  expect_soon "1521 offered again after the abort" 10 1 offered 1521
}
ui command MultMWCl 1011
answer_boxes 2 >/dev/null
close_data
answer_boxes 1 >/dev/null
finish
for f in "$out"/*.bmp; do
  [ -f "$f" ] && command -v convert >/dev/null && convert "$f" "${f%.bmp}.png" && rm -f "$f"
done
verdict PASS
