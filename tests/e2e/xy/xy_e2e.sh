#!/usr/bin/env bash
# The X-Y recorder inside veltrano.exe, driven from outside.
# Usage: xy_e2e.sh CHECK BIN_DIR OUTPUT_DIR
set -u
check=$1
bin=$2
out=$3
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin "xy_e2e_$check" "$bin" yt_fixture.exe
source "$(dirname "$0")/../program_lib.sh"
# Ends the program, answering what it asks on the way out.
finish() { close_program; }
fixture() { (cd data && wine ../yt_fixture.exe "$@" >/dev/null 2>&1); }
wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
wait_child() {  # class
  for _ in $(seq 1 50); do ui child MultMWCl "$1" && return 0; sleep 0.2; done
  fail "no window $1"
  return 1
}
# A still picture of the child once the program takes messages again; with
# a picture from before, taken again while it is that one (15 s at most):
# what changes it may still wait in the program's queue.
shot() {  # name class [picture before]
  local end=$((SECONDS + 15))
  program_caught_up
  while :; do
    ui shot-child MultMWCl "$2" "$out/$1.bmp" >/dev/null || { fail "no picture $1"; return 1; }
    [ -n "${3:-}" ] && cmp -s "$out/$1.bmp" "$out/$3.bmp" && [ $SECONDS -lt $end ] || return 0
    sleep 0.5
  done
}
# Pixels neither white, black nor grey inside the picture: the trace colours.
coloured() {  # file
  PYTHONPATH=$here python3 - "$1" <<'PY'
import sys
from xy_picture import load
px, w, h = load(sys.argv[1])
n = sum(1 for y in range(h) for x in range(w) if len(set(px(x, y))) > 1)
print(n)
PY
}

# Checks the trace against the axis rules. X is a 1 Hz sine of 2.5 V sampled
# ten times a period (values 0, +-1.469 and +-2.378 V), Y the first half of a
# ramp from -2.5 V to 0 V; both axes run from -3 V to 3 V. The frame is found
# in the picture; the columns of the sine's values hold trace pixels in every
# style, and a column between them (1.9 V) only where lines join the points.
trace_at() {  # file style
  PYTHONPATH=$here python3 - "$1" "$2" <<'PY'
import sys
from xy_picture import load, frame
px, w, h = load(sys.argv[1])
style = sys.argv[2]
def red(x, y):
    r, g, b = px(x, y)
    return r > 150 and g < 100 and b < 100
left, right, top, bottom = frame(px, w, h)
half_w = (right - left - 2) // 2
half_h = (bottom - top - 2) // 2
mid_x = left + 1 + half_w
mid_y = top + 1 + half_h
X = lambda v: mid_x + int(v / 3 * half_w)
Y = lambda v: mid_y - int(v / 3 * half_h)
def any_red(x0, x1, y0, y1):
    y0, y1 = min(y0, y1), max(y0, y1)
    return sum(red(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))
problems = []
band = 8 if style == '1083' else 2
for v in (-2.378, -1.469, 0.0, 1.469, 2.378):
    if not any_red(X(v) - band, X(v) + band, Y(-2.3), Y(-0.2)):
        problems.append('no trace at %.3f V' % v)
between = any_red(X(1.9) - 1, X(1.9) + 1, Y(-2.3), Y(-0.2))
if style == '1082' and not between: problems.append('no lines between the points')
if style != '1082' and between: problems.append('trace between the points (%d)' % between)
if any_red(left + 2, right - 2, Y(0.5), Y(2.8)): problems.append('trace above 0 V')
print('frame %d..%d x %d..%d' % (left, right, top, bottom))
print('\n'.join(problems) if problems else 'ok')
PY
}

