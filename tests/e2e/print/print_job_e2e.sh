#!/usr/bin/env bash
# Print jobs of veltrano.exe on a PostScript file printer, driven from
# outside: the kept printer settings between jobs, a long listing, and a
# listing that meets a read error. Pages are rendered by Ghostscript.
# Usage: print_job_e2e.sh CHECK BIN_DIR OUTPUT_DIR SOURCE_DIR
#   orientation  landscape chosen in the printer set-up (1006): the picture
#                (1007) prints landscape; a reading listing (1008) prints
#                portrait and leaves portrait in the kept settings, so the
#                next picture prints portrait
#   long         the listing of 70,000 records, the Y-t recorder showing the
#                whole recording: it completes, its page count follows from
#                its rows per page, its last row is the last record, and the
#                progress dialog counts up while it prints
#   readerror    the listing of a recording cut short after it was opened:
#                the rows up to the cut are printed, the job ends, the
#                recording is closed (1004) and the program carries on
#   titles       the continuous print-out (1521) of LONG.MDF with its
#                proposed title, which names that file; then the listing
#                (1008) of XYRS.MDF offers and prints a title of its own,
#                not "File: LONG.MDF"; a title the user typed stays
set -u
check=$1
bin=$2
out=$3
src=$4
ppd=test_printer.ppd
source "$(cd "$(dirname "$0")" && pwd)/print_lib.sh"
print_begin "print_e2e_$check"

orientation() {  # name: the DSC orientation of a print-out
  sed -n 's/^%%Orientation: //p' "$out/$1.ps" | head -1 | tr -d '\r'
}

