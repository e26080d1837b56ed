# Shared by the print checks of veltrano.exe; sourced, not run. The script
# sets check, bin, out and src (its arguments) and ppd (the printer's
# description in tests/win/common) and then calls print_begin: it makes the
# program folder (e2e_begin) and a PostScript file printer that writes to
# print.ps in it, so that the print-out goes with the folder, also when the
# check is ended at its limit; the printer is removed again at the end
# (test_printer).
# print_end turns the rendered pages into PNG and reports the result.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../e2e_lib.sh"
source "$here/../program_lib.sh"
fixture() { (cd data && wine ../yt_fixture.exe "$@" >/dev/null 2>&1) || fail "fixture $2 not made"; }
# The waits for a window are bounded in seconds (60, for a busy machine) and
# end as soon as the window is there, or gone.
opened() {
  wait_until 60 dialog_shown "$1" || { fail "dialog $1 did not open"; return 1; }
}
closed() {
  wait_until 60 dialog_gone "$1" || { fail "dialog $1 did not close"; return 1; }
}
dialog_shown() { ui dialogs any | grep -qx "$1"; }
dialog_gone() { ! dialog_shown "$1"; }
child_shown() {  # class
  wait_until 60 ui child MultMWCl "$1" || { fail "no window $1"; return 1; }
}
# The recording of that name in data/, typed as a whole path: the dialog may
# start in another check's folder, which Wine remembers.
open_file() {  # name
  local name
  name=$(win_path "$PWD/data/$1")
  ui command MultMWCl 1001
  opened "Veltrano Open" || return 1
  ui deep-set "Veltrano Open" 1148 "$name" >/dev/null || ui deep-set "Veltrano Open" 1152 "$name" >/dev/null
  ui click "Veltrano Open" 1
  dialog_done "Veltrano Open"
  accept_family_change
  answer_boxes 1 >/dev/null
  # A long recording takes a while to read on a busy machine: a view chosen
  # before it is open would find no data.
  wait_until 60 data_open || fail "$1 did not open"
}
# Command 1008 with the title TITLE, the box BOX ticked when given (else all
# records and the default columns).
start_listing() {  # title [box]
  rm -f "$port_file"
  ui command MultMWCl 1008
  opened "Veltrano Print title" || return 1
  ui deep-set "Veltrano Print title" 3410 "$1" >/dev/null
  [ -n "${2:-}" ] && ui click "Veltrano Print title" "$2" >/dev/null
  ui click "Veltrano Print title" 1
}
# The text lines of a listing that are record rows: a time column of
# hh:mm:ss, mm:ss.f, ss.f or the like, then values.
rows() { grep -Ec '^ {0,3}([0-9]{2}:){0,2}[0-9]{2}([.,][0-9]+)? ' "$1"; }
# Command 1007 with the title TITLE; "pages" ticks the several-pages box.
# The print dialog is confirmed; the PostScript is kept as NAME.ps and
# rendered to NAME-1.bmp, NAME-2.bmp ..., or only page ONLY to NAME-ONLY.bmp.
print_picture() {  # name title [pages [only]]
  rm -f "$port_file"
  ui command MultMWCl 1007
  opened "Veltrano Print title" || return 1
  ui deep-set "Veltrano Print title" 3410 "$2" >/dev/null
  [ "${3:-}" = pages ] && ui click "Veltrano Print title" 3711 >/dev/null
  ui click "Veltrano Print title" 1
  opened "Print" || return 1
  ui click "Print" 1
  printed "$1" || return 1
  rm -f "$out/$1"-*.bmp
  if [ -n "${4:-}" ]; then
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bmp16m -r150 -dFirstPage="$4" -dLastPage="$4" \
      -sOutputFile="$out/$1-$4.bmp" "$out/$1.ps" || fail "$1: page $4 does not render"
  else
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bmp16m -r150 -sOutputFile="$out/$1-%d.bmp" "$out/$1.ps" ||
      fail "$1: the print-out does not render"
  fi
  own_pictures "$out/$1"-*.bmp
  closed "Print" || return 1
}
# The pictures that this check wrote into the output folder, which the print
# checks share (run side by side, each in its own Wine prefix): print_end
# turns these into PNG, and no other check's picture that is still being
# read.
pictures=()
own_pictures() { pictures+=("$@"); }
# The program started afresh, its main window 900 x 640.
start_sized() {
  rm -f VELTRANO.INI
  start
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready
  ui resize MultMWCl 900 640 >/dev/null
}
# The recording in the Y-t recorder (1013), zoomed in once (1205).
show_yt() {  # name
  open_file "$1"
  ui command MultMWCl 1013
  child_shown MultYtRecWCl || exit 1
  ui command MultMWCl 1205
  expect_button "the Y-t recorder zoomed in" 10 1205 "enabled checked"
}
pages() { grep -c '^%%Page:' "$out/$1.ps"; }
# Waits (at most SECONDS, 30 when not given) for the end of the print-out
# and keeps its PostScript as NAME.ps.
printed() {  # name [seconds]
  local end=$((SECONDS + ${2:-30}))
  until grep -q "%%EOF" "$port_file" 2>/dev/null; do
    [ $SECONDS -ge $end ] && { fail "$1: nothing printed"; return 1; }
    sleep 0.2
  done
  cp "$port_file" "$out/$1.ps"
}
# The text of NAME.ps (Ghostscript's text device), of pages FIRST to LAST
# when given. The driver's font names its blank and minus glyphs as
# no-break space and soft hyphen.
# Pages FIRST to LAST are cut out of the print-out first (the prolog before
# the first page and those pages): the driver's pages each set up their own
# fonts and stand alone, and Ghostscript then need not run through a long
# print-out for a few of its pages.
ps_text() {  # name [first last]
  local file=$out/$1.ps
  if [ -n "${2:-}" ]; then
    file=$out/$1.pages-$2-$3.ps
    awk -v a="$2" -v b="$3" '/^%%Page: / && ++page > b { exit } page == 0 || page >= a { print }' \
      "$out/$1.ps" >"$file"
  fi
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- "$file" |
    sed -e 's/\xc2\xa0/ /g' -e 's/\xc2\xad/-/g' -e 's/\r$//'
  [ "$file" = "$out/$1.ps" ] || rm -f "$file"
}
as_text() {  # name: NAME.txt from NAME.ps
  ps_text "$1" >"$out/$1.txt" && [ -s "$out/$1.txt" ] || fail "$1: the print-out does not render"
}
# Waits for the print dialog, confirms it and keeps the PostScript as NAME.ps
# and its text as NAME.txt; the wait for its end as in printed. The dialog
# is Wine's: print_dialog names its caption in another language than English.
print_text() {  # name [seconds]
  local dialog=${print_dialog:-Print}
  opened "$dialog" || return 1
  ui click "$dialog" 1
  printed "$1" "${2:-}" || return 1
  as_text "$1"
  closed "$dialog" || return 1
}
text_has() {  # name what pattern: a line of the print-out's text matches
  grep -Eq "$3" "$out/$1.txt" && echo "ok: $2" || fail "$1: $2 (no line matching '$3')"
}
picture() { python3 "$here/picture_check.py" "$@" || fail "picture_check $*"; }

print_begin() {
  mkdir -p "$out"
  e2e_begin "$1" "$bin" yt_fixture.exe bar_fixture.exe file_printer_fixture.exe
  # One UI driver for every command: a start of a Windows program per
  # command takes seconds on a busy machine.
  ui_serve
  # Ends the program, answering what it asks on the way out.
  finish() { close_program; }
  port_file=$work/print.ps
  test_printer "$port_file" "$src/tests/win/common/$ppd" || { fail "no file printer"; exit 1; }
}

print_end() {
  for f in "${pictures[@]}"; do
    [ -f "$f" ] && command -v convert >/dev/null && convert "$f" "${f%.bmp}.png" && rm -f "$f"
  done
  verdict PASS
}
