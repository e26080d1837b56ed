#!/usr/bin/env bash
# The bar display inside veltrano.exe, driven from outside.
# Usage: bar_e2e.sh BIN_DIR OUTPUT_DIR
set -u
bin=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin bar_e2e "$bin" bar_fixture.exe

wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
collect_boxes() {  # seconds: answers every box that shows
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do ui box Veltrano 300 || sleep 0.2; done
}
post() { ui child-post MultMWCl MultBarWCl "$@" >/dev/null; }

for f in k r; do
  (cd data && wine ../bar_fixture.exe $f HARM${f^^}.MDF >/dev/null 2>&1) || fail "fixture HARM${f^^}.MDF not made"
done
rm -f VELTRANO.INI
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
sleep 2
ui resize MultMWCl 900 640 >/dev/null
open_bars() {  # name: the recording opened and shown as bars
  ui command MultMWCl 1001
  wait_dialog "Veltrano Open" || exit 1
  ui deep-set "Veltrano Open" 1148 "$1" >/dev/null || ui deep-set "Veltrano Open" 1152 "$1" >/dev/null
  ui click "Veltrano Open" 1
  sleep 2
  collect_boxes 1 >/dev/null
  ui command MultMWCl 1016
  for _ in $(seq 1 50); do ui child MultMWCl MultBarWCl && break; sleep 0.2; done
  ui child MultMWCl MultBarWCl || { fail "no bar display for $1"; exit 1; }
  sleep 1
}
open_bars HARMK.MDF
shot() { ui shot-child MultMWCl MultBarWCl "$out/$1.bmp" >/dev/null || fail "no picture $1"; }
check() { python3 "$here/check_bars.py" "$@" || fail "check_bars $*"; }
key() { post 0x100 "$1" 0; sleep 0.5; }  # WM_KEYDOWN
shot bars
check heights "$out/bars.bmp"
check overlimit "$out/bars.bmp"
check marker "$out/bars.bmp" 1

# Orders with the arrow keys, records with End and Home.
key 0x27; key 0x27  # Right twice: order 3
shot order3
check marker "$out/order3.bmp" 3
key 0x25  # Left: order 2
shot order2
check marker "$out/order2.bmp" 2
key 0x23  # End: the last record (another fundamental, another bottom line)
shot last
cmp -s "$out/order2.bmp" "$out/last.bmp" && fail "End changed nothing"
key 0x24  # Home: the first record again
shot first
cmp -s "$out/order2.bmp" "$out/first.bmp" && echo "ok: End and Home" || fail "Home did not come back to record 1"

# Status-bar hints: below the bars the orders, left of them the scale.
status_after_hover() {  # x y: the status bar's text once the pointer rests there
  ui child-hover MultMWCl MultBarWCl "$1" "$2" >/dev/null || return 1
  sleep 0.5
  ui child-text MultMWCl msctls_statusbar32
}
hint=$(status_after_hover 300 212)
[[ "$hint" == "Harmonic orders"* ]] && echo "ok: order hint" || fail "order hint '$hint'"
hint=$(status_after_hover 40 20)
[[ "$hint" == "Click to set the scale"* ]] && echo "ok: scale hint" || fail "scale hint '$hint'"

# A click left of the bars opens pane 0's scale: 50 % of the fundamental.
post 0x201 1 $((20 * 65536 + 40))  # WM_LBUTTONDOWN
post 0x202 0 $((20 * 65536 + 40))  # WM_LBUTTONUP
if wait_dialog "Veltrano Scale"; then
  ui deep-click "Veltrano Scale" 3180 >/dev/null
  ui deep-combo-pick "Veltrano Scale" 3150 0 >/dev/null
  # Text that is no number keeps the dialog open.
  ui deep-set "Veltrano Scale" 3110 abc >/dev/null
  ui click "Veltrano Scale" 1
  sleep 0.5
  ui dialogs any | grep -qx "Veltrano Scale" && echo "ok: 'abc' refused" || fail "the scale dialog took 'abc'"
  ui deep-set "Veltrano Scale" 3110 50 >/dev/null
  ui shot-dialog "Veltrano Scale" 3110 "$out/scale_dialog.bmp" >/dev/null
  ui click "Veltrano Scale" 1
  sleep 1
  shot scaled
  check scaled "$out/scaled.bmp" "$out/bars.bmp"
fi

# The harmonic limits (4010) from the channel set-up: the user's set typed,
# saved to an ".MDB" file, changed and loaded back.
file_dialog() {  # caption name
  wait_dialog "$1" || return 1
  ui deep-set "$1" 1148 "$2" >/dev/null || ui deep-set "$1" 1152 "$2" >/dev/null
  ui click "$1" 1
}
d="Veltrano Channels and interface"
l="Veltrano Harmonic limits"
ui command MultMWCl 1019
if wait_dialog "$d"; then
  ui click "$d" 4010
  if wait_dialog "$l"; then
    ui deep-combo-pick "$l" 4011 4 >/dev/null
    ui deep-type "$l" 4014 3.5 >/dev/null  # order 2
    ui deep-click "$l" 4008 >/dev/null
    file_dialog "Veltrano Save As" USER.MDB
    for _ in $(seq 1 25); do [ -s data/USER.MDB ] && break; sleep 0.2; done
    cp data/USER.MDB "$out/USER.MDB" 2>/dev/null
    grep -q $'^02=3.5\r$' data/USER.MDB && echo "ok: limits saved" || fail "USER.MDB: $(head -c 200 data/USER.MDB)"
    ui deep-type "$l" 4014 1 >/dev/null
    ui deep-click "$l" 4007 >/dev/null
    file_dialog "Veltrano Open" USER.MDB
    sleep 1
    got=$(ui deep-text "$l" 4014)
    [ "$got" = "3.5" ] && echo "ok: limits loaded" || fail "order 2 after the load: '$got'"
    ui click "$l" 1
  fi
  for _ in $(seq 1 25); do ui dialogs any | grep -qx "$l" || break; sleep 0.2; done
  ui click "$d" 2
fi

# Family R: a button per pane steps its channel (pane 0 from channel 1 to 3).
open_bars HARMR.MDF
shot family_r
ui child-click MultMWCl MultBarWCl 9990 >/dev/null || fail "no channel button 9990"
sleep 1
shot family_r_next
cmp -s "$out/family_r.bmp" "$out/family_r_next.bmp" && fail "the channel button changed nothing" ||
  echo "ok: channel button"

ui wait MultMWCl 1000 >/dev/null || fail "program ended"
finish
[ "$failures" -eq 0 ]
