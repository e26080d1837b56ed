#!/usr/bin/env bash
# End-to-end checks of the program's end. Usage: exit_e2e.sh CHECK BIN_DIR
#   showclose: the main window closed while the demonstration show runs
#         (family R, its tour recording): nothing is asked, the show's
#         recording goes with it, and the settings file keeps the user's
#         settings, not the show's; closed right after End, the program
#         ends without offering the tours again; ended with End while the
#         show records, or before it records, and closed after the
#         clean-up, the settings file keeps the user's settings too.
#   savewatch: the settings file, watched from outside while the closing
#         program saves it, is never shorter than before nor missing; its
#         comment and other section stay.
#   startexit: a start while the close asks whether to save a recording
#         waits for the answer and comes up; twenty times, a start while
#         the program ends (held at its save) waits for it and comes up
#         with the settings it saved.
set -u
check=$1
bin=$2
source "$(dirname "$0")/../e2e_lib.sh"
e2e_begin "exit_e2e_$check" "$bin"
source "$(dirname "$0")/../program_lib.sh"
watch=$(dirname "$0")/exit_watch.py
en="Veltrano - measurement and data logging        Veltrano"
de="Veltrano - Messen und Aufzeichnen        Veltrano"

# The settings file's value of a key.
ini_value() { tr -d '\r' <VELTRANO.INI | sed -n "s/^$1=//p" | head -1; }

# Starts the watcher of the settings file (exit_watch.py MODE) on the program
# PID, its lines going to watch.txt, and returns once it has taken its first
# look (its line "ready"; 30 s at most): a save after that is seen.
start_watch() {  # mode pid
  python3 "$watch" "$1" VELTRANO.INI "$2" >watch.txt &
  watcher=$!
  wait_until 30 grep -qx ready watch.txt || fail "the watcher of the settings file did not get ready"
}
# What the watcher saw, after its line "ready".
watched() { grep -vx ready watch.txt; }

# Starts the program (with the arguments given) with its temporary folder
# our own.
start_own_temp() {
  own_temp_set
  start "$@"
  ui wait MultMWCl 30000 || { temp_back; fail "main window did not appear"; return 1; }
  temp_back
  program_ready || { fail "the program does not answer"; return 1; }
}

# Waits until a recording (what) lies in our temporary folder and holds
# records: its first records reach the file's head after some seconds, and
# from then on a close offers to save it.
wait_records() {  # what
  local recorded=""
  for _ in $(seq 1 300); do
    recorded=$(ls "$work/temp" | grep -i '^MUL.*\.TMP$')
    [ -n "$recorded" ] && break
    sleep 0.2
  done
  [ -n "$recorded" ] || { fail "$1 made no recording"; return 1; }
  echo "ok: $1 records into $recorded"
  wait_until 30 eval '[ "$(header_count "$work/temp/$recorded")" -gt 0 ]' || fail "$1's recording stays empty"
}

# Starts the program and family R's show of all pages; returns once its
# popup is up.
start_show() {
  start_own_temp || return 1
  ui command MultMWCl 1105
  wait_dialog "Please choose" || { fail "no tour chooser"; return 1; }
  ui deep-click "Please choose" 7 || { fail "cannot press the chooser's show-all button"; return 1; }
  ui wait MultRemoteWCl 10000 >/dev/null || { fail "no show popup"; return 1; }
}
# The same; returns once the tour's recording holds records.
start_show_recording() { start_show && wait_records "the show"; }

