#!/usr/bin/env bash
# The logger inside veltrano.exe under a German Windows locale, whose
# international settings give the decimal comma: the table's cells and
# times, the copy of rows to the clipboard, the text export and the reading
# listing of the rows selected in the logger all show the comma; the export
# holds the golden file's text with the comma (golden_export_de.txt).
# Usage: logger_locale_e2e.sh BIN_DIR OUTPUT_DIR SOURCE_DIR
# Runs in a copy of the program folder, with a PostScript file printer, and
# ends every program it started.
set -u
check=logger_e2e_locale
bin=$1
out=$2
src=$3
ppd=test_printer.ppd
logger_dir=$(cd "$(dirname "$0")" && pwd)
source "$logger_dir/../print/print_lib.sh"
source "$logger_dir/../locale_lib.sh"
mkdir -p "$out"

# Every Wine program of the check starts in the German locale, the program
# as the UI driver and the printer's tool: a start in another locale would
# set the international settings back. Wine's own dialogs then speak German:
# its print dialog is "Drucken".
locales=$(check_temp -d locale_XXXX)
if ! make_locales "$locales" de_DE.UTF-8; then
  # The 32-bit test guest has no locale definitions; the host's run checks it.
  if [ -n "${VT_IN_GUEST:-}" ]; then
    echo "skip: no German locale in the test guest"
    exit 0
  fi
  echo "FAIL: the locale de_DE.UTF-8 cannot be made (localedef, Debian's package locales)"
  exit 1
fi
wine() { env -u LC_ALL LOCPATH="$locales" LANG=C.UTF-8 LC_CTYPE=de_DE.UTF-8 wine "$@"; }
print_dialog=Drucken
print_begin "$check"

# What the program reads: win.ini's [intl] "sDecimal", which Wine keeps as
# the international settings of the user's locale.
sdecimal=$(wine reg query 'HKCU\Control Panel\International' /v sDecimal | tr -d '\r' | awk '$1 == "sDecimal" { print $3 }')
[ "$sdecimal" = "," ] || { fail "the international settings give sDecimal '$sdecimal', not ','"; exit 1; }

fixture golden GOLDEN.MDF
start_sized
open_file GOLDEN.MDF
ui command MultMWCl 1015
child_shown MultLogWCl || exit 1

# The table, read off its picture once its rows are painted: every
# separator of the values and times is a comma.
marks() {
  ui shot-child MultMWCl MultLogWCl "$out/table.bmp" >/dev/null &&
    read -r _ commas _ points < <(python3 "$logger_dir/separator_marks.py" "$out/table.bmp") &&
    [ $((commas + points)) -ge 20 ]
}
if wait_until 30 marks; then
  echo "table: $commas commas, $points points"
  [ "$points" -eq 0 ] && echo "ok: the table shows commas" || fail "the table shows $points points"
else
  fail "no separators in the picture of the table"
fi
own_pictures "$out/table.bmp"
h=$(python3 "$logger_dir/check_export.py" rowheight "$out/table.bmp")

# The text export of the whole recording: the golden file with commas.
ui command MultMWCl 1305
file_dialog "Veltrano Save As" "$(win_path data/GOLDEN.TXT)" || exit 1
if wait_until 30 cmp -s "$logger_dir/golden_export_de.txt" data/GOLDEN.TXT; then
  echo "ok: text export"
else
  cp data/GOLDEN.TXT "$out/export.txt" 2>/dev/null
  fail "the text export differs from golden_export_de.txt (kept as $out/export.txt)"
fi

# Rows 1 to 3 dragged over after the copy command: the clipboard holds the
# export's header and those records.
drag_rows() {  # first last
  local x=40 y0=$(($1 * h + 2 + h / 2)) y1=$(($2 * h + 2 + h / 2))
  ui child-post MultMWCl MultLogWCl 0x201 1 $((y0 * 65536 + x)) >/dev/null  # WM_LBUTTONDOWN
  ui child-post MultMWCl MultLogWCl 0x200 1 $((y1 * 65536 + x)) >/dev/null  # WM_MOUSEMOVE
  ui child-post MultMWCl MultLogWCl 0x202 0 $((y1 * 65536 + x)) >/dev/null  # WM_LBUTTONUP
}
{ head -n 3 "$logger_dir/golden_export_de.txt"; sed -n 5,7p "$logger_dir/golden_export_de.txt"; } >"$out/clip_expected.txt"
copied() { ui clipboard "$out/clipboard.txt" && cmp -s "$out/clip_expected.txt" "$out/clipboard.txt"; }
ui command MultMWCl 1301
drag_rows 1 3
wait_until 30 copied && echo "ok: clipboard rows" || fail "the clipboard differs from $out/clip_expected.txt"

# The reading listing of rows 1 to 3 (1008 with the box ticked arms the
# logger's selection, the drag prints it): its values and the fractions of
# its times and interval carry commas; only the dates keep their points.
start_listing "Selected rows" 3710 || exit 1
closed "Veltrano Print title"
drag_rows 1 3
if print_text selection; then
  expect_eq "listing: a row per selected record" "$(rows "$out/selection.txt")" 3
  text_has selection "interval with a comma" "^ *Interval: 0,1 s"
  text_has selection "values with commas" "^ {0,3}[0-9:,]+ +-012,3[0-9]* m +-012,3[0-9]* m +-012,3[0-9]* m +-2,50* +-2,50* *$"
  text_has selection "a time with a comma" "^ {0,3}[0-9]{2}[,][0-9] "
  grep -E '^ {0,3}([0-9]{2}:){0,2}[0-9]{2}([.,][0-9]+)? ' "$out/selection.txt" | grep -E '[0-9]\.[0-9]' &&
    fail "a listing row with a decimal point" || echo "ok: no decimal point in the listing's rows"
fi
finish
print_end
