# Shared by the end-to-end scripts of veltrano.exe; sourced, not run.
e2e_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_lib.sh
# e2e_begin NAME BIN_DIR [FILE...] makes a copy of the program folder (the
# program, the UI driver, the language files, the driver libraries, the
# network-box client and the named extra files from BIN_DIR) in a temporary
# folder with a data/ folder, changes into it and makes sure that every
# program started with `start` is ended and the folder removed at exit.
e2e_begin() {
  local name=$1 bin=$2
  shift 2
  work=$(check_temp -d "${name}_XXXX")
  cp "$bin"/veltrano.exe "$bin"/uidriver.exe "$bin"/MULTI*.DLS "$bin"/VELTD_*.DLL "$work"/
  [ -f "$bin/LANCAB.DLL" ] && cp "$bin/LANCAB.DLL" "$work"/
  local extra
  for extra in "$@"; do
    [ -f "$bin/$extra" ] && cp "$bin/$extra" "$work"/
  done
  mkdir -p "$work/data"
  # A recording left behind in the prefix's temporary folder (a program of an
  # earlier check ended by force while it recorded) would be offered at the
  # start of this check's program: every check starts without one.
  local prefix=${WINEPREFIX:-$HOME/.wine}
  rm -f "$prefix"/drive_c/users/*/Temp/MUL*.TMP "$prefix"/drive_c/users/*/AppData/Local/Temp/MUL*.TMP \
    "$prefix"/drive_c/windows/temp/MUL*.TMP 2>/dev/null
  cd "$work" || exit 1
  export WINEDEBUG=${WINEDEBUG:--all}
  # The checks run side by side, each from its own folder: the UI driver
  # copied here passes over the windows of the others.
  export VT_UI_OWN_FOLDER=1
  pids=()
  failures=0
  trap cleanup EXIT
}