# Waits (15 s at most) until the main window has gone; any dialog or box
# shown meanwhile fails the check with its caption and text and is
# answered No or cancelled, so that the program goes on.
gone_without_asking() {  # what
  local shown asked=0
  for _ in $(seq 1 150); do
    shown=$(ui dialogs any | head -1)
    if [ -z "$shown" ]; then
      ui gone MultMWCl 100 >/dev/null || continue
      end_started
      [ $asked = 1 ] || echo "ok: $1 asks nothing"
      return 0
    fi
    asked=1
    fail "$1 shows '$shown': $(ui dialog-text "$shown" 65535 | head -3 | tr '\n' ' ')"
    if [ "$shown" = "Please choose" ]; then
      ui deep-click "$shown" 2
    else
      ui_run answer "$shown" 7 2000 >/dev/null || ui_run answer "$shown" 2 2000 >/dev/null
    fi
  done
  fail "the main window stays after $1"
  end_started 0
  return 1
}

# Ends the show with End; once its clean-up has closed what the show left
# open and offered the tours again, the choice is cancelled and the program
# closed as usual.
end_then_close() {  # what
  ui command MultMWCl 1903
  wait_until 30 eval 'ui dialogs any | grep -qx "Please choose"' ||
    { fail "$1: the tours are not offered again after End"; return 1; }
  ui deep-click "Please choose" 2
  wait_gone "Please choose" || fail "$1: the tour chooser stays"
  ui close MultMWCl
  gone_without_asking "$1"
}

# Family R with a channel name and recording size of the user's own, which
# the show's settings replace while it runs.
user_settings='[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\nchan1=MyOwnName\r\nsize=777\r\n'
# The user's settings, and nothing of the show, in the settings file.
expect_user_settings() {  # what [size too]
  expect_eq "$1: the user's channel name" "$(ini_value chan1)" "MyOwnName"
  [ -z "${2:-}" ] || expect_eq "$1: the user's recording size" "$(ini_value size)" "777"
  local left
  left=$(own_temp_emptied)
  [ -z "$left" ] && echo "ok: $1 leaves nothing in the temporary folder" ||
    fail "$1 leaves in the temporary folder: $left"
}

