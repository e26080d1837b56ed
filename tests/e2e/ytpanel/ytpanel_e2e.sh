#!/usr/bin/env bash
# The Y-t recorder's readout panel and labels inside veltrano.exe.
# Usage: ytpanel_e2e.sh CHECK BIN_DIR OUTPUT_DIR
set -u
check=$1
bin=$2
out=$3
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin "ytpanel_e2e_$check" "$bin" yt_fixture.exe
source "$here/../program_lib.sh"
fixture() { (cd data && wine ../yt_fixture.exe "$@" >/dev/null 2>&1); }
wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
launch() {
  rm -f VELTRANO.INI
  start "$@"
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready || { fail "the program did not get ready"; exit 1; }
  ui resize MultMWCl 900 640 >/dev/null
}
file_dialog() {  # caption name (below data/)
  wait_dialog "$1" || return 1
  local path
  path=$(win_path "data/$2")
  ui deep-set "$1" 1148 "$path" >/dev/null || ui deep-set "$1" 1152 "$path" >/dev/null
  ui click "$1" 1
  wait_gone "$1" || { fail "the dialog '$1' stayed open"; return 1; }
  # The file is opened, or saved, in the program's thread once the dialog
  # has gone: the toolbar's state read through that thread tells when the
  # data are open; a saved file (a new name, .MDF where none is given) is
  # there once the dialog has returned, and the thread takes the next
  # message once the save has ended.
  if [ "$1" = "Veltrano Open" ]; then
    accept_family_change
    wait_until 30 data_open || { fail "no data open after opening $2"; return 1; }
  else
    wait_until 30 saved_as "$2" || { fail "$2 not saved"; return 1; }
    program_caught_up
  fi
}
saved_as() { [ -n "$(find data -maxdepth 1 \( -iname "$1" -o -iname "$1.MDF" \) | head -1)" ]; }
show_recorder() {  # the Y-t view of the open file over the default span
  ui command MultMWCl 1013
  ui command MultMWCl 1205
  for _ in $(seq 1 50); do ui child MultMWCl MultYtRecAdWCl && return 0; sleep 0.2; done
  fail "no readout panel"
  return 1
}
# Field n (1 the channel, 2..4 the statistics, 5..7 the cursor cells) of the
# panel's line for channel c, without blanks at the ends.
cell() {  # channel field
  ui child-text MultMWCl MultYtRecAdWCl | awk -F'\t' -v c="$1" -v f="$2" \
    '$1 == c { gsub(/ +/, " ", $f); gsub(/^ | $/, "", $f); print $f }'
}
# WM_KEYDOWN, handled by the recorder (and its panel shown anew) when this
# returns; a key that opens a dialog is posted instead (post_key).
key() { view_key MultYtRecWCl "$1"; }
post_key() { ui child-post MultMWCl MultYtRecWCl 0x100 "$1" 0 >/dev/null; }
# A click on the channel column of the panel row at y opens that channel's
# scale dialog; its caption goes into $scale (empty, and a failure, when none
# opens).
open_scale() {  # y
  ui child-post MultMWCl MultYtRecAdWCl 0x201 1 $(($1 * 65536 + 2)) >/dev/null
  scale=""
  for _ in $(seq 1 50); do
    scale=$(ui dialogs any | grep -m1 'Scale$') && break
    sleep 0.2
  done
  [ -n "$scale" ] || fail "the channel column opened no scale dialog"
}
# Channel 1 shifted by the given seconds through the time-shift dialog.
time_shift() {  # seconds
  ui command MultMWCl 1214
  wait_dialog "Veltrano Time shift" || return 1
  ui deep-click "Veltrano Time shift" 3500 >/dev/null
  ui deep-set "Veltrano Time shift" 3710 "$1" >/dev/null
  sleep 0.3
  ui click "Veltrano Time shift" 1
  for _ in $(seq 1 25); do ui dialogs any | grep -qx "Veltrano Time shift" || break; sleep 0.2; done
  answer_boxes 1 >/dev/null
}

