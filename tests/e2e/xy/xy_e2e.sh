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

open_xy() {
    fixture sine SINE.MDF || fail "fixture not made"
    rm -f VELTRANO.INI
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    sleep 2
    ui resize MultMWCl 900 640 >/dev/null
    ui command MultMWCl 1001
    wait_dialog "Veltrano Open" || exit 1
    ui deep-set "Veltrano Open" 1148 SINE.MDF >/dev/null || ui deep-set "Veltrano Open" 1152 SINE.MDF >/dev/null
    ui click "Veltrano Open" 1
    sleep 2
    collect_boxes 1 >/dev/null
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
    ui child-post MultMWCl MultXyRecWCl 0x100 0x09 0 >/dev/null  # Tab snaps the crosshair
    sleep 0.5
    shot xy_panel_snapped MultXyRecAdWCl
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
