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
fixture() { (cd data && wine ../yt_fixture.exe "$@" >/dev/null 2>&1); }
wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
collect_boxes() {  # seconds
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do ui box Veltrano 300 || sleep 0.2; done
}
wait_child() {  # class
  for _ in $(seq 1 50); do ui child MultMWCl "$1" && return 0; sleep 0.2; done
  fail "no window $1"
  return 1
}
shot() {  # name class
  sleep 1
  ui shot-child MultMWCl "$2" "$out/$1.bmp" >/dev/null || fail "no picture $1"
}
# Pixels neither white, black nor grey inside the picture: the trace colours.
coloured() {  # file
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
off, = struct.unpack_from('<I', d, 10)
w, h = struct.unpack_from('<ii', d, 18)
bpp, = struct.unpack_from('<H', d, 28)
row = (w * bpp // 8 + 3) & ~3
n = 0
for y in range(abs(h)):
    for x in range(w):
        p = off + y * row + x * (bpp // 8)
        b, g, r = d[p], d[p + 1], d[p + 2]
        if not (r == g == b):
            n += 1
print(n)
PY
}

# Checks the trace against the axis rules. X is a 1 Hz sine of 2.5 V sampled
# ten times a period (values 0, +-1.469 and +-2.378 V), Y the first half of a
# ramp from -2.5 V to 0 V; both axes run from -3 V to 3 V. The frame is found
# in the picture; the columns of the sine's values hold trace pixels in every
# style, and a column between them (1.9 V) only where lines join the points.
trace_at() {  # file style
  python3 - "$1" "$2" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
style = sys.argv[2]
off, = struct.unpack_from('<I', d, 10)
w, h = struct.unpack_from('<ii', d, 18)
bpp, = struct.unpack_from('<H', d, 28)
row = (w * bpp // 8 + 3) & ~3
flip = h > 0
h = abs(h)
def px(x, y):
    yy = h - 1 - y if flip else y
    p = off + yy * row + x * (bpp // 8)
    return d[p + 2], d[p + 1], d[p]
def black(x, y): return px(x, y) == (0, 0, 0)
def red(x, y):
    r, g, b = px(x, y)
    return r > 150 and g < 100 and b < 100
# The frame and the zero lines are the columns and rows with the most black
# pixels (the crosshair takes at most one from each).
cols = [sum(black(x, y) for y in range(h)) for x in range(w)]
rows = [sum(black(x, y) for x in range(w)) for y in range(h)]
def frame(lengths):
    top = max(lengths)
    near = [i for i, n in enumerate(lengths) if n >= 0.9 * top]
    return near[0], near[-1]
left, right = frame(cols)
top, bottom = frame(rows)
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

open_file() {  # name: opens a recording through the open dialog, answers its messages
    ui command MultMWCl 1001
    wait_dialog "Veltrano Open" || return 1
    ui deep-set "Veltrano Open" 1148 "$1" >/dev/null || ui deep-set "Veltrano Open" 1152 "$1" >/dev/null
    ui click "Veltrano Open" 1
    sleep 2
    collect_boxes 1
}

open_xy() {  # [draw style]
    # The recording's own settings carry the draw style.
    if [ -n "${1:-}" ]; then fixture sine SINE.MDF 2000 "$1"; else fixture sine SINE.MDF; fi || fail "fixture not made"
    rm -f VELTRANO.INI
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    sleep 2
    ui resize MultMWCl 900 640 >/dev/null
    open_file SINE.MDF >/dev/null || exit 1
    ui command MultMWCl 1014
    wait_child MultXyRecWCl || exit 1
    wait_child MultXyRecAdWCl || exit 1
}

case $check in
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
      ui child-hover MultMWCl $at >/dev/null
      sleep 0.5
      hint=$(ui child-text MultMWCl msctls_statusbar32)
      [[ "$hint" == "Click to set the scale"* ]] && echo "ok: hint over $at" || fail "hint over $at: '$hint'"
    done
    ui child-hover MultMWCl MultXyRecWCl 400 100 >/dev/null
    sleep 0.5
    hint=$(ui child-text MultMWCl msctls_statusbar32)
    [[ "$hint" != "Click to set the scale"* ]] && echo "ok: no scale hint inside the plot" || fail "scale hint inside the plot"
    ui child-post MultMWCl MultXyRecWCl 0x100 0x09 0 >/dev/null  # Tab snaps the crosshair
    sleep 0.5
    shot xy_panel_snapped MultXyRecAdWCl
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
    rm -f VELTRANO.INI
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    sleep 2
    ui resize MultMWCl 900 640 >/dev/null
    for f in SINGLE EMPTY OVERLOAD BACKWARD; do
      open_file $f.MDF >/dev/null
      ui command MultMWCl 1014
      sleep 1
      boxes=$(collect_boxes 1)
      ui child MultMWCl MultXyRecWCl && shot xy_bad_$f MultXyRecWCl
      ui wait MultMWCl 2000 >/dev/null && echo "ok: $f ${boxes:+(message: $boxes)}" || fail "$f: the program is gone"
    done
    ;;
  dialogs)
    open_xy
    # A new label from its dialog, drawn in the plot.
    ui child-post MultMWCl MultXyRecWCl 0x111 1072 0 >/dev/null
    wait_dialog "Veltrano Label" || exit 1
    ui deep-set "Veltrano Label" 3821 "Peak A" >/dev/null
    ui click "Veltrano Label" 1
    sleep 1
    shot xy_label MultXyRecWCl
    # Moved with the arrow keys into the left margin, saved under a new name
    # and read back from the file: the position is kept (HPos above 10000
    # lies left of the plot).
    ui child-post MultMWCl MultXyRecWCl 0x111 1073 0 >/dev/null  # select it
    for _ in $(seq 1 60); do ui child-post MultMWCl MultXyRecWCl 0x100 0x25 0 >/dev/null; done
    sleep 1
    shot xy_label_left MultXyRecWCl
    ui command MultMWCl 1005
    if wait_dialog "Veltrano Save As"; then
      ui deep-set "Veltrano Save As" 1148 LABELLED >/dev/null || ui deep-set "Veltrano Save As" 1152 LABELLED >/dev/null
      ui click "Veltrano Save As" 1
      sleep 2
      collect_boxes 1 >/dev/null
      line=$(tr -d '\r' <data/LABELLED.MDF 2>/dev/null | grep -a -i "^xlabel" | head -1)
      hpos=$(echo "$line" | sed -E 's/^xlabel[ =]F[0-9]+ ([0-9]+) .*/\1/')
      [[ "$line" == *"Peak A"* && "$hpos" =~ ^[0-9]+$ && $hpos -gt 10000 ]] \
        && echo "ok: saved label left of the plot ($line)" || fail "saved label: '$line'"
      open_file LABELLED.MDF >/dev/null
      ui command MultMWCl 1014
      wait_child MultXyRecWCl && shot xy_label_reopened MultXyRecWCl
    fi
    # The channel key of Y1 opens its scale dialog; Cancel changes nothing.
    before=$(ui dialogs any)
    ui child-post MultMWCl MultXyRecAdWCl 0x100 0x32 0 >/dev/null
    sleep 2
    scale=$(ui dialogs any | grep -vxF "$before" | head -1)
    [ -n "$scale" ] && echo "ok: scale dialog '$scale'" || fail "no scale dialog"
    [ -n "$scale" ] && ui click "$scale" 2 >/dev/null
    sleep 1
    ui child MultMWCl MultXyRecWCl || fail "plot window gone after the dialog"
    ;;
esac
finish
[ "$failures" -eq 0 ]