case $check in
  orientation)
    fixture sine SINE.MDF 250
    start_sized
    show_yt SINE.MDF
    ui command MultMWCl 1006
    opened "Print Setup" || exit 1
    ui click "Print Setup" 1057 >/dev/null   # Landscape
    ui click "Print Setup" 1
    closed "Print Setup"
    print_picture landscape "Landscape picture"
    expect_eq "picture after the set-up: landscape" "$(orientation landscape)" Landscape
    picture landscape "$out/landscape-1.bmp"
    ui command MultMWCl 1015
    child_shown MultLogWCl || exit 1
    start_listing "Portrait listing"
    print_text listing
    expect_eq "listing: portrait" "$(orientation listing)" Portrait
    text_has listing "title" "Portrait listing"
    ui command MultMWCl 1013
    child_shown MultYtRecWCl || exit 1
    print_picture portrait "Picture after the listing"
    expect_eq "picture after the listing: portrait" "$(orientation portrait)" Portrait
    picture page "$out/portrait-1.bmp"
    picture yt "$out/portrait-1.bmp" 0 9.9
    finish
    ;;
  long)
    # 70,000 records at 0.1 s (7000 s); the Y-t recorder shows them all
    # (1207), and the box of the title dialog lists what it shows: its two
    # traces, one line per record.
    records=70000
    fixture sine LONG.MDF $records
    start_sized
    open_file LONG.MDF
    ui command MultMWCl 1013
    child_shown MultYtRecWCl || exit 1
    ui command MultMWCl 1207
    expect_button "the Y-t recorder shows the whole recording" 10 1207 "enabled checked"
    start_listing "Long listing" 3710
    opened "Print" && ui click "Print" 1
    # The progress line while the job runs: its percentages only rise, in
    # steps of ten. The wait is bounded (30 minutes) and the job must end.
    seen=()
    previous=""
    for _ in $(seq 1 1800); do
      grep -q "%%EOF" "$port_file" 2>/dev/null && break
      line=$(ui dialog-text Veltrano 7102 2>/dev/null)
      if [ -n "$line" ] && [ "$line" != "$previous" ]; then
        seen+=("$line")
        previous=$line
        echo "progress: $line"
      fi
      sleep 1
    done
    printed long 1 || { fail "the long listing did not end"; exit 1; }
    closed "Print"
    format=$(grep -m1 '^7107'$'\t' "$src/lang/en/print.txt" | cut -f2)
    before=${format%%%d*}
    last=-1
    counted=0
    for line in "${seen[@]}"; do
      case $line in
        "$before"*)
          p=${line#"$before"}
          p=${p%%[!0-9]*}
          [ $((p % 10)) -eq 0 ] && [ "$p" -gt "$last" ] || fail "progress '$line' after $last %"
          last=$p
          counted=$((counted + 1))
          ;;
      esac
    done
    [ "$counted" -ge 5 ] && echo "ok: the progress counted up ($counted steps, last $last %)" ||
      fail "progress counted $counted steps"
    n=$(pages long)
    echo "long listing: $n pages"
    # Rows per page from a full page; the first page also holds the head.
    ps_text long 1 1 >"$out/long-1.txt"
    ps_text long 2 2 >"$out/long-2.txt"
    ps_text long "$n" "$n" >"$out/long-last.txt"
    first=$(rows "$out/long-1.txt")
    per=$(rows "$out/long-2.txt")
    lastrows=$(rows "$out/long-last.txt")
    echo "rows: $first on page 1, $per on a full page, $lastrows on the last"
    if [ "$per" -gt 0 ]; then
      expected=$((1 + (records - first + per - 1) / per))
      expect_eq "pages for $records rows at $per a page" "$n" "$expected"
      expect_eq "rows on the last page" "$lastrows" $((records - first - (expected - 2) * per))
    else
      fail "no rows on page 2"
    fi
    text_has long-1 "title" "Long listing"
    text_has long-1 "row count" "Records: +$records"
    # The last record: 6999.9 s after the start (01:46:40), at 03:43:19.9.
    # Channel 1's sine is 2.5 sin(2 pi 6999.9) = -1.4695 V there, channel
    # 2's ramp -2.5 + 5 * 1999 / 1999 V.
    tail_row=$(grep -E '^ {0,3}([0-9]{2}:){0,2}[0-9]{2}([.,][0-9]+)? ' "$out/long-last.txt" | tail -1)
    echo "last row: $tail_row"
    case $tail_row in
      *19[.,]9\ *) echo "ok: the last row is the last record" ;;
      *) fail "the last row is not at 19.9 s: '$tail_row'" ;;
    esac
    echo "$tail_row" | grep -Eq ' -1[.,]46950 +2[.,]50000' && echo "ok: the last record's values" ||
      fail "last row's values: '$tail_row'"
    rm -f "$out/long.ps"
    finish
    ;;
  readerror)
    # 2000 records; the file loses its last 40 % while the program shows
    # its first rows in the logger. Every record before the cut is printed
    # (the record cache keeps what it read before the cut), then the first
    # record that cannot be read fails.
    fixture sine CUT.MDF 2000
    start_sized
    open_file CUT.MDF
    ui command MultMWCl 1015
    child_shown MultLogWCl || exit 1
    size=$(stat -c %s data/CUT.MDF)
    truncate -s $((size * 6 / 10)) data/CUT.MDF
    start_listing "Cut short"
    opened "Print" && ui click "Print" 1
    # The record that cannot be read: the data file's read error message
    # (6002), over the progress dialog, names the file. The box shares the
    # progress dialog's caption, whose button would stop the job: it is
    # answered once both are shown.
    said=""
    for _ in $(seq 1 600); do
      [ "$(ui dialogs any | grep -cx Veltrano)" -ge 2 ] && { said=$(ui box Veltrano 1000 | head -1); break; }
      sleep 0.2
    done
    message=$(grep -m1 '^6002'$'\t' "$src/lang/en/datafiles.txt" | cut -f2)
    case $said in
      "${message%%%s*}"*CUT.MDF*) echo "ok: read error message: $said" ;;
      *) fail "read error message: got '$said'" ;;
    esac
    printed cut 120 || exit 1
    as_text cut
    n=$(rows "$out/cut.txt")
    echo "cut listing: $n rows, $(pages cut) pages"
    [ "$n" -ge 1100 ] && [ "$n" -le 1200 ] && echo "ok: the rows before the cut" ||
      fail "$n rows printed from a recording of 2000 cut after about 1200"
    text_has cut "title" "Cut short"
    # The read error closes the recording (1004): the views go, the
    # commands on an open recording are grey again.
    for _ in $(seq 1 50); do ui child MultMWCl MultLogWCl || break; sleep 0.2; done
    ui child MultMWCl MultLogWCl && fail "the logger stays after the read error"
    for c in 1004 1007 1008; do
      expect_eq "$c after the read error" "$(ui button-state MultMWCl $c 2>/dev/null || ui menu-state MultMWCl $c)" grey
    done
    boxes=$(answer_boxes 2)
    expect_eq "no message box" "$boxes" ""
    # The program carries on: it opens another recording and prints again.
    fixture sine SINE.MDF 150
    open_file SINE.MDF
    ui command MultMWCl 1015
    child_shown MultLogWCl || exit 1
    start_listing "After the read error"
    print_text after 120 && expect_eq "the next listing: all rows" "$(rows "$out/after.txt")" 150
    finish
    ;;
  titles)
    # The recordings of an independent writer (tests/fixtures/independent).
    for f in LONG XYRS; do cp "$src/tests/fixtures/independent/$f.MDF" data/ || fail "$f.MDF not copied"; done
    label=$(grep -m1 '^6017'$'\t' "$src/lang/en/shell.txt" | cut -f2)
    cont="Veltrano Continuous print-out"
    start_sized
    # LONG.MDF in the Y-t recorder, zoomed in: the continuous print-out of
    # the records it shows (option 5154) is one page.
    show_yt LONG.MDF
    rm -f "$port_file"
    ui command MultMWCl 1521
    opened "$cont" || exit 1
    proposed=$(ui deep-text "$cont" 3410)
    [[ $proposed == *"  $label LONG.MDF" ]] && echo "ok: the continuous print-out's title names LONG.MDF" ||
      fail "the continuous print-out proposes '$proposed'"
    ui click "$cont" 5154 >/dev/null
    ui click "$cont" 1
    opened "Print" && ui click "Print" 1
    printed contlong 120 || exit 1
    closed "Print"
    # Its page header (the continuous print-out's texts, one a line).
    python3 "$src/tests/e2e/contprint/contprint_check.py" texts "$out/contlong.ps" | grep -qx "$proposed" &&
      echo "ok: the continuous print-out printed its title" || fail "the continuous print-out's pages lack '$proposed'"
    # Another recording's listing: its title dialog offers the date alone
    # (form yyyy.mm.dd), and the listing prints it with XYRS.MDF's path.
    show_yt XYRS.MDF
    rm -f "$port_file"
    ui command MultMWCl 1008
    opened "Veltrano Print title" || exit 1
    offered=$(ui deep-text "Veltrano Print title" 3410)
    case $offered in
      *LONG.MDF*) fail "the listing of XYRS.MDF offers the title '$offered'" ;;
      [0-9][0-9][0-9][0-9].[0-9][0-9].[0-9][0-9]) echo "ok: the listing offers the date '$offered'" ;;
      *) fail "the listing offers '$offered', not the date" ;;
    esac
    ui click "Veltrano Print title" 1
    print_text xyrs
    grep -q "LONG\.MDF" "$out/xyrs.txt" && fail "the listing of XYRS.MDF names LONG.MDF"
    text_has xyrs "the file's path" 'XYRS\.MDF'
    text_has xyrs "the offered title" "^ *$offered"
    # A title typed in the continuous print-out's dialog is the user's: the
    # next title dialog offers it.
    ui command MultMWCl 1521
    opened "$cont" || exit 1
    ui deep-set "$cont" 3410 "Bench 7 ramp" >/dev/null
    ui click "$cont" 2
    closed "$cont"
    ui command MultMWCl 1008
    opened "Veltrano Print title" || exit 1
    expect_eq "a cancelled dialog keeps the title" "$(ui deep-text "Veltrano Print title" 3410)" "$offered"
    ui click "Veltrano Print title" 2
    closed "Veltrano Print title"
    rm -f "$port_file"
    ui command MultMWCl 1521
    opened "$cont" || exit 1
    ui deep-set "$cont" 3410 "Bench 7 ramp" >/dev/null
    ui click "$cont" 5154 >/dev/null
    ui click "$cont" 1
    opened "Print" && ui click "Print" 1
    printed contxyrs 120 && closed "Print"
    ui command MultMWCl 1008
    opened "Veltrano Print title" || exit 1
    expect_eq "a typed title stays" "$(ui deep-text "Veltrano Print title" 3410)" "Bench 7 ramp"
    ui click "Veltrano Print title" 2
    closed "Veltrano Print title"
    finish
    ;;
esac
print_end
