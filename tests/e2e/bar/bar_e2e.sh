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
source "$here/../program_lib.sh"
# One UI driver for every command: a start of a Windows program per command
# takes seconds on a busy machine.
ui_serve

# Bounded in seconds (60, for a busy machine), ended once the dialog shows.
wait_dialog() {  # caption
  wait_until 60 dialog_shown "$1" || { fail "no dialog '$1'"; return 1; }
}
dialog_shown() { ui dialogs any | grep -qx "$1"; }
post() { ui child-post MultMWCl MultBarWCl "$@" >/dev/null; }

fixtures=()
for f in k r phases one long damaged; do fixtures+=("$f" "HARM${f^^}.MDF"); done
(cd data && wine ../bar_fixture.exe "${fixtures[@]}" >/dev/null 2>&1) || fail "fixture files not made"
rm -f VELTRANO.INI
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready || { fail "the program did not get ready"; exit 1; }
ui resize MultMWCl 900 640 >/dev/null
# View > Bar display follows its menu rule (seen on its toolbar button, which
# the same rule sets; menus are private to their process under Wine): idle,
# only family R offers it.
expect_eq "1016 while idle" "$(ui button-state MultMWCl 1016)" "grey"
bars_shown() {  # 0 once the bar display is there (60 s at most, for a busy machine)
  wait_until 60 ui child MultMWCl MultBarWCl
}
# The file is opened in the program's thread once the dialog has gone: the
# toolbar's state, read through that thread, answers once it has been opened
# (or refused with a box).
open_file() {  # name
  ui command MultMWCl 1001
  file_dialog "Veltrano Open" "$(win_path "data/$1")" || exit 1
  dialog_done "Veltrano Open"
}
open_bars() {  # name: the recording opened; one of several blocks shows as bars by itself
  open_file "$1"
  answer_boxes 1 >/dev/null
  bars_shown || { fail "no bar display for $1"; exit 1; }
}
open_bars HARMK.MDF
expect_button "1016 showing the bars" 10 1016 "enabled checked"
# A picture of the bars once their painting has ended: taken again until two
# pictures 0.3 s apart are the same (at most 30 more), so that a machine
# slow to repaint after a key does not give a half-painted picture. With a
# picture from before a key, it is first taken again until it differs from
# that one (at most 30 times): the key has then been handled.
shot() {  # name [picture before]
  ui shot-child MultMWCl MultBarWCl "$out/$1.bmp" >/dev/null || { fail "no picture $1"; return; }
  for _ in $(seq 1 30); do
    [ -n "${2:-}" ] && cmp -s "$out/$1.bmp" "$out/$2.bmp" || break
    sleep 0.3
    ui shot-child MultMWCl MultBarWCl "$out/$1.bmp" >/dev/null || break
  done
  for _ in $(seq 1 30); do
    sleep 0.3
    ui shot-child MultMWCl MultBarWCl "$out/again.bmp" >/dev/null || break
    cmp -s "$out/$1.bmp" "$out/again.bmp" && break
    mv "$out/again.bmp" "$out/$1.bmp"
  done
  rm -f "$out/again.bmp"
}
# Takes a picture of the bars again while the command fails (at most 10
# times, 0.5 s apart): under a heavy load the program can stop in the middle
# of its painting for longer than the wait for a still picture, and such a
# picture shows the load, not a fault. The first picture that failed stays
# beside it, for a look.
retake_until() {  # picture command...
  local picture=$1 tries=0
  shift
  for _ in $(seq 1 10); do
    "$@" && return 0
    [ $((tries += 1)) = 1 ] && cp "$picture" "${picture%.bmp}_retaken.bmp"
    sleep 0.5
    ui shot-child MultMWCl MultBarWCl "$picture" >/dev/null || return 1
  done
  return 1
}
check_holds() { python3 "$here/check_bars.py" "$@" >/dev/null 2>&1; }
# The pictures' checks run together at the end, in one start of Python;
# each picture has a name of its own and is the last one taken for it.
check() {  # what picture [arguments]
  retake_until "$2" check_holds "$@"
  local IFS=$'\t'
  echo "$*" >>checks.txt
}
run_checks() {
  [ -s checks.txt ] || return
  python3 "$here/check_bars.py" batch checks.txt
  failures=$((failures + $?))
}
# WM_KEYDOWN, handled by the bars when this returns.
key() { view_key MultBarWCl "$1"; }
# On a busy machine the first picture can come before the bars are painted:
# it is taken again until its bars are found (at most 10 s).
for _ in $(seq 1 20); do
  shot bars
  python3 "$here/check_bars.py" heights "$out/bars.bmp" >/dev/null 2>&1 && break
  sleep 0.5
