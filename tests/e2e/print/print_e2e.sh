#!/usr/bin/env bash
# The print-outs of veltrano.exe on a PostScript file printer, driven from
# outside; every page is rendered by Ghostscript and checked by its pixels.
# Usage: print_e2e.sh CHECK BIN_DIR OUTPUT_DIR SOURCE_DIR
#   picture  the picture of each view (1007): Y-t recorder, logger, X-Y
#            recorder and bar display of a recording, one page each; the Y-t
#            recorder page by page through a recording of three view pages,
#            the bar display record by record
#   channels the channel windows of a running measurement, one page
#   mono     on a printer without colour: the Y-t recorder's picture in
#            black and white; then a print-out of many pages stopped from
#            its progress dialog: message 6009, the program carries on
#   listing  the reading listing (1008) of a small recording: its head,
#            legend, column header (its heads a blank apart) and one row per
#            record over several pages, read back as text, its first page
#            inside the margins; then the rows selected in the logger
#            (1008 with the box ticked, a drag over three rows, 1522)
#   viewlist the listing of the view's own columns (1008 with the box
#            ticked) from the Y-t recorder showing a whole recording cut
#            before its tenth second: a row for every record the recorder
#            shows, the first (10 s) to the last (100 s); its head's time is
#            the recording's start
set -u
check=$1
bin=$2
out=$3
src=$4
ppd=test_printer.ppd
[ "$check" = mono ] && ppd=test_printer_mono.ppd
source "$(cd "$(dirname "$0")" && pwd)/print_lib.sh"
print_begin "print_e2e_$check"