# A new file, or with -d a folder, of the name's pattern (mktemp's XXXX) in
# the check's work folder, which the runner of the checks
# (tools/wine/run_check.py) removes with all in it when the check ends, also
# when the check is ended at its time limit before its own clean-up; in
# TMPDIR when the check runs without the runner. Prints its path.
check_temp() {  # [-d] pattern
  local dir=${VT_CHECK_WORK:-${TMPDIR:-/tmp}}
  if [ "$1" = -d ]; then mktemp -d "$dir/$2"; else mktemp "$dir/$1"; fi
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A UI driver command: through the one driver that ui_serve started, or in a
# driver started for it alone.
ui() { ui_checked ui_run "$@"; }
ui_run() {
  [ -n "${ui_in:-}" ] || { wine uidriver.exe "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
  ui_ask "$@"
}
# Runs a UI driver command through RUNNER (ui_run, ui_utf8_run). A box that
# the check did not expect, which `box` and `answer` leave as it is (a
# question where `box` takes only a message, a box without the button that
# `answer` names), fails the check with its text, and is answered with
# Cancel, else No, so that the program goes on.
ui_checked() {  # runner command...
  local run=$1 out code
  shift
  case $1 in box | answer | answer-next) ;; *) "$run" "$@"; return ;; esac
  out=$("$run" "$@"; echo "|$?")
  code=${out##*|}
  out=${out%|*}
  printf '%s' "$out"
  # A call ended before it could report its status (its subshell was ended
  # under it) has failed; the status is then missing or no number.
  [[ $code =~ ^[0-9]+$ ]] || code=1
  [ "$code" = 3 ] || return "$code"
  unexpected_box "$out"
  "$run" answer "$2" 2 1000 >/dev/null || "$run" answer "$2" 7 1000 >/dev/null
  return 3
}
# Fails the check for a box that it did not expect, named with its whole
# text, its lines joined by " / ". In a subshell (a `ui` inside $(...) or a
# pipe) the count would be lost: the text is noted, and the check fails when
# it ends (cleanup).
# Printed to standard error, which no caller sends away with the answers.
unexpected_box() {  # text
  local text
  text=$(printf '%s\n' "$1" | awk 'NF { printf "%s%s", sep, $0; sep = " / " }')
  echo "FAIL: a box that the check did not expect: $text" >&2
  if [ "$BASH_SUBSHELL" = 0 ]; then
    failures=$((failures + 1))
  else
    [ -z "${work:-}" ] || echo "$text" >>"$work/.unexpected_boxes"
  fi
}
# Answers every box of the program that shows within SECONDS and prints its
# text; a box whose text begins with none of the STARTs is one that the check
# did not expect, and fails it.
answer_boxes() {  # seconds [start...]
  local end=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $end ]; do answer_box "$@" || sleep 0.2; done
}
# Answers a box of the program that shows within 0.3 s and prints its text;
# returns 1 when none showed. A box whose text begins with none of the
# STARTs fails the check, as in answer_boxes.
answer_box() {  # [start...]
  local text code
  text=$(ui box Veltrano 300)
  code=$?
  [ -n "$text" ] || return 1
  printf '%s\n' "$text"
  # A question has been answered and failed by ui itself (ui_checked).
  [ "$code" = 3 ] || expected_box "$text" "$@" || unexpected_box "$text"
}
expected_box() {  # text start...
  local text=$1 start
  shift
  for start in "$@"; do [[ $text == "$start"* ]] && return 0; done
  return 1
}
# Starts one UI driver that runs every later `ui` command of this script:
# a command then costs no start of a Windows program. Its reply is read to
# the end before it is printed, so a reader that stops early (head -1)
# leaves nothing behind for the next command.
ui_serve() {  # [driver program, uidriver.exe by default]
  local driver=${1:-uidriver.exe}
  coproc UIDRV { exec wine "$driver" serve 2>/dev/null; }
  # Copies of the pipes that pipelines' subshells keep too.
  exec {ui_in}>&"${UIDRV[1]}" {ui_out}<&"${UIDRV[0]}"
}
# `ui` through the driver that ui_serve started, for a script that writes
# and reads UTF-8: the driver takes and gives the windows' texts in the ANSI
# code page (Windows-1252).
ui_utf8() { ui_checked ui_utf8_run "$@"; }
ui_utf8_run() {
  local args=() a
  for a in "$@"; do args+=("$(printf '%s' "$a" | iconv -f UTF-8 -t CP1252)"); done
  ui_ask "${args[@]}" | iconv -f CP1252 -t UTF-8
  return "${PIPESTATUS[0]}"
}
ui_ask() {
  local line reply=
  printf '%s\0' "$#" "$@" >&"$ui_in" || return 1
  while IFS= read -r line <&"$ui_out"; do
    line=${line//$'\r'/}
    case $line in
      *$'\x1e'*)
        reply+=${line%%$'\x1e'*}
        printf '%s' "$reply"
        line=${line##*$'\x1e'}
        [[ $line =~ ^[0-9]+$ ]] || line=1  # a status cut short: failed
        return "$line" ;;
    esac
    reply+=$line$'\n'
  done
  printf '%s' "$reply"
  return 1
}
start() { wine veltrano.exe "$@" >/dev/null 2>&1 & pids+=($!); }

# Closes the main window and waits for every started program to end. A
# window that stays open names the dialogs still shown, and its program is
# ended at once, since waiting for it to end is then in vain.
finish() {
  local tries=50
  ui close MultMWCl >/dev/null 2>&1
  if ! ui gone MultMWCl 10000 >/dev/null 2>&1; then
    ui dialogs any | sed 's/^/open at the end: /'
    tries=0
  fi
  end_started "$tries"
}
# Waits for every program started with `start` to end, up to TRIES times
# 0.2 s each (50 by default), and ends the ones still running.
end_started() {  # [tries]
  local p tries=${1:-50}
  for p in "${pids[@]}"; do
    for _ in $(seq 1 "$tries"); do kill -0 "$p" 2>/dev/null || break; sleep 0.2; done
    kill "$p" 2>/dev/null
  done
  pids=()
}
# Ends the programs, undoes what the check changed outside its folder
# (at_end), removes the folder and fails the check for a box that it did not
# expect and that came meanwhile or was noted in a subshell.
cleanup() {
  local before=$failures
  [ ${#pids[@]} = 0 ] || finish
  cd /
  at_end_run
  count_noted_boxes
  rm -rf "$work"
  [ "$failures" = "$before" ] || exit 1
}
# The boxes that the check did not expect and that were noted in a subshell
# (unexpected_box), each counted once as a failure.
count_noted_boxes() {
  local noted=${work:-}/.unexpected_boxes
  [ -s "$noted" ] || return 0
  sed 's/^/FAIL: a box that the check did not expect: /' "$noted"
  failures=$((failures + $(wc -l <"$noted")))
  : >"$noted"
}
# The check's verdict, once every count is in: the programs still running
# are closed (a box on closing fails the check) and the boxes noted in
# subshells are counted; then LINE when nothing failed, else the check fails.
verdict() {  # line
  [ -z "${pids[*]:-}" ] || finish
  count_noted_boxes
  [ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "$1"
}

# A step that undoes a change of the check outside its work folder (a
# printer registered in the Wine prefix): a command (a function of this file
# or a program) with its arguments, written to at_end.sh in the check's work
# folder. The check's clean-up runs the steps in their order at its end
# (at_end_run); when the check is ended before, at its limit, the runner of
# the checks (tools/wine/run_check.py) runs them once it has ended the
# check's processes. A step must do no harm when it runs twice.
at_end() {  # command [argument...]
  local steps=${VT_CHECK_WORK:-$work}/at_end.sh
  [ -s "$steps" ] || printf 'source %q\nsource %q\n' "$e2e_lib" "${e2e_lib%/*}/program_lib.sh" >"$steps"
  printf '%q ' "$@" >>"$steps"
  echo >>"$steps"
}
# The step, done by the check itself, taken off the list.
at_end_drop() {  # command [argument...]
  local steps=${VT_CHECK_WORK:-$work}/at_end.sh line
  [ -s "$steps" ] || return 0
  line=$(printf '%q ' "$@")
  grep -vxF -- "$line" "$steps" >"$steps.new"
  mv "$steps.new" "$steps"
}
# The command, its output and complaints sent away (a step whose change
# is undone already).
quietly() { "$@" >/dev/null 2>&1; }
at_end_run() {
  local steps=${VT_CHECK_WORK:-$work}/at_end.sh
  [ -s "$steps" ] || return 0
  bash "$steps"
  rm -f "$steps"
}

# The test file printer (file_printer_fixture.exe, copied into the work
# folder) as the prefix's default printer, writing its pages into the file
# PORT_FILE; taken out of the prefix again at the check's end, also when the
# check is ended at its limit: the printer with its port and driver, and the
# spool files of the check's print jobs (a job ended half-way leaves its
# file in the spooler's folder). 1 when the printer cannot be added.
test_printer() {  # port file, printer description (PPD)
  local since=$work/.printer_since
  touch "$since"
  at_end test_printer_gone "$work/file_printer_fixture.exe" "$since"
  wine "$work/file_printer_fixture.exe" remove >/dev/null 2>&1
  wine "$work/file_printer_fixture.exe" add "$(win_path "$1")" "$2"
}
test_printer_gone() {  # fixture, a file older than the check's print jobs
  local prefix=${WINEPREFIX:-$HOME/.wine} folder
  wine "$1" remove >/dev/null 2>&1
  for folder in "$prefix"/drive_c/windows/{system32,syswow64}/spool/printers; do
    [ ! -d "$folder" ] || find "$folder" -maxdepth 1 -iname '*.spl' -newer "$2" -delete
  done
}

# Waits until the dialog CHILD has closed while PARENT stays open: the list
# of open dialogs must name the parent and not the child. A list that names
# neither (the driver could not run on a busy machine) proves nothing, so a
# click on the parent never reaches it while the child's modal loop runs.
# Returns 1 after the bound (about 30 s).
wait_child_closed() {  # parent caption, child caption
  local open
  for _ in $(seq 1 150); do
    open=$(ui dialogs any)
    if echo "$open" | grep -qx "$1" && ! echo "$open" | grep -qx "$2"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# Waits until the command (with its arguments) succeeds, trying it every
# 0.2 s; returns 1 once SECONDS have passed without.
wait_until() {  # seconds command...
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt "$end" ] || return 1
    sleep 0.2
  done
}
# Waits (SECONDS at most) until the command prints EXPECTED, a state that the
# program shows after what the check did: "ok: WHAT", else the check fails
# with what the command printed last.
expect_soon() {  # what seconds expected command...
  local what=$1 end=$((SECONDS + $2)) want=$3 got
  shift 3
  until got=$("$@") && [ "$got" = "$want" ]; do
    [ $SECONDS -lt "$end" ] || { fail "$what: got '$got', expected '$want'"; return 1; }
    sleep 0.2
  done
  echo "ok: $what"
}
# The status bar's text once the pointer rests on the main window's child at
# the client point and the text matches the glob PATTERN: the pointer is put
# there again while it does not (10 tries, 0.5 s of rest each). Prints the
# text read last.
hover_hint() {  # child x y pattern
  local hint
  for _ in $(seq 1 10); do
    ui child-hover MultMWCl "$1" "$2" "$3" >/dev/null || return 1
    sleep 0.5
    hint=$(ui child-text MultMWCl msctls_statusbar32)
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ $hint == $4 ]] && break
  done
  echo "$hint"
}
# Menus are private to the program under Wine: the demonstration show's
# query 1909 tells whether a command is offered (1) or grey (0).
offered() { ui ask MultMWCl 1909 "$1" | cut -d' ' -f1; }
# Waits until the command is offered (bounded in seconds), then gives it.
command_when_offered() {  # seconds command
  wait_until "$1" eval '[ "$(offered '"$2"')" = 1 ]' || { fail "command $2 not offered within $1 s"; return 1; }
  ui command MultMWCl "$2"
}
# Waits until the main window's title is the one given (a language switch
# has taken effect); fails the check after SECONDS (15 by default).
wait_title() {  # title [seconds]
  wait_until "${2:-15}" title_is "$1" || { fail "the title stays '$(ui title MultMWCl)', not '$1'"; return 1; }
}
title_is() { [ "$(ui title MultMWCl)" = "$1" ]; }
# Waits (SECONDS at most) until the main window's toolbar button ID shows
# STATE ("enabled checked", say); fails the check at the bound.
expect_button() {  # what seconds id state
  wait_until "$2" button_is "$3" "$4" && { echo "ok: $1"; return 0; }
  fail "$1: button $3 shows '$(ui button-state MultMWCl "$3")', not '$4'"
  return 1
}
button_is() { [ "$(ui button-state MultMWCl "$1")" = "$2" ]; }

# Waits (about 10 s at most) until a dialog of that caption is shown, or gone.
wait_dialog() {  # caption
  for _ in $(seq 1 100); do ui dialogs any | grep -qx "$1" && return 0; sleep 0.1; done
  return 1
}
wait_gone() {  # caption
  for _ in $(seq 1 100); do ui dialogs any | grep -qx "$1" || return 0; sleep 0.1; done
  return 1
}
# The first line of the box that follows a print-out's progress dialog: the
# box shares the dialog's caption, and the program closes the dialog before it
# shows the box, so the box is read once the dialog with the progress line
# (7102) has gone (dialog-text gives up 5 s after it has).
box_after_progress() {
  for _ in $(seq 1 100); do
    ui dialog-text Veltrano 7102 >/dev/null 2>&1 || break
    sleep 0.1
  done
  ui box Veltrano 5000 | head -1
}
# Waits about a second for a box of the program; when one shows and its text
# begins with one of the STARTs, answers it with BUTTON through RUNNER (ui,
# or ui_run where a try that misses the box is no box the check did not
# expect).
answer_shown_box() {  # runner button start...
  local run=$1 button=$2 text start
  shift 2
  for _ in 1 2 3 4 5; do
    if ui dialogs any | grep -qx Veltrano; then
      text=$(ui dialog-text Veltrano 65535)
      for start in "$@"; do
        [[ $text == "$start"* ]] && { "$run" answer Veltrano "$button" 10000 >/dev/null; break; }
      done
      return 0
    fi
    sleep 0.2
  done
}
# A file of another instrument family than the program's asks, once its open
# dialog has gone, whether to change to that family: the question is
# answered OK when it shows within about a second.
accept_family_change() { answer_shown_box ui 1 "Change to the instrument family" "Zur Gerätefamilie"; }
# The Windows path (drive Z:) of a path of this machine, or of a name below
# the current folder. File dialogs are given whole paths: Wine starts them in
# the folder a dialog was last used in, which may be another check's, and a
# bare name would land there.
win_path() {
  local p=$1
  [[ $p == /* ]] || p=$PWD/$p
  printf 'Z:%s' "${p//\//\\}"
}
# The file dialog's choice: the name typed into the dialog's name field. A
# file opened from the open dialog whose family is another than the
# program's is taken with its family.
file_dialog() {  # caption name
  wait_dialog "$1" || { fail "no dialog '$1'"; return 1; }
  ui deep-set "$1" 1148 "$2" >/dev/null || ui deep-set "$1" 1152 "$2" >/dev/null
  ui click "$1" 1
  wait_gone "$1" || return 1
  [ "$1" != "Veltrano Open" ] || accept_family_change
}

# Saves the open data (1005) under the name in this folder and prints the
# saved file's path once it is there and written (empty if it never appears).
save_data() {  # name
  local f= _
  ui command MultMWCl 1005 >/dev/null
  file_dialog "Veltrano Save As" "$(win_path "$1")" >&2 || return 1
  for _ in $(seq 1 50); do
    f=$(find . -iname "$1" | head -1)
    [ -n "$f" ] && break
    sleep 0.2
  done
  [ -z "$f" ] || file_written "$f"
  echo "$f"
}
# Returns once the program's thread takes messages again: the work that a
# command or an answer started in it has ended, or waits in a window of its
# own (a box), which is up by then. The toolbar's state is read through that
# thread (60 s at most).
program_caught_up() { ui button-state MultMWCl 1001 >/dev/null; }
# Waits (about 30 s at most) until the program has written the file that
# it is saving: its thread, which saves, answers again and the file's size
# holds from one look to the next. 1 at the bound.
file_written() {  # path
  local size=-1 now
  program_caught_up
  for _ in $(seq 1 100); do
    now=$(stat -c %s "$1" 2>/dev/null) || now=-1
    [ "$now" -gt 0 ] && [ "$now" = "$size" ] && return 0
    size=$now
    sleep 0.3
  done
  return 1
}

# Converts the recordings chosen in the read-out dialog of caption $D (4271),
# saves them as CONV.MDF and runs the checker on the channel names and the
# records the dump tool reads from the saved file.
convert_and_check() {  # screenshot checker.py
  local conv
  ui shot-dialog "$D" 4271 "$1"
  ui click "$D" 4271
  wait_gone "$D" || { ui dialogs any; fail "the dialog stayed open after the conversion"; }
  wait_until 30 data_open || fail "no converted data open"
  ui dialogs any
  conv=$(save_data CONV.MDF)
  [ -n "$conv" ] || { fail "the converted data could not be saved"; return 1; }
  cp "$conv" "$out/$check.MDF"
  tr -d '\r' <"$conv" | grep -a '^chan [0-9]' | grep -av ' $' | tee "$out/$check.names.txt"
  wine live_mdfdump.exe "$conv" 8 2>/dev/null | tr -d '\r' >"$out/$check.dump"
  head -8 "$out/$check.dump"
  python3 "$2" "$out/$check.names.txt" "$out/$check.dump" || fail "the converted file differs"
}

# Waits until the control's text begins with the text (bounded); the
# control is in the dialog of caption $D.
wait_text() {  # seconds id prefix
  local end=$((SECONDS + $1)) got
  while :; do
    got=$(ui deep-text "$D" "$2")
    case $got in "$3"*) return 0 ;; esac
    [ $SECONDS -ge $end ] && { fail "control $2 shows '$got', not '$3...'"; return 1; }
    sleep 0.3
  done
}

# The record count that the header of a saved data file names (after its
# text part; empty when it names none).
records_of() { tr -d '\r' <"$1" | grep -a -o 'NRec = [0-9]*' | head -1 | grep -o '[0-9]*$' | sed 's/^0*//'; }
# The record count that the header of a temporary recording names as it
# lies (0 when it names none).
header_count() { tr -d '\r' <"$1" | head -c 200 | sed -n 's/.*NRec = \([0-9]*\).*/\1/p' | sed 's/^0*//;s/^$/0/'; }

# The logger's cursor moved by keys (WM_KEYDOWN of the virtual key): each key
# is sent and handled before the next, so the cursor stands where the keys
# put it when this returns; a key the logger has not taken within the
# driver's bound (10 s) fails the check. A logger that is being made anew
# (after a cut the data are opened again) is waited for, 10 s at most.
logger_key() {  # virtual key
  wait_until 10 ui child MultMWCl MultLogWCl >/dev/null || { fail "no logger for key $1"; return 1; }
  ui child-send MultMWCl MultLogWCl 256 "$1" 0 >/dev/null || { fail "the logger did not take key $1"; return 1; }
}
logger_down() {  # rows
  for _ in $(seq 1 "$1"); do logger_key 40 || return 1; done
}
# A key (WM_KEYDOWN of a virtual key) sent to a view in the main window; it
# returns once the view has handled it, and a key not handled fails the check.
view_key() {  # view class, virtual key
  ui child-send MultMWCl "$1" 0x100 "$2" 0 >/dev/null || fail "key $2 not handled"
}

expect_eq() {  # what, got, expected
  if [ "$2" != "$3" ]; then fail "$1: got '$2', expected '$3'"; else echo "ok: $1"; fi
}

# A data file is open: the main window offers to close it (1004).
data_open() { button_is 1004 enabled; }