done
check heights "$out/bars.bmp"
check overlimit "$out/bars.bmp"
check marker "$out/bars.bmp" 1

# Orders with the arrow keys, records with End and Home.
key 0x27; key 0x27  # Right twice: order 3
shot order3 bars
check marker "$out/order3.bmp" 3
key 0x25  # Left: order 2
shot order2 order3
check marker "$out/order2.bmp" 2
key 0x23  # End: the last record (another fundamental, another bottom line)
shot last order2
cmp -s "$out/order2.bmp" "$out/last.bmp" && fail "End changed nothing"
key 0x24  # Home: the first record again
shot first last
retake_until "$out/first.bmp" cmp -s "$out/order2.bmp" "$out/first.bmp"
cmp -s "$out/order2.bmp" "$out/first.bmp" && echo "ok: End and Home" || fail "Home did not come back to record 1"

# Status-bar hints: below the bars the orders, left of them the scale.
hint=$(hover_hint MultBarWCl 300 212 'Harmonic orders*')
[[ "$hint" == "Harmonic orders"* ]] && echo "ok: order hint" || fail "order hint '$hint'"
hint=$(hover_hint MultBarWCl 40 20 'Click to set the scale*')
[[ "$hint" == "Click to set the scale"* ]] && echo "ok: scale hint" || fail "scale hint '$hint'"

# A click left of the bars opens pane 0's scale: 50 % of the fundamental.
post 0x201 1 $((20 * 65536 + 40))  # WM_LBUTTONDOWN
post 0x202 0 $((20 * 65536 + 40))  # WM_LBUTTONUP
if wait_dialog "Veltrano Scale"; then
  ui deep-click "Veltrano Scale" 3180 >/dev/null
  ui deep-combo-pick "Veltrano Scale" 3150 0 >/dev/null
  # Text that is no number keeps the dialog open.
  ui deep-set "Veltrano Scale" 3110 abc >/dev/null
  ui deep-press "Veltrano Scale" 1 >/dev/null
  ui dialogs any | grep -qx "Veltrano Scale" && echo "ok: 'abc' refused" || fail "the scale dialog took 'abc'"
  ui deep-set "Veltrano Scale" 3110 50 >/dev/null
  ui shot-dialog "Veltrano Scale" 3110 "$out/scale_dialog.bmp" >/dev/null
  ui click "Veltrano Scale" 1
  wait_gone "Veltrano Scale" || fail "the scale dialog stays"
  shot scaled
  check scaled "$out/scaled.bmp" "$out/bars.bmp"
fi

# The harmonic limits (4010) from the channel set-up: the user's set typed,
# saved to an ".MDB" file, changed and loaded back.
d="Veltrano Channels and interface"
l="Veltrano Harmonic limits"
ui command MultMWCl 1019
if wait_dialog "$d"; then
  ui click "$d" 4010
  if wait_dialog "$l"; then
    ui deep-combo-pick "$l" 4011 4 >/dev/null
    ui deep-type "$l" 4014 3.5 >/dev/null  # order 2
    ui deep-click "$l" 4008 >/dev/null
    file_dialog "Veltrano Save As" "$(win_path data/USER.MDB)"
    for _ in $(seq 1 25); do [ -s data/USER.MDB ] && break; sleep 0.2; done
    cp data/USER.MDB "$out/USER.MDB" 2>/dev/null
    grep -q $'^02=3.5\r$' data/USER.MDB && echo "ok: limits saved" || fail "USER.MDB: $(head -c 200 data/USER.MDB)"
    ui deep-type "$l" 4014 1 >/dev/null
    ui deep-click "$l" 4007 >/dev/null
    file_dialog "Veltrano Open" "$(win_path data/USER.MDB)"
    expect_soon "limits loaded: order 2" 10 3.5 ui deep-text "$l" 4014
    ui click "$l" 1
  fi
  for _ in $(seq 1 25); do ui dialogs any | grep -qx "$l" || break; sleep 0.2; done
  ui click "$d" 2
fi

