# Shared by end-to-end scripts of veltrano.exe; sourced after e2e_lib.sh.

# Waits until the program has set itself up and takes messages: its toolbar
# answers (about 30 s at most). Commands posted after that are taken in
# their order, behind what the program does at its start.
program_ready() {
  for _ in $(seq 1 100); do [ -n "$(ui button-state MultMWCl 1001)" ] && return 0; sleep 0.3; done
  return 1
}

# Waits until the dialog of that caption has gone (about 10 s at most) and
# the program takes messages again: the toolbar's state is read through the
# program's own thread, so the work that the dialog's button started in that
# thread is done, or a box it shows is up.
dialog_done() {  # caption
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$1" || break; sleep 0.2; done
  program_caught_up
}

# close_program closes the main window and answers
# what the program asks meanwhile: the questions whether to save the recorded
# or the changed data are answered No (what a check needs is saved before),
# any other box with its OK, and each answered text is printed; a box whose
# text begins with none of the STARTs is one that the check did not expect,
# and fails it. It
# returns as soon as the main window has gone (after about 40 s at most)
# and every program started with `start` has ended (ended by force after
# another 10 s). Nothing to do when no program runs.
close_program() {  # [start...]
  [ ${#pids[@]} -eq 0 ] && return 0
  local text _
  ui close MultMWCl >/dev/null 2>&1
  for _ in $(seq 1 20); do
    ui gone MultMWCl 1000 >/dev/null 2>&1 && break
    ui dialogs any | grep -qx Veltrano || continue
    text=$(ui dialog-text Veltrano 65535)
    case $text in
      "Save the recorded data?"* | "Die aufgezeichneten Daten speichern?"* | \
        "The data have been changed. Save them?"* | "Die Daten wurden geändert. Sollen sie gespeichert werden?"*)
        # Expected here: a try that misses the box is made again.
        ui_run answer Veltrano 7 10000 >/dev/null ;;
      *) ui box Veltrano 1000 >/dev/null && { expected_box "$text" "$@" || unexpected_box "$text"; } ;;
    esac
    echo "answered on closing: $text"
  done
  end_started
}

# Numbered files: dialog 5300 with numbered files on, the folder (by default
# data as a whole path: the program's working folder is its own), the base
# name, 3 files and the table box as given.
numbered_setup() {  # base name, table 0/1[, folder]
  local d="Veltrano Trigger"
  ui command MultMWCl 1536
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" && break; sleep 0.2; done
  case $(ui deep-state "$d" 5308) in *checked*) ;; *) ui deep-click "$d" 5308 ;; esac
  case "$(ui deep-state "$d" 5312)/$2" in *checked*/0|enabled/1) ui deep-click "$d" 5312 ;; esac
  ui deep-set "$d" 5309 "${3:-Z:${PWD//\//\\}\\data\\}" >/dev/null
  ui deep-set "$d" 5310 "$1" >/dev/null
  ui deep-set "$d" 5311 3 >/dev/null
  ui click "$d" 1
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" || break; sleep 0.2; done
}

# Waits (about 10 s at most) until the stop button (1011) shows the state
# and prints the state last seen.
stop_button() {  # state
  local state=""
  for _ in $(seq 1 30); do
    state=$(ui button-state MultMWCl 1011)
    [ "$state" = "$1" ] && break
    sleep 0.3
  done
  echo "$state"
}

# The prefix's temporary folder (TEMP and TMP of HKCU\Environment) for the
# programs started next, and back as it was (temp_back, and at the check's
# end in any case: at_end).
temp_changed=0
declare -A temp_was
temp_set() {  # windows folder
  local name
  for name in TEMP TMP; do
    [ -n "${temp_was[$name]+x}" ] || temp_was[$name]=$(wine reg query 'HKCU\Environment' /v $name 2>/dev/null |
      tr -d '\r' | awk -v k=$name '$1 == k { t = $2; sub(/^ *[^ ]+ +[^ ]+ +/, ""); print t "|" $0 }')
  done
  [ "$temp_changed" = 1 ] || at_end temp_put_back "${temp_was[TEMP]}" "${temp_was[TMP]}"
  for name in TEMP TMP; do wine reg add 'HKCU\Environment' /v $name /d "$1" /f >/dev/null 2>&1; done
  temp_changed=1
}
temp_back() {
  [ "$temp_changed" = 1 ] || return 0
  temp_put_back "${temp_was[TEMP]}" "${temp_was[TMP]}"
  at_end_drop temp_put_back "${temp_was[TEMP]}" "${temp_was[TMP]}"
  temp_changed=0
}
temp_put_back() {  # TEMP as it was ("type|value", empty when there was none), TMP as it was
  local name was
  for name in TEMP TMP; do
    if [ $name = TEMP ]; then was=$1; else was=$2; fi
    if [ -n "$was" ]; then
      wine reg add 'HKCU\Environment' /v $name /t "${was%%|*}" /d "${was#*|}" /f >/dev/null 2>&1
    else
      wine reg delete 'HKCU\Environment' /v $name /f >/dev/null 2>&1
    fi
  done
}

# A temporary folder of the check's own ($work/temp) for the program started
# next (temp_set: put back with temp_back once its window is up), so that
# the files the program leaves there can be counted.
own_temp_set() {
  mkdir -p "$work/temp"
  temp_set "Z:${work//\//\\}\\temp\\"
}
# The files in it, on one line.
own_temp_files() { ls -A "$work/temp" | tr '\n' ' '; }
# Waits (about 5 s at most) until it holds no file; prints the files it
# holds at the end.
own_temp_emptied() {
  for _ in $(seq 1 25); do [ -z "$(own_temp_files)" ] && break; sleep 0.2; done
  own_temp_files
}
# Closes the data (1004); the question whether to save the recorded data,
# where the recording holds records, is answered No.
close_data() {
  ui command MultMWCl 1004
  answer_shown_box ui_run 7 "Save the recorded data?" "Die aufgezeichneten Daten speichern?"
}
# Closes the data (1004) and answers its question No; the question must be
# the one given.
close_answering_no() {  # question
  ui command MultMWCl 1004
  expect_eq "the question on closing" "$(ui answer Veltrano 7 10000)" "$1"
}