# Trace pixels of a colour on the rows just outside the frame, where points
# above and below the axis range are drawn (one pixel beyond the frame). The
# frame is found in a picture of the same layout whose frame is not drawn over.
beyond_frame() {  # file frame-file r g b
  PYTHONPATH=$here python3 - "$@" <<'PY'
import sys
from xy_picture import load, frame
px, w, h = load(sys.argv[1])
fpx, _, _ = load(sys.argv[2])
colour = tuple(int(v) for v in sys.argv[3:6])
left, right, top, bottom = frame(fpx, w, h)
print(sum(px(x, y) == colour for x in range(left + 1, right) for y in (top - 1, bottom + 1)))
PY
}

# Pixels of the Y trace (red) above and below the middle row of the frame.
red_halves() {  # file
  PYTHONPATH=$here python3 - "$1" <<'PY'
import sys
from xy_picture import load, frame
px, w, h = load(sys.argv[1])
left, right, top, bottom = frame(px, w, h)
mid = (top + bottom) // 2
def red(x, y):
    r, g, b = px(x, y)
    return r > 150 and g < 100 and b < 100
upper = sum(red(x, y) for x in range(left + 2, right - 1) for y in range(top + 2, mid - 3))
lower = sum(red(x, y) for x in range(left + 2, right - 1) for y in range(mid + 4, bottom - 1))
print(upper, lower)
PY
}

# A copy of a recording with raw "xlabel" lines put into its text part
# (before the data's header line).
inject_xlabels() {  # from to
  python3 - "$1" "$2" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
at = d.find(b'DATA FILE')
at = d.rfind(b'\r\n', 0, at) + 2
lines = [b'xlabel F0 5000',                                   # truncated
         b'xlabel F0 5000 5000 0 0 0 ' + b'x' * 300,          # 300 characters
         b'xlabel F0 5000 6000 0 0 0 bin\x01\x02\x7f\xb5\x1b', # binary bytes
         b'xlabel F0 1099511627776 5000 0 0 0 forty']          # a 40-bit number
lines += [b'xlabel F0 1000 %d 0 0 0 L%d' % (500 + 500 * i, i) for i in range(10)]
open(sys.argv[2], 'wb').write(d[:at] + b''.join(l + b'\r\n' for l in lines) + d[at:])
PY
}

open_file() {  # name: opens a recording through the open dialog, answers its messages
    ui command MultMWCl 1001
    file_dialog "Veltrano Open" "$(win_path "data/$1")" || return 1
    dialog_done "Veltrano Open"
    answer_boxes 1
}

# Starts the program without settings and gives its window the size the
# checks' pixel positions are for.
launch() {  # [program arguments]
    rm -f VELTRANO.INI
    start "$@"
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready
    ui resize MultMWCl 900 640 >/dev/null
}

open_xy() {  # [draw style]
    # The recording's own settings carry the draw style.
    if [ -n "${1:-}" ]; then fixture sine SINE.MDF 2000 "$1"; else fixture sine SINE.MDF; fi || fail "fixture not made"
    launch
    open_file SINE.MDF >/dev/null || exit 1
    show_xy
}

show_xy() {  # chooses View > X-Y recorder as the toolbar button does
    expect_eq "X-Y recorder offered" "$(ui button-state MultMWCl 1014)" enabled
    ui command MultMWCl 1014
    wait_child MultXyRecWCl || exit 1
    wait_child MultXyRecAdWCl || exit 1
    expect_eq "X-Y recorder chosen" "$(ui button-state MultMWCl 1014)" "enabled checked"
}