case $check in
  showclose)
    trap 'temp_back; cleanup' EXIT
    ui_serve
    printf '%b' "$user_settings" >VELTRANO.INI
    start_show_recording || exit 1
    ui close MultMWCl
    gone_without_asking "the close during the show"
    expect_user_settings "the close during the show" size
    # Ended with End and closed at once: the clean-up after the show closes
    # its recording, and the close follows it without the tours offered.
    printf '%b' "$user_settings" >VELTRANO.INI
    start_show_recording || exit 1
    ui command MultMWCl 1903
    ui close MultMWCl
    gone_without_asking "the close right after End"
    expect_user_settings "the close right after End" size
    # Ended with End while the show records, and closed once its clean-up is
    # over: the settings that the program takes only while no recording is
    # open are the user's again too.
    printf '%b' "$user_settings" >VELTRANO.INI
    start_show_recording || exit 1
    end_then_close "the close after End during the recording"
    expect_user_settings "the close after End during the recording" size
    # Ended with End before the tour records anything.
    printf '%b' "$user_settings" >VELTRANO.INI
    start_show || exit 1
    data_open && fail "the show has data open right at its start"
    end_then_close "the close after End before the recording"
    expect_user_settings "the close after End before the recording" size
    # The next start finds no recording left to offer.
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear the last time"; exit 1; }
    program_ready || fail "the program does not answer at its last start"
    asked=$(ui dialogs any)
    [ -z "$asked" ] && echo "ok: the next start offers nothing" || fail "the next start asks: $asked"
    finish
    ;;
  savewatch)
    # A file of a few lines that the save fills: before, the profile
    # functions wrote it anew for every key.
    printf '; kept by hand\r\n[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\n[Other]\r\nx=1\r\n' >VELTRANO.INI
    for language in 1552 1551; do
      start
      ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
      program_ready || fail "the program does not answer"
      ui command MultMWCl "$language"
      [ "$language" = 1552 ] && wait_title "$de" || wait_title "$en"
      before=$(stat -c %s VELTRANO.INI)
      start_watch watch "${pids[0]}"
      finish
      wait "$watcher"
      echo "$(watched | tr '\n' ' ') (before: $before bytes, after: $(stat -c %s VELTRANO.INI))"
      [ "$(sed -n 's/^saved //p' watch.txt)" = 1 ] || fail "no save seen"
      smallest=$(sed -n 's/^smallest //p' watch.txt)
      [ "${smallest:--1}" -ge "$before" ] && echo "ok: the file was never shorter than its $before bytes" ||
        fail "the file was $smallest bytes long during the save, $before before (-1: missing)"
    done
    tr -d '\r' <VELTRANO.INI >saved.txt
    expect_eq "the comment stays first" "$(head -1 saved.txt)" "; kept by hand"
    expect_eq "the other section stays" "$(grep -A1 -x '\[Other\]' saved.txt | tr '\n' ' ')" "[Other] x=1 "
    expect_eq "the language saved last" "$(ini_value language)" "ENG"
    keys=$(sed -n '/^\[Veltrano\]$/,/^\[/p' saved.txt | grep -c =)
    [ "$keys" -ge 300 ] && echo "ok: $keys keys of the program saved" || fail "only $keys keys of the program saved"
    ;;
  startexit)
    trap 'temp_back; cleanup' EXIT
    printf '[Veltrano]\r\nprogmode=0 0\r\nlanguage=ENG\r\n' >VELTRANO.INI
    ui_serve
    # A start while the close asks whether to save a recording: it waits
    # for the answer, and comes up once the program has ended.
    start_own_temp demo || exit 1
    ui command MultMWCl 1002
    wait_records "the demonstration measurement"
    ui close MultMWCl
    wait_dialog Veltrano || fail "no question at the close"
    wine veltrano.exe >/dev/null 2>&1 &
    next=$!
    sleep 3
    kill -0 "$next" 2>/dev/null && echo "ok: the start during the question waits" ||
      fail "the start during the close's question ended"
    expect_eq "the close's question" "$(ui answer Veltrano 7 10000)" "Save the recorded data?"
    end_started
    pids=("$next")
    ui wait MultMWCl 30000 || { fail "no main window of the start during the question"; exit 1; }
    program_ready || fail "the start during the question does not answer"
    round=0 tries=0
    while [ $round -lt 20 ] && [ $tries -lt 40 ] && [ "$failures" = 0 ]; do
      tries=$((tries + 1))
      # Each run switches the language, so that its save changes the file,
      # and the next start comes up in that language.
      if [ $((tries % 2)) = 1 ]; then language=1552 title=$de; else language=1551 title=$en; fi
      ui command MultMWCl $language
      wait_title "$title" || break
      ending=${pids[0]}
      start_watch stop "$ending"
      ui close MultMWCl
      wait "$watcher"
      if [ "$(watched)" != stopped ]; then
        # The program ended before it could be held: no start during an exit.
        echo "note: run $tries $(watched) before it was held at its save"
        pids=()
        start
      else
        wine veltrano.exe >/dev/null 2>&1 &
        next=$!
        sleep 3
        kill -0 "$next" 2>/dev/null || fail "run $tries: the start during the exit ended"
        kill -CONT "$ending"
        for _ in $(seq 1 100); do kill -0 "$ending" 2>/dev/null || break; sleep 0.2; done
        kill -0 "$ending" 2>/dev/null && fail "run $tries: the ending program stays"
        pids=("$next")
        round=$((round + 1))
      fi
      ui wait MultMWCl 30000 || { fail "run $tries: no main window of the next start"; break; }
      program_ready || fail "run $tries: the next start does not answer"
      title_is "$title" || fail "run $tries: the next start's title is '$(ui title MultMWCl)', not '$title'"
    done
    echo "$round starts during an exit in $tries runs"
    [ $round = 20 ] || fail "only $round of 20 starts came during an exit"
    finish
    ;;
  *) fail "unknown check $check" ;;
esac
verdict "all $check checks passed"
