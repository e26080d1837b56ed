#!/usr/bin/env bash
# The Y-t recorder inside veltrano.exe, driven from outside.
# Usage: recorder_e2e.sh CHECK BIN_DIR OUTPUT_DIR
# Runs in a copy of the program folder and ends every program it started.
set -u
check=$1
bin=$2
out=$3
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin "recorder_e2e_$check" "$bin" yt_fixture.exe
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
# The file is opened in the program's thread once the dialog has gone: the
# toolbar's state, read through that thread, answers once it has been opened
# (or refused with a box, as a bad recording may be).
open_file() {  # name
  ui command MultMWCl 1001
  file_dialog "Veltrano Open" "$(win_path "data/$1")" || return 1
  dialog_done "Veltrano Open"
}
recorder() {  # waits for the recorder window
  for _ in $(seq 1 50); do ui child MultMWCl MultYtRecWCl && return 0; sleep 0.2; done
  fail "no Y-t recorder window"
  return 1
}
# The recorder's client area (a still picture); with a picture from before,
# taken again while it is that one (15 s at most): a command or a mouse
# message posted before may still wait in the program's queue.
shot() {  # name [picture before]
  local end=$((SECONDS + 15))
  while :; do
    ui shot-child MultMWCl MultYtRecWCl "$out/$1.bmp" >/dev/null || { fail "no picture $1"; return 1; }
    [ -n "${2:-}" ] && cmp -s "$out/$1.bmp" "$out/$2.bmp" && [ $SECONDS -lt $end ] || return 0
    sleep 0.5
  done
}
check_traces() {  # name start end [flat]
  python3 "$here/trace_check.py" "$out/$1.bmp" "$2" "$3" ${4:-} && echo "ok: traces of $1" || fail "traces of $1"
}
# The picture NAME once it shows the traces from START to END s: taken again
# while it does not (15 s at most; a zoom posted before may still wait in
# the program's queue), then checked.
shot_traces() {  # name start end [flat]
  local end=$((SECONDS + 15))
  shot "$1" || return 1
  until python3 "$here/trace_check.py" "$out/$1.bmp" "$2" "$3" ${4:-} >/dev/null 2>&1 || [ $SECONDS -ge $end ]; do
    sleep 0.5
    shot "$1" || return 1
  done
  check_traces "$@"
}
# WM_KEYDOWN, handled by the recorder when this returns.
key() { view_key MultYtRecWCl "$1"; }
setting() { tr -d '\r' < VELTRANO.INI | grep -i "^$1=" | head -1 | cut -d= -f2-; }