case $check in
  picture)
    # 250 records at 0.1 s: 24.9 s, three pages of the default 9.9 s span.
    fixture sine SINE.MDF 250
    start_sized
    show_yt SINE.MDF
    print_picture yt "Y-t one page"
    expect_eq "Y-t: one page" "$(pages yt)" 1
    picture page "$out/yt-1.bmp"
    picture yt "$out/yt-1.bmp" 0 9.9
    print_picture ytpages "Y-t pages" pages
    expect_eq "Y-t: a page per view page" "$(pages ytpages)" 3
    for n in 1 2 3; do picture page "$out/ytpages-$n.bmp"; done
    picture yt "$out/ytpages-1.bmp" 0 9.9
    picture yt "$out/ytpages-2.bmp" 9.9 19.8
    ui command MultMWCl 1015
    child_shown MultLogWCl
    print_picture logger "Logger"
    expect_eq "logger: one page" "$(pages logger)" 1
    picture page "$out/logger-1.bmp"
    ui command MultMWCl 1014
    child_shown MultXyRecWCl
    print_picture xy "X-Y recorder"
    expect_eq "X-Y: one page" "$(pages xy)" 1
    picture page "$out/xy-1.bmp"
    # The bar display of a recording of harmonics: 30 records, one page
    # each when paging on.
    (cd data && wine ../bar_fixture.exe k HARMK.MDF >/dev/null 2>&1) || fail "fixture HARMK.MDF not made"
    open_file HARMK.MDF
    child_shown MultBarWCl
    print_picture bar "Bar display"
    expect_eq "bar display: one page" "$(pages bar)" 1
    picture page "$out/bar-1.bmp"
    print_picture barpages "Bar display pages" pages 30
    expect_eq "bar display: a page per record" "$(pages barpages)" 30
    picture page "$out/barpages-30.bmp"
    finish
    ;;
  channels)
    # The channel windows of a running demonstration measurement: one page
    # with the four windows of channels 1 to 4.
    printf '[Veltrano]\r\nprogmode=8 0\r\nchannels=15 2 0 0 2 0 0 0\r\nrate=1.00e+00\r\nview=1 0 0\r\n' >VELTRANO.INI
    start demo
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    for _ in $(seq 1 20); do answer_box >/dev/null || break; done
    ui command MultMWCl 1002
    child_shown MultChWCl
    # The measurement runs for 3 s: its windows show readings.
    sleep 3
    print_picture channels "Channel windows"
    expect_eq "channel windows: one page" "$(pages channels)" 1
    picture page "$out/channels-1.bmp"
    ui command MultMWCl 1011
    # Closing asks whether to save the recording: No.
    finish
    ;;
  mono)
    fixture sine SINE.MDF 250
    fixture sine LONG.MDF 20000
    start_sized
    show_yt SINE.MDF
    print_picture mono "Black and white"
    expect_eq "mono: one page" "$(pages mono)" 1
    picture page "$out/mono-1.bmp"
    picture mono "$out/mono-1.bmp"
    # 203 pages of the long recording, stopped at the progress dialog.
    show_yt LONG.MDF
    rm -f "$port_file"
    ui command MultMWCl 1007
    opened "Veltrano Print title" && {
      ui click "Veltrano Print title" 3711 >/dev/null
      ui click "Veltrano Print title" 1
    }
    opened "Print" && ui click "Print" 1
    # The progress dialog is the one with the progress line (7102).
    stopped=""
    for _ in $(seq 1 50); do
      if ui dialogs any | grep -qx Veltrano && ui dialog-text Veltrano 7102 >/dev/null; then
        ui click Veltrano 1 >/dev/null && stopped=1
        break
      fi
      sleep 0.1
    done
    [ -n "$stopped" ] || fail "no progress dialog to stop"
    said=$(box_after_progress)
    expect_eq "stopped: message 6009" "$said" "$(grep -m1 '^6009'$'\t' "$src/lang/en/print.txt" | cut -f2 | sed 's/%s//')"
    printed_pages=$(grep -c '^%%Page:' "$port_file" 2>/dev/null || echo 0)
    [ "$printed_pages" -lt 203 ] || fail "stopped print-out has all $printed_pages pages"
    expect_eq "1007 offered again" "$(ui button-state MultMWCl 1007)" "enabled"
    finish
    ;;
  listing)
    # 150 records at 0.1 s of two channels with three values each.
    fixture sine LIST.MDF 150
    start_sized
    open_file LIST.MDF
    ui command MultMWCl 1015
    child_shown MultLogWCl || exit 1
    expect_eq "1008 offered" "$(ui button-state MultMWCl 1008)" "enabled"
    # The whole recording: the title dialog with its box left alone.
    start_listing "Listing title" || exit 1
    print_text listing
    n=$(pages listing)
    echo "listing: $n pages"
    [ "$n" -ge 2 ] && echo "ok: several pages" || fail "listing: $n pages for 150 records"
    text_has listing "title" "Listing title"
    text_has listing "file line" "LIST\\.MDF"
    text_has listing "row count" "Records: +150"
    text_has listing "start time" "^ *Time [0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}"
    text_has listing "legend of channel 1" "^ *Chan\\.: +1 \\[V\\] +Minimum,Mean,Maximum"
    text_has listing "legend of channel 2" "^ *Chan\\.: +2 \\[V\\]"
    text_has listing "interval" "^ *Interval: 0[.,]1 s"
    text_has listing "column header" "Chan1\\.Minimum"
    # The column heads stand a blank apart, and the page keeps its margins.
    text_has listing "column heads apart" "^ *Time +Chan1\\.Minimum +Chan1\\.Mean +Chan1\\.Maximum "
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bmp16m -r50 -dFirstPage=1 -dLastPage=1 \
      -sOutputFile="$out/listing-1.bmp" "$out/listing.ps" || fail "listing: page 1 does not render"
    own_pictures "$out/listing-1.bmp"
    picture margins "$out/listing-1.bmp"
    # Records one tenth of a second apart: the first row prints hh:mm:ss,
    # the next the fraction's change with the seconds, and the last one the
    # start's minute and 14.9 s.
    text_has listing "first row" "^ {0,3}[0-9]{2}:[0-9]{2}:[0-9]{2} +0[.,]00000"
    text_has listing "second row" "^ {0,3}[0-9]{2}:[0-9]{2}:[0-9]{2}[.,]1 "
    text_has listing "tenths" "^ {0,3}[0-9]{2}[.,]2 "
    rows=$(rows "$out/listing.txt")
    expect_eq "a row per record" "$rows" 150
    # The rows selected in the logger: 1008 with the box ticked arms the
    # selection, a drag over rows 2 to 4 prints them (1522).
    start_listing "Selected rows" 3710 || exit 1
    closed "Veltrano Print title"
    ui shot-child MultMWCl MultLogWCl "$out/logger.bmp" >/dev/null || fail "no picture of the logger"
    own_pictures "$out/logger.bmp"
    h=$(python3 "$here/../logger/check_export.py" rowheight "$out/logger.bmp")
    post() { ui child-post MultMWCl MultLogWCl "$@" >/dev/null; }
    post 0x201 1 $(( (2 * h + 2 + h / 2) * 65536 + 40 ))   # WM_LBUTTONDOWN on row 2
    post 0x200 1 $(( (4 * h + 2 + h / 2) * 65536 + 40 ))   # WM_MOUSEMOVE to row 4
    post 0x202 0 $(( (4 * h + 2 + h / 2) * 65536 + 40 ))   # WM_LBUTTONUP
    print_text selection
    expect_eq "selection: one page" "$(pages selection)" 1
    text_has selection "title" "Selected rows"
    text_has selection "row count" "Records: +3"
    rows=$(rows "$out/selection.txt")
    expect_eq "a row per selected record" "$rows" 3
    finish
    ;;
  viewlist)
    # 91 records a second apart at 10 to 100 s after the recording's start.
    fixture cut CUT.MDF
    start_sized
    show_yt CUT.MDF
    ui command MultMWCl 1207
    expect_button "the whole recording shown" 10 1207 "enabled checked"
    start_listing "Shown records" 3710 || exit 1
    print_text viewlist
    text_has viewlist "row count" "Records: +91$"
    # Rows print hh:mm:ss (records whole seconds apart): the first is the
    # head's time plus 10 s, the last plus 100 s.
    head_time=$(sed -n 's/^ *Time \([0-9]\{4\}\)\.\([0-9][0-9]\)\.\([0-9][0-9]\) \([0-9:]\{8\}\)$/\1-\2-\3 \4/p' \
      "$out/viewlist.txt" | head -1)
    [ -n "$head_time" ] || fail "viewlist: no start time in the head"
    at() { date -u -d "$head_time UTC + $1 seconds" +%H:%M:%S; }
    times=$(grep -Eo '^ {0,3}[0-9]{2}:[0-9]{2}:[0-9]{2} ' "$out/viewlist.txt" | tr -d ' ')
    expect_eq "a row per shown record" "$(echo "$times" | grep -c .)" 91
    expect_eq "the first row: the first record" "$(echo "$times" | head -1)" "$(at 10)"
    expect_eq "the last row: the last record" "$(echo "$times" | tail -1)" "$(at 100)"
    finish
    ;;
esac
print_end
