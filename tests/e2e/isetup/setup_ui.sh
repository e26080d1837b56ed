# The family I set-up windows as a user works them, for the end-to-end
# scripts; sourced after e2e_lib.sh. $setup is the caption of the window the
# functions work on when none is named; $out the folder of the pictures.

# Waits until a control of the set-up window is usable (a bus operation ended).
usable() {  # id seconds
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    [ "$(ui deep-state "$setup" "$1")" = enabled ] && return 0
    sleep 0.3
  done
  return 1
}
# Waits for a bus search to end: its progress window comes (within 10 s)
# and goes (within the given seconds); returns 1 when it never came or
# stays. Meanwhile the set-up window answers messages (the progress window
# lets them through), so a control's state does not tell that the operation
# has ended.
search_done() {  # seconds
  local end=$((SECONDS + 10))
  until ui dialogs any | grep -qx "Looking for instruments"; do
    [ $SECONDS -lt $end ] || { echo "no progress window of the search within 10 s"; return 1; }
    sleep 0.2
  done
  end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do ui dialogs any | grep -qx "Looking for instruments" || return 0; sleep 0.3; done
  return 1
}
# The selected entry of a combo box of the set-up window (or another dialog).
combo() { ui deep-combo "${3:-$setup}" "$1" | cut -d' ' -f3-; }
text() { ui deep-text "${2:-$setup}" "$1" | sed 's/^ *//'; }
# Picks an entry; returns once the window has taken the choice up.
pick() { ui deep-combo-pick "${3:-$setup}" "$1" "$2" >/dev/null; }
shot() {  # caption name
  ui shot-dialog "$1" 2 "$out/$2.bmp" && convert "$out/$2.bmp" "$out/$2.png" && rm -f "$out/$2.bmp"
  [ -s "$out/$2.png" ] || fail "no screenshot $2"
}
# Waits for a box with the caption; prints its text and presses its first button.
box() { ui box "$1" "${2:-15000}"; }
# Answers the question box with Yes.
yes() { ui answer "$1" 6 10000 >/dev/null || fail "no question box $1"; }
# Waits for a dialog of the set-up to be open, or to be closed: bounded in
# seconds (60, for a busy machine), ended as soon as it is.
opened() {
  local end=$((SECONDS + 60))
  until ui dialogs any | grep -qx "$1"; do
    [ $SECONDS -lt $end ] || { fail "dialog $1 did not open"; return 1; }
    sleep 0.2
  done
}
closed() {
  local end=$((SECONDS + 60))
  while ui dialogs any | grep -qx "$1"; do
    [ $SECONDS -lt $end ] || { fail "dialog $1 did not close"; return 1; }
    sleep 0.2
  done
}
# The program's file dialog: a name in the data folder, given as a whole
# path: Wine starts the dialog in the folder a dialog was last used in, which
# may be another check's, and a bare name would land there.
file_dialog() {  # caption name
  opened "$1" || return 1
  local path
  path=$(win_path "data/$2")
  ui deep-set "$1" 1148 "$path" >/dev/null || ui deep-set "$1" 1152 "$path" >/dev/null
  ui click "$1" 1
  closed "$1"
}
# A file of the data folder whatever the case of its name (the program's
# file dialog writes the extension in capitals).
data_file() { find data -maxdepth 1 -iname "$1" | head -1; }
# The set-up file just saved under a new name in the data folder, once it is
# whole; its path, or nothing when it did not come within 30 s. The program
# writes the file key by key once its file dialog has returned, some time
# after the dialog has gone from the screen: the file is waited for, and then
# the program's thread, which takes the next message (the toolbar's state,
# read through it) only after the last key.
saved_file() {  # name
  local f= _
  for _ in $(seq 1 150); do
    f=$(data_file "$1")
    [ -n "$f" ] && break
    sleep 0.2
  done
  [ -n "$f" ] || return 1
  ui button-state MultMWCl 1001 >/dev/null
  echo "$f"
}
# The file printer's PostScript of a print job rendered to PNG pages
# ($out/NAME-1.png ...); the file is removed for the next job.
# The drivers print through the program's print dialog: OK prints on the
# printer it offers, the test's file printer.
confirm_print() {
  opened "Print" && ui click "Print" 1
}
printed() {  # postscript-file name
  local ps=$1
  for _ in $(seq 1 50); do grep -q "%%EOF" "$ps" 2>/dev/null && break; sleep 0.2; done
  if grep -q "%%EOF" "$ps" 2>/dev/null; then
    cp "$ps" "$out/$2.ps"
    rm -f "$ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 -sOutputFile="$out/$2-%d.png" "$out/$2.ps" ||
      fail "the print-out does not render"
    [ -s "$out/$2-1.png" ] || fail "no page rendered"
    [ "$(grep -c '^%%Page:' "$out/$2.ps")" -ge 1 ] || fail "no page printed"
  else
    fail "nothing printed"
  fi
}