# Family R: a button per pane steps its channel (pane 0 from channel 1 to 3).
open_bars HARMR.MDF
shot family_r
ui child-click MultMWCl MultBarWCl 9990 >/dev/null || fail "no channel button 9990"
shot family_r_next family_r
cmp -s "$out/family_r.bmp" "$out/family_r_next.bmp" && fail "the channel button changed nothing" ||
  echo "ok: channel button"

# The phase button steps the phases of a file of twelve channels a block:
# L1, L2, L3, the last one (pane 0 empty) and back to L1; Tab does the same.
phase_text() { ui child-text MultMWCl MultBarWCl 9994; }
open_bars HARMPHASES.MDF
phase=0
for want in L1 L2 L3 N L1; do
  for _ in $(seq 1 25); do [ "$(phase_text)" = "$want" ] && break; sleep 0.2; done
  expect_eq "phase button $phase" "$(phase_text)" "$want"
  shot phase$phase
  check phase "$out/phase$phase.bmp" $((phase % 4))
  ui child-click MultMWCl MultBarWCl 9994 >/dev/null || fail "no phase button"
  phase=$((phase + 1))
done
for _ in $(seq 1 25); do [ "$(phase_text)" = "L2" ] && break; sleep 0.2; done
key 0x09  # Tab: the next phase
for _ in $(seq 1 25); do [ "$(phase_text)" = "L3" ] && break; sleep 0.2; done
expect_eq "Tab steps the phase" "$(phase_text)" "L3"

# 150 blocks a record: the data file's header allows 100 at most, so the
# file is refused with a message before any view reads it.
open_file HARMLONG.MDF
boxes=$(answer_boxes 2 "$(win_path data/HARMLONG.MDF) is not a valid .MDF file.")
[[ "$boxes" == *"HARMLONG.MDF is not a valid .MDF file."* ]] && echo "ok: 150 blocks refused" ||
  fail "150 blocks: '$boxes'"
ui child MultMWCl MultBarWCl && fail "bars shown for a refused file"
ui wait MultMWCl 1000 >/dev/null || fail "program ended after the refused file"

# Records without a value (record 1) or of bytes that decode to nothing
# (record 2): crosses, no bars, no message; record 3 has its bars again.
# The phase L3 of the file before does not carry over to this file of four
# channels a block (its slots would lie outside the block).
open_bars HARMDAMAGED.MDF
shot damaged1
check empty "$out/damaged1.bmp"
key 0x28  # Down
shot damaged2
check empty "$out/damaged2.bmp"
key 0x28
shot damaged3
check count "$out/damaged3.bmp" 10 min
boxes=$(answer_boxes 1)
[ -z "$boxes" ] && echo "ok: damaged records without a message" || fail "damaged records: $boxes"
# A file that loses its records while shown: the read error closes it.
truncate -s 4000 data/HARMDAMAGED.MDF
post 0x100 0x23 0  # End: its read error's box holds the key until it is answered
boxes=$(answer_boxes 3 "Error while reading the file $(win_path data/HARMDAMAGED.MDF)")
[[ "$boxes" == *"Error while reading the file"*"HARMDAMAGED.MDF"* ]] && echo "ok: read error reported" ||
  fail "read error message: '$boxes'"
ui child MultMWCl MultBarWCl && fail "the bar display still shows a file it cannot read" ||
  echo "ok: the unreadable file closed"
ui wait MultMWCl 1000 >/dev/null || fail "program ended after the read error"

# Switching views: the Y-t recorder and back to the bars.
open_bars HARMK.MDF
ui command MultMWCl 1013
for _ in $(seq 1 50); do ui child MultMWCl MultBarWCl || break; sleep 0.2; done
expect_button "1016 in the Y-t recorder" 10 1016 enabled
ui command MultMWCl 1016
bars_shown && echo "ok: 1016 shows the bars again" || fail "1016 did not show the bars"
# A recording of one block has no harmonics: 1016 grey and refused.
open_file HARMONE.MDF
answer_boxes 1 >/dev/null
expect_eq "1016 with one block" "$(ui button-state MultMWCl 1016)" "grey"
ui command-sent MultMWCl 1016 || fail "1016 not handled"
ui child MultMWCl MultBarWCl && fail "1016 showed one block as bars" || echo "ok: no bars for one block"

ui wait MultMWCl 1000 >/dev/null || fail "program ended"
finish
run_checks
[ "$failures" -eq 0 ]