# The side panel's line of a slot (0 X, 1 Y1 ...): the channel, the range
# line, the value at the crosshair and the value lines under Minimum, Mean
# and Maximum, apart by tabs.
panel_line() {  # slot
  ui child-text MultMWCl MultXyRecAdWCl | sed -n "$(($1 + 1))p"
}
# The numbers of the value lines of a panel line, apart by blanks.
value_lines() {  # line
  printf '%s\n' "$1" | awk -F'\t' '{ for (f = 4; f <= 6; f++) { split($f, w, " "); printf "%s%s", w[1], (f < 6 ? " " : "\n") } }'
}
# A scale dialog opened by a gesture: its caption's channel label (control
# 3160) goes into $label, and whether it has the limit edits into $limits;
# the dialog is cancelled. A gesture that opens none is a failure.
scale_from() {  # what
  label=""; limits=""
  local d=""
  for _ in $(seq 1 25); do d=$(ui dialogs any | grep -m1 'Scale$') && break; sleep 0.2; done
  if [ -z "$d" ]; then fail "$1 opened no scale dialog"; return 1; fi
  label=$(ui deep-text "$d" 3160)
  limits=$(ui deep-state "$d" 3130)
  local unit
  unit=$(ui deep-combo "$d" 3150)
  [[ "$unit" == -1* || -z "$unit" ]] && fail "$1: no unit chosen in the dialog ('$unit')"
  ui click "$d" 2 >/dev/null
  for _ in $(seq 1 25); do ui dialogs any | grep -q 'Scale$' || break; sleep 0.2; done
  return 0
}