case $check in
  live)
    # The family I demonstration measuring, the Y-t recorder live: the
    # panel's minimum, mean and maximum of each channel, read 40 times about
    # a quarter of a second apart, describe the same readings (the mean lies
    # between the two), whenever the values were published.
    source "$here/../program_lib.sh"
    printf '%s\r\n' "[Veltrano]" "progmode=8 0" "channels=15 2 0 0 2 0 0 0" \
      "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" "trig=0 0 1 0" "hyst=0 0" >VELTRANO.INI
    start demo
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready || fail "the program did not get ready"
    answer_boxes 1 >/dev/null
    ui command MultMWCl 1013
    ui command MultMWCl 1002
    shown=""
    for _ in $(seq 1 50); do
      [ -n "$(cell 1 3)" ] && { shown=1; break; }
      sleep 0.3
    done
    [ -n "$shown" ] || fail "the panel showed no live statistics"
    : >reads.txt
    for _ in $(seq 1 40); do
      ui child-text MultMWCl MultYtRecAdWCl >>reads.txt
      echo -- >>reads.txt
      sleep 0.25
    done
    python3 "$here/live_stats.py" reads.txt && echo "ok: every mean lies between its minimum and maximum" ||
      fail "a mean outside its minimum and maximum"
    cp reads.txt "$out/live_reads.txt"
    ui command MultMWCl 1011
    close_program
    ;;
  calc)
    # The calculated channel #B "Half" (CH1/2, volts) beside CH1 (the
    # recorder fixture's "calc" recording; SI prefixes off). The cursor one
    # record on (0.1 s): CH1 is 2.5 sin(2 pi 0.1) = 1.4695 V at the file's
    # five digits, #B half of it in seven digits with its exponent: the
    # right cursor's cell carries the unit once, after a blank.
    fixture calc CALC.MDF || fail "fixture not made"
    launch
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" CALC.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    key 0x27
    expect_eq "#B at the left cursor" "$(cell '#B' 5)" "0"
    expect_eq "#B at the right cursor, with its unit" "$(cell '#B' 6)" "734.7500E-3 V"
    expect_eq "#B's difference" "$(cell '#B' 7)" "734.7500E-3"
    expect_eq "CH1 at the right cursor" "$(cell 1 6)" "1.470 V"
    finish
    ;;
  independent)
    # Recordings from an independent writer (tests/fixtures/independent),
    # whose "scale" lines name their unit as the word "V": every way into a
    # channel's scale dialog opens dialog 3100 (with its limit edits) on a
    # unit of its list.
    for f in XYRS LONG; do cp "$here/../../fixtures/independent/$f.MDF" data/ || fail "$f not copied"; done
    launch
    # Waits for the dialog a gesture opened, checks its channel (the number
    # in its label), limit edits and unit, and cancels it.
    scale_of() {  # what channel
      scale=""
      for _ in $(seq 1 25); do scale=$(ui dialogs any | grep -m1 'Scale$') && break; sleep 0.2; done
      [ -n "$scale" ] || { fail "$1 opened no scale dialog"; return; }
      local label unit
      label=$(ui deep-text "$scale" 3160)
      echo "$label" | grep -Eq "(^|[^0-9])$2([^0-9]|\$)" && echo "ok: $1 opens channel $2's dialog" ||
        fail "$1: the dialog names '$label', not channel $2"
      [ -n "$(ui deep-state "$scale" 3130)" ] || fail "$1: no limit edits"
      unit=$(ui deep-combo "$scale" 3150)
      [[ -n "$unit" && "$unit" != -1* ]] || fail "$1: no unit chosen ('$unit')"
      ui click "$scale" 2
      for _ in $(seq 1 25); do ui dialogs any | grep -q 'Scale$' || break; sleep 0.2; done
    }
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" XYRS.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    post_key 0x31
    scale_of "key 1 in the recorder" 1
    ui child-post MultMWCl MultYtRecAdWCl 0x100 0x32 0 >/dev/null
    scale_of "key 2 in the panel" 2
    ui child-post MultMWCl MultYtRecAdWCl 0x201 1 $((25 * 65536 + 2)) >/dev/null
    scale_of "a click on the first row" 1
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" LONG.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    ui child-post MultMWCl MultYtRecAdWCl 0x201 1 $((38 * 65536 + 2)) >/dev/null
    scale_of "a click on the second row of the long recording" 2
    post_key 0x31
    scale_of "key 1 in the recorder of the long recording" 1
    finish
    ;;
  panel)
    fixture sine SINE.MDF || fail "fixture not made"
    launch
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" SINE.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    # Both cursors on the first record: the ramp's value (at the file's four
    # digits) and no difference.
    expect_eq "ramp at the cursor" "$(cell 2 6)" "-2.500 V"
    expect_eq "no difference on one point" "$(cell 2 7)" ""
    # The first cursor three records on: the values at both and their difference.
    for k in 0x27 0x27 0x27; do key "$k"; done
    expect_eq "ramp at the left cursor" "$(cell 2 5)" "-2.500"
    expect_eq "ramp at the right cursor" "$(cell 2 6)" "-2.493 V"
    expect_eq "difference" "$(cell 2 7)" "0.008"
    # Statistics on: minimum, mean and maximum of the four records between.
    ui child-click MultMWCl MultYtRecAdWCl 6101 >/dev/null || fail "no statistics check box"
    expect_soon "minimum between the cursors" 10 -2.500 cell 2 2
    expect_soon "mean between the cursors" 10 -2.496 cell 2 3
    expect_soon "maximum between the cursors" 10 -2.493 cell 2 4
    # Enter in the recorder switches the statistics off and on again.
    key 0x0D
    expect_eq "statistics off by Enter" "$(cell 2 2)" ""
    key 0x0D
    expect_eq "statistics on by Enter" "$(cell 2 2)" "-2.500"
    ui shot-child MultMWCl MultYtRecAdWCl "$out/panel.bmp" >/dev/null || fail "no picture of the panel"
    ui shot MultMWCl "$out/recorder_and_panel.bmp" >/dev/null
    # A click on the first row's channel column (x 2, y 25 lies in that row
    # for every usual font height) opens the channel's scale dialog.
    open_scale 25
    if [ -n "$scale" ]; then
      # The dialog names channel 1 (the channel word and its number).
      label=$(ui deep-text "$scale" 3160)
      echo "$label" | grep -Eq '(^|[^0-9])1([^0-9]|$)' || fail "scale dialog names '$label', not channel 1"
      ui click "$scale" 2
      wait_gone "$scale" || fail "the scale dialog stays"
    fi
    # A plain right click on the plot or the panel opens the right-button
    # menu at the pointer: its left edge there, and its top there or, when
    # it does not fit below, its bottom there or at the screen's bottom.
    near() { (($1 >= -4 && $1 <= 4)); }
    for where in "MultYtRecWCl 400 150" "MultYtRecAdWCl 200 30"; do
      read -r dx dtop dbottom dscreen < <(ui child-menu MultMWCl $where)
      if [[ "${dx:-x}${dtop:-x}${dbottom:-x}${dscreen:-x}" =~ ^[-0-9]+$ ]] && near "$dx" &&
        { near "$dtop" || near "$dbottom" || { ((dtop < 0)) && near $((dbottom - dscreen)); }; }; then
        echo "ok: the menu of ${where%% *} opens at the pointer"
      else
        fail "right click on ${where%% *}: menu edges '${dx:-none} ${dtop:-} ${dbottom:-} ${dscreen:-}' from the pointer"
      fi
      sleep 0.3
    done
    # The value-zoom mouse mode: a band dragged down the plot with Shift and
    # the right button opens the row dialog, one row per shown trace (the
    # second row, only there, names channel 2).
    ui command MultMWCl 1534
    ui shot-child MultMWCl MultYtRecWCl "$out/before_value_band.bmp" >/dev/null
    read -r left right top _ < <(python3 "$here/../recorder/trace_check.py" "$out/before_value_band.bmp" frame)
    x=$(((left + right) / 2))
    post() { ui child-post MultMWCl MultYtRecWCl "$1" "$2" $((($4 << 16) | $3)) >/dev/null; }
    post 0x204 6 $x $((top + 30))  # right button down, Shift
    post 0x200 6 $x $((top + 60))
    post 0x200 6 $x $((top + 90))
    post 0x205 4 $x $((top + 90))  # released
    if wait_dialog "Veltrano Scale"; then
      label=$(ui deep-text "Veltrano Scale" 3161)
      echo "$label" | grep -Eq '(^|[^0-9])2([^0-9]|$)' && echo "ok: value band opens the row dialog" ||
        fail "value band: second row '$label', not channel 2"
      ui click "Veltrano Scale" 2
      wait_gone "Veltrano Scale" || fail "the scale dialog stays"
    fi
    finish
    ;;
  label)
    fixture sine SINE.MDF || fail "fixture not made"
    launch
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" SINE.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    expect_eq "new label offered" "$(ui button-state MultMWCl 1072)" "enabled"
    ui command MultMWCl 1072
    wait_dialog "Veltrano Label" || exit 1
    # A tab in the text would end up in the stored line; OK takes it out.
    ui deep-set "Veltrano Label" 3821 $'Peak\tone' >/dev/null
    ui click "Veltrano Label" 1
    wait_gone "Veltrano Label" || fail "the label dialog stays"
    ui shot-child MultMWCl MultYtRecWCl "$out/label.bmp" >/dev/null
    # Channel 1 two seconds later: its box checked and its new offset typed.
    time_shift 2 || exit 1
    ui command MultMWCl 1005
    file_dialog "Veltrano Save As" LABEL
    answer_boxes 1 >/dev/null
    line=$(tr -d '\r' < data/LABEL.MDF | grep -a '^rlabel ' | head -1)
    expect_eq "label line in the saved file" "$line" "rlabel T0 0.000000000 2500 0 1 1 Peakone"
    ui command MultMWCl 1004
    answer_boxes 1 >/dev/null
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" LABEL.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    # The label is back and drawn: the next-label step selects it and its
    # dialog shows its text.
    ui command MultMWCl 1073
    ui command MultMWCl 1074
    wait_dialog "Veltrano Label" || exit 1
    expect_eq "label text after reopening" "$(ui deep-text "Veltrano Label" 3821)" "Peakone"
    ui click "Veltrano Label" 2
    wait_gone "Veltrano Label" || fail "the label dialog stays"
    # The shifted times, read from the logger's text export of the reopened
    # file (four digits, the channels' display width): channel 1 (the sine)
    # starts 2 s after channel 2 (the ramp) and ends 2 s after it.
    ui command MultMWCl 1015
    for _ in $(seq 1 50); do ui child MultMWCl MultLogWCl && break; sleep 0.2; done
    ui command MultMWCl 1305
    file_dialog "Veltrano Save As" SHIFTED.TXT
    if [ -s data/SHIFTED.TXT ]; then
      # The logger's columns: minimum, mean and maximum of each channel; the
      # means are compared.
      row() { tr -d '\r' < data/SHIFTED.TXT | awk -F'\t' -v t="$1" '$1 == t { print $3 "|" $6 }'; }
      expect_eq "record count" "$(tr -d '\r' < data/SHIFTED.TXT | grep -c '^00:')" 2020
      expect_eq "first record: the ramp alone" "$(row 00:00:00)" " |-2.500"
      expect_eq "last record before the shift" "$(row 00:00:01.9)" " |-2.453"
      expect_eq "channel 1's first value" "$(row 00:00:02)" "0.000|-2.450"
      expect_eq "last record: the sine alone" "$(row 00:03:21.9)" "-1.470| "
    else
      fail "no export of the shifted file"
    fi
    # A second label on the reopened file, then close: the changed data are
    # offered for saving, and Yes saves the labels.
    show_recorder || exit 1
    ui command MultMWCl 1072
    wait_dialog "Veltrano Label" || exit 1
    ui deep-set "Veltrano Label" 3821 "Second" >/dev/null
    ui click "Veltrano Label" 1
    wait_gone "Veltrano Label" || fail "the label dialog stays"
    # A third label, then a label selected and the Delete key: two remain.
    ui command MultMWCl 1072
    wait_dialog "Veltrano Label" || exit 1
    ui deep-set "Veltrano Label" 3821 "Third" >/dev/null
    ui click "Veltrano Label" 1
    wait_gone "Veltrano Label" || fail "the label dialog stays"
    ui command MultMWCl 1073
    ui child-post MultMWCl MultYtRecWCl 256 46 0 >/dev/null  # WM_KEYDOWN, VK_DELETE
    sleep 0.5
    # A selected label is let go by a scroll key: Delete then removes none.
    ui command MultMWCl 1073
    sleep 0.3
    ui child-post MultMWCl MultYtRecWCl 256 0x22 0 >/dev/null  # WM_KEYDOWN, VK_NEXT
    sleep 0.3
    ui child-post MultMWCl MultYtRecWCl 256 46 0 >/dev/null
    sleep 0.5
    ui command MultMWCl 1004
    asked=$(ui answer Veltrano 6 5000)
    expect_eq "close asks for the changed labels" "$asked" "The data have been changed. Save them?"
    file_dialog "Veltrano Save As" LABEL2
    answer_boxes 1 >/dev/null
    tr -d '\r' < data/LABEL2.MDF 2>/dev/null | grep -a '^rlabel ' | sed 's/^/saved: /'
    expect_eq "labels saved at close" "$(tr -d '\r' < data/LABEL2.MDF 2>/dev/null | grep -ac '^rlabel ')" 2
    finish
    ;;
  shift)
    # A time shift of +20 s on channel 1: the recorder takes the new length
    # at once, closing offers the changed data, and the saved file opens to
    # the same picture. Then a manual scale from the panel's scale dialog.
    fixture sine SINE.MDF || fail "fixture not made"
    launch
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" SINE.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    time_shift 20 || exit 1
    key 0x24  # Home
    ui shot-child MultMWCl MultYtRecWCl "$out/shifted.bmp" >/dev/null || fail "no picture after the shift"
    # End reaches the records the shift added: channel 1's last value (the
    # sine at 199.9 s) and no ramp there.
    key 0x23
    expect_soon "channel 1 at the end" 10 "-1.470 V" cell 1 6
    cell 2 6 | grep -q '[0-9]' && fail "the ramp still has a value at the end: '$(cell 2 6)'"
    ui command MultMWCl 1004
    asked=$(ui answer Veltrano 6 5000)
    expect_eq "close asks for the shifted data" "$asked" "The data have been changed. Save them?"
    file_dialog "Veltrano Save As" SHIFT20
    answer_boxes 1 >/dev/null
    [ -s data/SHIFT20.MDF ] || fail "the shifted data were not saved"
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" SHIFT20.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    key 0x24
    ui shot-child MultMWCl MultYtRecWCl "$out/reopened.bmp" >/dev/null || fail "no picture after reopening"
    # A stale recorder would still draw the sine from 0 s. The saved file's
    # ramp crosses one pixel row one column earlier than the data in memory
    # (seen once: 4 pixels of one step), so a few pixels may differ.
    differing=$(python3 "$here/bmp_diff.py" "$out/shifted.bmp" "$out/reopened.bmp")
    echo "pixels differing from a fresh open: $differing"
    [ "$differing" -ge 0 ] 2>/dev/null && [ "$differing" -le 12 ] && echo "ok: the shifted picture is a fresh open's" ||
      fail "the picture after the shift differs from the saved file's ($differing pixels)"
    # Channel 2's scale (channel 1 has no data in this window, so no axis)
    # from the panel's second row: Manual, -2..2 V.
    open_scale 38
    if [ -n "$scale" ]; then
      ui deep-click "$scale" 3180 >/dev/null
      ui deep-set "$scale" 3110 "-2" >/dev/null
      ui deep-set "$scale" 3120 "2" >/dev/null
      ui click "$scale" 1
      wait_gone "$scale" || fail "the scale dialog stays"
      ui shot-child MultMWCl MultYtRecWCl "$out/manual.bmp" >/dev/null
      ui shot-child MultMWCl MultYtRecAdWCl "$out/manual_panel.bmp" >/dev/null
      open_scale 38
      echo "$(ui deep-text "$scale" 3160)" | grep -Eq '(^|[^0-9])2([^0-9]|$)' || fail "the dialog names '$(ui deep-text "$scale" 3160)'"
      expect_eq "reopens on Manual" "$(ui deep-state "$scale" 3180)" "enabled checked"
      expect_eq "the manual ends" "$(ui deep-text "$scale" 3110)|$(ui deep-text "$scale" 3120)" "-2|2"
      ui click "$scale" 2
    fi
    finish
    ;;
  small)
    # The long recording of the independent writer in the smallest main
    # window and at 420 x 330, in English and in German:
    # the recorder keeps a plot at least two line heights (13 pixels under
    # Wine) high, that is a client area of 2 x 13 + 13 + 35 pixels and more,
    # and the panel shows whole rows (each with its channel and the three
    # cursor cells' tabs). Pictures of the main window for the eye.
    cp "$here/../../fixtures/independent/LONG.MDF" data/ || fail "LONG.MDF not copied"
    launch
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" LONG.MDF
    answer_boxes 1 >/dev/null
    show_recorder || exit 1
    ui command MultMWCl 1512  # full size: the views fill the main window
    bmp_height() { od -An -t d4 -j 22 -N 4 "$1" | tr -d ' -'; }  # a picture's height, from its header
    for language in en de; do
      [ "$language" = de ] && { ui command-sent MultMWCl 1552; answer_boxes 1 >/dev/null; }
      for size in "232 310" "420 330"; do
        # The views are laid out when they are made: made again in the
        # window of that size.
        ui resize MultMWCl $size >/dev/null
        show_recorder || break
        # The views made anew are laid out once the program takes messages again.
        program_caught_up
        name="${size/ /x}_$language"
        ui shot MultMWCl "$out/small_$name.bmp" >/dev/null || fail "no picture at $size"
        ui shot-child MultMWCl MultYtRecWCl "$out/small_recorder_$name.bmp" >/dev/null
        height=$(bmp_height "$out/small_recorder_$name.bmp")
        [ "${height:-0}" -ge 74 ] && echo "ok: $name: the recorder's client area is $height pixels high" ||
          fail "$name: the recorder's client area is ${height:-no} pixels high, too low for a plot"
        rows=$(ui child-text MultMWCl MultYtRecAdWCl | tr -d '\r' | grep -c .)
        whole=$(ui child-text MultMWCl MultYtRecAdWCl | awk -F'\t' 'NF >= 7 && $1 != ""' | wc -l)
        [ "$rows" -ge 1 ] && [ "$rows" = "$whole" ] && echo "ok: $name: $rows whole panel rows" ||
          fail "$name: panel rows $rows, of them whole $whole"
      done
    done
    ui command MultMWCl 1551
    finish
    ;;
esac
[ "$failures" -eq 0 ]
