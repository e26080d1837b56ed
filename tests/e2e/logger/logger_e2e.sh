#!/usr/bin/env bash
# The logger inside veltrano.exe, driven from outside.
# Usage: logger_e2e.sh BIN_DIR OUTPUT_DIR
# Runs in a copy of the program folder and ends every program it started.
set -u
bin=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin logger_e2e "$bin" yt_fixture.exe

wait_dialog() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.2; done
  fail "no dialog '$1'"
  return 1
}
collect_boxes() {  # seconds: answers every box that shows
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do ui box Veltrano 300 || sleep 0.2; done
}
wait_file() {  # path
  for _ in $(seq 1 50); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}
post() { ui child-post MultMWCl MultLogWCl "$@" >/dev/null; }

(cd data && wine ../yt_fixture.exe sine SINE.MDF >/dev/null 2>&1) || fail "fixture not made"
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
ui command MultMWCl 1015
for _ in $(seq 1 50); do ui child MultMWCl MultLogWCl && break; sleep 0.2; done
ui child MultMWCl MultLogWCl || { fail "no logger window"; exit 1; }
sleep 1
ui shot-child MultMWCl MultLogWCl "$out/table.bmp" >/dev/null || fail "no picture of the table"
ui shot-child MultMWCl MultLogAdWCl "$out/header.bmp" >/dev/null || fail "no picture of the header"

# Status-bar hints: a row gives its time, a column of the header its channel.
status_after_hover() {  # child x y: the status bar's text once the pointer rests there
  ui child-hover MultMWCl "$1" "$2" "$3" >/dev/null || return 1
  sleep 0.5
  ui child-text MultMWCl msctls_statusbar32
}
rh=$(python3 "$here/check_export.py" rowheight "$out/table.bmp")
hint=$(status_after_hover MultLogWCl 40 $((2 + rh / 2)))
echo "row hint: $hint"
[[ "$hint" == *:*:* ]] && echo "ok: row hint" || fail "row hint '$hint'"
hint=$(status_after_hover MultLogAdWCl 200 40)
echo "column hint: $hint"
[[ "$hint" == Channel* ]] && echo "ok: column hint" || fail "column hint '$hint'"

# The whole recording into a text file.
ui command MultMWCl 1305
wait_dialog "Veltrano Save As" || exit 1
ui deep-set "Veltrano Save As" 1148 SINE.TXT >/dev/null || ui deep-set "Veltrano Save As" 1152 SINE.TXT >/dev/null
ui click "Veltrano Save As" 1
wait_file data/SINE.TXT || fail "no text file"
sleep 1
python3 "$here/check_export.py" file data/SINE.TXT 2000 && echo "ok: text file" || fail "text file"

# Rows 2 to 4 of the page by a drag, after the copy command armed the selection.
ui command MultMWCl 1301
sleep 0.5
h=$(python3 "$here/check_export.py" rowheight "$out/table.bmp")
post 0x201 1 $(( (2 * h + 2 + h / 2) * 65536 + 40 ))   # WM_LBUTTONDOWN on row 2
post 0x200 1 $(( (4 * h + 2 + h / 2) * 65536 + 40 ))   # WM_MOUSEMOVE to row 4
post 0x202 0 $(( (4 * h + 2 + h / 2) * 65536 + 40 ))   # WM_LBUTTONUP
sleep 1
ui clipboard "$out/clipboard.txt" || fail "no clipboard text"
python3 "$here/check_export.py" clip "$out/clipboard.txt" 3 && echo "ok: clipboard rows" || fail "clipboard rows"
ui wait MultMWCl 1000 >/dev/null || fail "program ended"
finish
[ "$failures" -eq 0 ]