case $check in
  part)
    # LONG.MDF from the independent writer (2000 records: channel 1 a sine
    # of 1 V, channel 2 a ramp to 10 V) cut in the logger to records 360 to
    # 380: the side panel's value lines are the statistics of those records
    # (part_statistics.py beside the fixture reads them from the records):
    # channel 1 minimum -0.58779, mean 0.43176, maximum 1, not the whole
    # file's -1, 0 and 1.
    cp "$here/../../fixtures/independent/LONG.MDF" data/ || fail "fixture not made"
    launch
    ui_serve
    open_file LONG.MDF >/dev/null || exit 1
    ui command MultMWCl 1015
    wait_child MultLogWCl || exit 1
    down() {  # rows from the first record: the logger's cursor there
      logger_key 36  # VK_HOME
      logger_down "$1"
    }
    cut_to() {  # command name: cut at the cursor, the question answered Yes, saved under the name
      ui command MultMWCl "$1"
      expect_eq "question before cut $1" "$(ui answer Veltrano 6 60000)" \
        "The records outside the chosen range are removed from the data. Continue?"
      file_dialog "Veltrano Save As" "$(win_path "data/$2")" || return 1
      dialog_done "Veltrano Save As"
      answer_boxes 1
    }
    down 360
    cut_to 1303 FRONT.MDF
    down 20
    cut_to 1304 PART.MDF
    grep -aq "NRec = 00000021" data/PART.MDF || fail "the part does not hold 21 records"
    show_xy
    shot xy_part_panel MultXyRecAdWCl
    line=$(panel_line 0)
    echo "$line"
    expect_eq "channel of the X block" "$(printf '%s\n' "$line" | cut -f1)" 1
    r=$(value_lines "$line" | awk '{ d = ($1 + 0.58779) ^ 2 + ($2 - 0.43176) ^ 2 + ($3 - 1) ^ 2; print (NF == 3 && d < 1e-9) ? "ok" : $0 }')
    expect_eq "minimum, mean and maximum of channel 1 in records 360 to 380" "$r" ok
    ;;
  independent)
    # A recording from an independent writer (tests/fixtures/independent):
    # channel 1 a ramp from 0 V to 2 V, channel 2 a sine, each with a
    # "scale" line whose unit is the word "V".
    cp "$here/../../fixtures/independent/XYRS.MDF" data/ || fail "fixture not copied"
    launch
    open_file XYRS.MDF >/dev/null || exit 1
    show_xy
    shot xy_independent MultXyRecWCl
    shot xy_independent_panel MultXyRecAdWCl
    # The value lines under Minimum, Mean and Maximum are the file's overall
    # statistics of channel 1: 0, 1 and 2.
    line=$(panel_line 0)
    expect_eq "channel of the X block" "$(printf '%s\n' "$line" | cut -f1)" 1
    r=$(value_lines "$line" | awk '{ d = ($1 - 0) ^ 2 + ($2 - 1) ^ 2 + ($3 - 2) ^ 2; print (NF == 3 && d < 1e-9) ? "ok" : $0 }')
    expect_eq "minimum, mean and maximum of channel 1" "$r" ok

    # Each way into the scale dialogs: the channel keys in the panel and in
    # the plot, a click on a block of the panel and on a Y axis name. Input
    # channels open dialog 3101 (no limit edits) on a unit of the list.
    ui child-post MultMWCl MultXyRecAdWCl 0x100 0x31 0 >/dev/null
    scale_from "key 1 in the panel" && expect_eq "key 1: channel" "${label%%:*}" "Channel1"
    [ -z "$limits" ] && echo "ok: the X-Y dialog has no limit edits" || fail "limit edits in the X-Y scale dialog"
    ui child-post MultMWCl MultXyRecWCl 0x100 0x32 0 >/dev/null
    scale_from "key 2 in the plot" && expect_eq "key 2: channel" "${label%%:*}" "Channel2"
    # Blocks of 6.5 lines below 3.5 lines: y 80 lies in the first for the
    # usual font heights, 180 in the second.
    ui child-post MultMWCl MultXyRecAdWCl 0x201 1 $((80 * 65536 + 20)) >/dev/null
    scale_from "a click on the first block" && expect_eq "first block: channel" "${label%%:*}" "Channel1"
    ui child-post MultMWCl MultXyRecAdWCl 0x201 1 $((180 * 65536 + 20)) >/dev/null
    scale_from "a click on the second block" && expect_eq "second block: channel" "${label%%:*}" "Channel2"
    ui child-post MultMWCl MultXyRecWCl 0x201 1 $((14 * 65536 + 60)) >/dev/null
    ui child-post MultMWCl MultXyRecWCl 0x202 0 $((14 * 65536 + 60)) >/dev/null
    scale_from "a click on the Y1 axis name" && expect_eq "Y1 axis name: channel" "${label%%:*}" "Channel2"

    # The legend of channel names (the channels have names of their own)
    # lies around the plot's middle row, left of the plot: a click there
    # opens the display set-up; a click in the same strip far above it
    # opens nothing.
    read -r _ _ top bottom < <(python3 "$here/xy_picture.py" "$out/xy_independent.bmp")
    mid=$(((top + bottom) / 2))
    before=$(ui dialogs any)
    # Sent: a dialog that it opened would be up when it returns.
    ui child-send MultMWCl MultXyRecWCl 0x201 1 $(((top + 60) * 65536 + 20)) >/dev/null
    [ "$(ui dialogs any)" = "$before" ] && echo "ok: nothing opens above the legend" || fail "a dialog opened above the legend"
    ui child-post MultMWCl MultXyRecWCl 0x201 1 $(((mid + 2) * 65536 + 20)) >/dev/null
    d="Veltrano Display set-up"
    if wait_dialog "$d"; then
      echo "ok: the legend opens the display set-up"
    else
      ui command MultMWCl 1503
    fi
    if wait_dialog "$d"; then
      # The third draw style is named for what it draws: symbols.
      expect_eq "third X-Y draw style" "$(ui deep-text "$d" 3662)" "Symbols"
      ui click "$d" 2
      dialog_done "$d"
    fi
    wait_child MultXyRecWCl || exit 1

    # Labels: offered in the menu and on the toolbar while the file is
    # shown; edit and delete only with a label selected. The program's own
    # query tells whether a menu item is there and enabled (1 or 0).
    expect_eq "Edit > Labels > New" "$(offered 1072)" 1
    expect_eq "label button" "$(ui button-state MultMWCl 1072)" enabled
    expect_eq "Edit > Labels > Next" "$(offered 1073)" 1
    expect_eq "Edit > Labels > Edit without a label" "$(offered 1074)" 0
    ui command MultMWCl 1072
    if wait_dialog "Veltrano Label"; then
      ui deep-set "Veltrano Label" 3821 "Ramp start" >/dev/null
      ui click "Veltrano Label" 1
      dialog_done "Veltrano Label"
      ui command-sent MultMWCl 1073  # select it
      expect_eq "Edit > Labels > Edit with the label selected" "$(offered 1074)" 1
      expect_eq "Edit > Labels > Delete with the label selected" "$(offered 1075)" 1
      shot xy_independent_label MultXyRecWCl
      ui command-sent MultMWCl 1075
      expect_eq "Edit > Labels > Delete after deleting" "$(offered 1075)" 0
    fi
    ;;
  calc)
    # X the ramp, Y1 the sine, Y2 #B = CH1 / 2: a click on the name of the
    # Y2 axis (its upper row, the second below the plot's top) opens the
    # calculated channel's scale dialog 3102.
    fixture calc CALC.MDF || fail "fixture not made"
    launch
    open_file CALC.MDF >/dev/null || exit 1
    show_xy
    shot xy_calc MultXyRecWCl
    # #B's colour (red, as X's) lies nowhere beyond the frame on its automatic axis.
    n=$(beyond_frame "$out/xy_calc.bmp" "$out/xy_calc.bmp" 255 0 0)
    expect_eq "automatic #B inside the plot" "$n" 0
    ui child-post MultMWCl MultXyRecWCl 0x201 1 $((31 * 65536 + 20)) >/dev/null
    ui child-post MultMWCl MultXyRecWCl 0x202 0 $((31 * 65536 + 20)) >/dev/null
    if wait_dialog "Veltrano Scale"; then
      label=$(ui deep-text "Veltrano Scale" 3160)
      [[ "$label" == "#B"* ]] && echo "ok: scale dialog of '$label'" || fail "scale dialog of '$label'"
      ui click "Veltrano Scale" 3180
      ui deep-set "Veltrano Scale" 3110 0 >/dev/null
      ui deep-set "Veltrano Scale" 3120 2 >/dev/null
      ui click "Veltrano Scale" 1
      dialog_done "Veltrano Scale"
      shot xy_calc_scaled MultXyRecWCl xy_calc
      # On 0 .. 2 its negative values lie below the axis.
      n=$(beyond_frame "$out/xy_calc_scaled.bmp" "$out/xy_calc.bmp" 255 0 0)
      [ "${n:-0}" -gt 10 ] && echo "ok: #B rebuilt on its manual scale ($n points at the ends)" \
        || fail "#B not drawn on its manual scale ($n)"
    fi
    ;;
  fallback)
    # Family R's demonstration with one live channel: the X-Y recorder needs
    # two, so the Y-t recorder takes its place, said by one message, also
    # when the main window changes its size while the message shows; the
    # menus and buttons follow the Y-t recorder.
    printf '[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\nchannels=1 2 0 0 2 0 0 0\r\nview=1 0 0\r\n' \
      >VELTRANO.INI
    start demo
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready
    ui command MultMWCl 1002
    wait_child MultChWCl || exit 1
    answer_boxes 1 >/dev/null
    ui command MultMWCl 1014
    wait_dialog Veltrano
    # The size change returns once the program has handled it: in the
    # background, ended after the boxes were answered.
    ui resize MultMWCl 800 600 >/dev/null &
    resizing=$!
    fallback="The X-Y recorder could not be opened"
    said=$(answer_boxes 8 "$fallback" | grep -c "$fallback")
    for _ in $(seq 1 50); do kill -0 "$resizing" 2>/dev/null || break; sleep 0.2; done
    kill "$resizing" 2>/dev/null
    expect_eq "the fallback said once" "$said" 1
    wait_child MultYtRecWCl
    ui child MultMWCl MultXyRecWCl && fail "an X-Y recorder stands"
    expect_eq "the Y-t recorder's button checked" "$(ui button-state MultMWCl 1013)" "enabled checked"
    expect_eq "the X-Y recorder's button not checked" "$(ui button-state MultMWCl 1014)" enabled
    ui command MultMWCl 1011
    answer_boxes 2 >/dev/null
    ;;
  live)
    # A demonstration measurement feeds the live store; the point count
    # changed from 1000 to 10 while it runs empties the store and the plot
    # goes on; a window shrunk to nothing and grown again draws again.
    launch demo
    ui command MultMWCl 1002
    expect_button "measuring" 30 1011 enabled
    answer_boxes 1 >/dev/null
    show_xy
    shot xy_live1 MultXyRecWCl
    shot xy_live2 MultXyRecWCl xy_live1
    cmp -s "$out/xy_live1.bmp" "$out/xy_live2.bmp" && fail "no live points added" || echo "ok: live points added"
    n=$(coloured "$out/xy_live2.bmp")
    [ "${n:-0}" -gt 20 ] && echo "ok: live trace ($n)" || fail "no live trace ($n)"
    d="Veltrano Display set-up"
    ui command MultMWCl 1503
    if wait_dialog "$d"; then
      ui deep-set "$d" 3301 10 >/dev/null
      ui click "$d" 1
      wait_gone "$d" || fail "the display set-up stays"
      answer_boxes 1 >/dev/null
      wait_child MultXyRecWCl
      shot xy_live_n10a MultXyRecWCl
      shot xy_live_n10b MultXyRecWCl xy_live_n10a
      cmp -s "$out/xy_live_n10a.bmp" "$out/xy_live_n10b.bmp" && fail "no points after N = 10" \
        || echo "ok: points go on after N = 10"
    fi
    ui resize MultMWCl 1 1 >/dev/null
    sleep 1
    ui resize MultMWCl 900 640 >/dev/null
    ui wait MultMWCl 2000 >/dev/null || fail "the program is gone after the 1-pixel window"
    shot xy_live_regrown MultXyRecWCl
    n=$(coloured "$out/xy_live_regrown.bmp")
    [ "${n:-0}" -gt 5 ] && echo "ok: drawn again after the 1-pixel window ($n)" || fail "nothing drawn after the 1-pixel window ($n)"
    ui command MultMWCl 1011
    answer_boxes 2 >/dev/null
    ;;
  plot)
    open_xy
    shot xy_lines MultXyRecWCl
    shot xy_panel MultXyRecAdWCl
    n=$(coloured "$out/xy_lines.bmp")
    [ "${n:-0}" -gt 50 ] && echo "ok: trace pixels ($n)" || fail "no trace in the plot ($n)"
    r=$(trace_at "$out/xy_lines.bmp" 1082)
    echo "$r" | tail -1 | grep -qx ok && echo "ok: lines where the axes put them" || fail "lines: $r"
    # Status-bar hints: the Y1 axis name in the plot and a channel block of
    # the panel offer the scale dialog.
    for at in "MultXyRecWCl 60 14" "MultXyRecAdWCl 20 60"; do
      # shellcheck disable=SC2086  # the child and its point
      hint=$(hover_hint $at 'Click to set the scale*')
      [[ "$hint" == "Click to set the scale"* ]] && echo "ok: hint over $at" || fail "hint over $at: '$hint'"
    done
    hint=$(hover_hint MultXyRecWCl 400 100 '!(Click to set the scale*)')
    [[ "$hint" != "Click to set the scale"* ]] && echo "ok: no scale hint inside the plot" || fail "scale hint inside the plot"
    ui child-send MultMWCl MultXyRecWCl 0x100 0x09 0 >/dev/null  # Tab snaps the crosshair
    shot xy_panel_snapped MultXyRecAdWCl
    # The panel holds its texts whole: no value, mark or time row reaches its
    # right edge, off the crosshair and on a point.
    for p in xy_panel xy_panel_snapped; do
      rows=$(PYTHONPATH=$here python3 "$here/xy_picture.py" --cut "$out/$p.bmp")
      [ -z "$rows" ] && echo "ok: $p holds its texts" || fail "$p: texts cut at the right edge in rows $rows"
    done
    ;;
  styles)
    # Dots and symbols, each from a settings file of its own.
    for style in 1081 1083; do
      open_xy $style
      shot xy_style_$style MultXyRecWCl
      r=$(trace_at "$out/xy_style_$style.bmp" $style)
      echo "$r" | tail -1 | grep -qx ok && echo "ok: style $style where the axes put it" || fail "style $style: $r"
      finish
    done
    ;;
  bad)
    # Recordings of one record, without values, of overloads only and with
    # times stepping backwards: each opens in the X-Y recorder or gives a
    # message; the program stays and answers.
    fixture bad || fail "fixtures not made"
    fixture sine SINE.MDF && inject_xlabels data/SINE.MDF data/XLABEL.MDF || fail "label fixture not made"
    fixture sine LONG.MDF 40000 || fail "long fixture not made"
    launch
    for f in SINGLE EMPTY OVERLOAD BACKWARD; do
      open_file $f.MDF >/dev/null
      ui command MultMWCl 1014
      # The recorder comes, or a message about the file.
      wait_until 10 eval 'ui child MultMWCl MultXyRecWCl >/dev/null || ui dialogs any | grep -qx Veltrano'
      boxes=$(answer_boxes 1)
      ui child MultMWCl MultXyRecWCl && shot xy_bad_$f MultXyRecWCl
      ui wait MultMWCl 2000 >/dev/null && echo "ok: $f ${boxes:+(message: $boxes)}" || fail "$f: the program is gone"
    done
    # Bad "xlabel" lines: the truncated one and the 40-bit number are
    # refused, the long text is cut to 200 characters, control characters
    # are left out and no eleventh label is taken; saved again, the file
    # holds ten well-formed lines.
    open_file XLABEL.MDF >/dev/null
    ui command MultMWCl 1014
    wait_child MultXyRecWCl && shot xy_bad_labels MultXyRecWCl
    # Saving is offered once the file's opening has ended.
    command_when_offered 30 1005
    if file_dialog "Veltrano Save As" "$(win_path data/XLABEL2)"; then
      wait_until 30 test -s data/XLABEL2.MDF && file_written data/XLABEL2.MDF
      answer_boxes 1 >/dev/null
      r=$(python3 - data/XLABEL2.MDF <<'PY'
import re, sys
d = open(sys.argv[1], 'rb').read()
lines = [l for l in d[:d.find(b'DATA FILE')].split(b'\r\n') if l.lower().startswith(b'xlabel')]
texts = [l.split(b' ', 7)[7] if len(l.split(b' ', 7)) == 8 else b'' for l in lines]
problems = []
if len(lines) != 10: problems.append('%d lines' % len(lines))
if any(re.search(rb'[\x00-\x1f\x7f]', l) for l in lines): problems.append('control characters')
if texts[:2] != [b'x' * 200, b'bin\xb5']: problems.append('texts %r' % texts[:2])
if any(b'forty' in l for l in lines): problems.append('40-bit number taken')
print('; '.join(problems) or 'ok')
PY
)
      expect_eq "labels saved from bad lines" "$r" ok
    fi
    # End on 40,000 records: the window shows the last records, where the
    # ramp (Y) runs above 0 V; at the start it runs below.
    open_file LONG.MDF >/dev/null
    ui command MultMWCl 1014
    if wait_child MultXyRecWCl; then
      shot xy_long_start MultXyRecWCl
      ui child-send MultMWCl MultXyRecWCl 0x100 0x23 0 >/dev/null  # End
      shot xy_long_end MultXyRecWCl xy_long_start
      read -r up low < <(red_halves "$out/xy_long_start.bmp")
      [ "$low" -gt 50 ] && [ "$up" -lt 10 ] && echo "ok: start below 0 V ($up $low)" || fail "start: $up above, $low below"
      read -r up low < <(red_halves "$out/xy_long_end.bmp")
      [ "$up" -gt 50 ] && [ "$low" -lt 10 ] && echo "ok: End shows the last records ($up $low)" || fail "End: $up above, $low below"
    fi
    ;;
  dialogs)
    open_xy
    # A new label from its dialog, drawn in the plot.
    ui child-post MultMWCl MultXyRecWCl 0x111 1072 0 >/dev/null
    wait_dialog "Veltrano Label" || exit 1
    ui deep-set "Veltrano Label" 3821 "Peak A" >/dev/null
    ui click "Veltrano Label" 1
    dialog_done "Veltrano Label"
    shot xy_label MultXyRecWCl
    # Moved with the arrow keys into the left margin, saved under a new name
    # and read back from the file: the position is kept (HPos above 10000
    # lies left of the plot).
    # Sent, each handled before the next and before the picture.
    ui child-send MultMWCl MultXyRecWCl 0x111 1073 0 >/dev/null  # select it
    for _ in $(seq 1 60); do ui child-send MultMWCl MultXyRecWCl 0x100 0x25 0 >/dev/null; done
    shot xy_label_left MultXyRecWCl
    ui command MultMWCl 1005
    if file_dialog "Veltrano Save As" "$(win_path data/LABELLED)"; then
      wait_until 30 test -s data/LABELLED.MDF && file_written data/LABELLED.MDF
      answer_boxes 1 >/dev/null
      line=$(tr -d '\r' <data/LABELLED.MDF 2>/dev/null | grep -a -i "^xlabel" | head -1)
      hpos=$(echo "$line" | sed -E 's/^xlabel[ =]F[0-9]+ ([0-9]+) .*/\1/')
      [[ "$line" == *"Peak A"* && "$hpos" =~ ^[0-9]+$ && $hpos -gt 10000 ]] \
        && echo "ok: saved label left of the plot ($line)" || fail "saved label: '$line'"
      open_file LABELLED.MDF >/dev/null
      ui command MultMWCl 1014
      if wait_child MultXyRecWCl; then
        shot xy_label_reopened MultXyRecWCl
        # The margin left of the plot: the pixels that the moved label
        # changed (drawn selected) and those it changes reopened (not
        # selected) cover the same place.
        r=$(PYTHONPATH=$here python3 - "$out/xy_label.bmp" "$out/xy_label_left.bmp" "$out/xy_label_reopened.bmp" <<'PY'
import sys
from xy_picture import load
before, w, h = load(sys.argv[1])
left, _, _ = load(sys.argv[2])
reopened, w2, h2 = load(sys.argv[3])
if (w, h) != (w2, h2): print('sizes differ'); sys.exit()
cols = [sum(left(x, y) == (0, 0, 0) for y in range(h)) for x in range(w)]
frame = next(x for x, n in enumerate(cols) if n >= 0.9 * max(cols))
margin = [(x, y) for x in range(frame - 6) for y in range(h)]
def box(picture):
    changed = [(x, y) for x, y in margin if before(x, y) != picture(x, y)]
    if not changed: return None
    xs, ys = [x for x, _ in changed], [y for _, y in changed]
    return min(xs), min(ys), max(xs), max(ys)
a, b = box(left), box(reopened)
ok = a and b and a[0] <= b[0] and a[1] <= b[1] and b[2] <= a[2] and b[3] <= a[3] \
    and abs((a[0] + a[2]) - (b[0] + b[2])) <= 6 and abs((a[1] + a[3]) - (b[1] + b[3])) <= 6
print('ok' if ok else 'moved %s, reopened %s' % (a, b))
PY
)
        expect_eq "label at the same place reopened" "$r" ok
      fi
    fi
    # The channel key of Y1 opens its scale dialog; Cancel changes nothing.
    before=$(ui dialogs any)
    ui child-post MultMWCl MultXyRecAdWCl 0x100 0x32 0 >/dev/null
    new_dialog() { ui dialogs any | grep -vxF "$before" | head -1; }
    wait_until 30 eval '[ -n "$(new_dialog)" ]'
    scale=$(new_dialog)
    [ -n "$scale" ] && echo "ok: scale dialog '$scale'" || fail "no scale dialog"
    [ -n "$scale" ] && ui click "$scale" 2 >/dev/null && dialog_done "$scale"
    ui child MultMWCl MultXyRecWCl || fail "plot window gone after the dialog"
    ;;
esac
finish
[ "$failures" -eq 0 ]