case $check in
  traces)
    fixture sine SINE.MDF || fail "fixture not made"
    launch
    open_file SINE.MDF
    answer_boxes 1 >/dev/null
    ui command MultMWCl 1013
    recorder || exit 1
    # The whole file first (the program zooms a short file out), then the
    # default span of 99 intervals: 9.9 s from the start.
    ui command MultMWCl 1205
    recorder
    expect_button "default span button pressed" 10 1205 "enabled checked"
    shot_traces default 0 9.9
    # Zoom in by ten: 0.99 s, laid out again around the cursor's record (the
    # first one).
    ui command MultMWCl 1209
    recorder
    shot_traces zoom_in 0 0.99
    # Back, then the whole recording: 199.9 s.
    ui command MultMWCl 1204
    ui command MultMWCl 1207
    recorder
    expect_button "whole file button pressed" 10 1207 "enabled checked"
    shot_traces whole 0 199.9
    # Cursor moves and a scroll by keys keep the window alive and drawn.
    ui command MultMWCl 1205
    recorder
    # The keys, which are sent, come after the posted zoom.
    expect_button "default span again" 10 1205 "enabled checked"
    for k in 0x27 0x27 0x27 0x09 0x22 0x21 0x23 0x24; do key "$k"; done
    shot_traces after_keys 0 9.9
    # A band dragged with Shift and the right button over the second quarter
    # of the plot zooms in (the window is laid out again around the cursor,
    # so only the change is checked here; the band's arithmetic has its own
    # tests); with Ctrl the same band zooms out again.
    read -r left right top _ < <(python3 "$here/trace_check.py" "$out/after_keys.bmp" frame)
    w=$((right - left - 1)); y=$((top + 20))
    a=$((w / 4)); b=$((w / 2))
    post() { ui child-post MultMWCl MultYtRecWCl "$1" "$2" $(( ($4 << 16) | $3 )) >/dev/null; }
    post 0x204 6 $((left + 1 + a)) $y   # right button down, Shift
    post 0x200 6 $((left + 1 + (a + b) / 2)) $y
    post 0x200 6 $((left + 1 + b)) $y
    post 0x205 4 $((left + 1 + b)) $y   # released
    recorder
    shot band_in after_keys
    cmp -s "$out/after_keys.bmp" "$out/band_in.bmp" && fail "a band did not zoom in" || echo "ok: a band zooms in"
    post 0x204 10 $((left + 1 + a)) $y  # Ctrl: zoom out
    post 0x200 10 $((left + 1 + b)) $y
    post 0x205 8 $((left + 1 + b)) $y
    recorder
    shot band_out band_in
    cmp -s "$out/band_in.bmp" "$out/band_out.bmp" && fail "a band did not zoom out" || echo "ok: a band zooms out"
    ui wait MultMWCl 1000 >/dev/null || fail "program gone after the band"
    finish
    ;;
  badfiles)
    fixture bad || fail "fixtures not made"
    launch
    for f in single empty overload backward; do
      open_file "${f^^}.MDF"
      answer_boxes 1 >/dev/null
      ui command MultMWCl 1013
      recorder || exit 1
      # Zoom past both ends and a window too small for a plot.
      for c in 1209 1210 1213 1211 1204; do ui command MultMWCl $c; done
      ui resize MultMWCl 120 80 >/dev/null
      sleep 0.5
      ui resize MultMWCl 900 640 >/dev/null
      ui wait MultMWCl 1000 >/dev/null || { fail "program gone after $f"; exit 1; }
      [ "$f" = empty ] && shot_traces empty 0 1 flat
      ui command MultMWCl 1004
      answer_boxes 1 >/dev/null
    done
    ui wait MultMWCl 1000 >/dev/null && echo "ok: bad recordings shown without a crash" || fail "program ended"
    finish
    ;;
  live)
    launch demo
    ui command MultMWCl 1002
    expect_button "measuring" 30 1011 enabled
    answer_boxes 1 >/dev/null
    ui command MultMWCl 1013
    recorder || exit 1
    shot live1
    # Taken again while the traces stand still (15 s at most).
    shot live2 live1
    cmp -s "$out/live1.bmp" "$out/live2.bmp" && fail "the live traces do not move" || echo "ok: live traces move"
    ui command MultMWCl 1011
    answer_boxes 2 >/dev/null
    finish
    ;;
  dialog)
    d="Veltrano Display set-up"
    launch
    ui command MultMWCl 1503
    wait_dialog "$d" || exit 1
    # Every trace slot starts on; slots 1 and 3 are switched off.
    ui deep-click "$d" 3610 >/dev/null
    ui deep-click "$d" 3612 >/dev/null
    ui deep-click "$d" 3632 >/dev/null  # the maximum sub-trace too
    ui deep-click "$d" 3042 >/dev/null  # point count one step down
    expect_soon "point count stepped down" 10 900 ui deep-text "$d" 3301
    ui click "$d" 1
    wait_gone "$d" || fail "the display set-up stays"
    finish
    # A slot is stored as enabled x 1000 + channel.
    expect_eq "stored Y-t slots" "$(setting recinp)" "0 1001 2 1003 1004 1005"
    expect_eq "stored X-Y point count" "$(setting xysize)" "900"
    ;;
esac
[ "$failures" -eq 0 ]
