#!/usr/bin/env bash
# End-to-end checks of recordings that meet a kill, a small drive, a drive
# that goes away and a numbered series cut short, in the real program under
# Wine (a family I demonstration of 6 channels, 99 bytes a record).
# Usage: recording_e2e.sh CHECK BIN_DIR OUTPUT_DIR
#   kills       recordings killed (kill -9) at three moments: at a 0.1 s
#               interval after 12 s; at 0.1 s with a ring of 100 records after
#               19 s, when the ring went round; at 1 s after 12 s. The first
#               and the last run on a machine whose processors are all busy,
#               their files watched all the while: a kill at any moment would
#               lose at most 10 s. Each next start offers the recording left
#               behind, and saved it holds every record the file held, oldest
#               first, with good check bytes, the last at most 10 s before
#               the kill
#   smalldrive  the temporary folder on a drive of 64 KB (a tmpfs as S:): a
#               recording of 10000 records is refused at its start with the
#               990256 bytes it needs, and leaves nothing on the drive; one of
#               300 records starts
#   drivegone   the drive of the temporary folder taken away while recording:
#               the write failure names the file and the system's reason, no
#               box blames the instruments, the file on the drive ends with a
#               header that counts its whole records, and Save, once the drive
#               is back, writes every record measured to another drive
#   unmounted   the drive of the temporary folder unmounted while recording
#               (its folder left empty): no new file is made there, the
#               write failure names the file, a save meanwhile gives one
#               message, and with the drive back Save writes every record
#               measured and the file goes; a recording whose drive is away
#               at the close is offered at the start after, drive back
#   readonly    the drive of the temporary folder turns read-only while
#               recording: the write failure names the file, Save writes
#               every record to another drive and says once that the file
#               cannot be deleted (its name and the system's reason), the
#               close asks nothing more, and with the drive writable again
#               the next start asks nothing and the file goes
#   cutkill     a stopped recording cut at its front and back in the logger,
#               then killed: the next start offers the records kept, and
#               saved they are those records with their times
#   numbered    a series of numbered files of 120 records killed in its second
#               file: the first file intact, the second offered at the next
#               start and readable up to its last write
# The drives need root (mount); without it those checks are skipped (77).
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder; puts back the prefix's temporary folder and drives, and
# ends every program it started.
set -u
check=$1
bin=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

source "$here/../e2e_lib.sh"
e2e_begin "recording_e2e_$check" "$bin" live_mdfdump.exe
source "$here/../program_lib.sh"
# One UI driver for every command: a start of a Windows program per command
# takes seconds on a busy machine.
ui_serve
# Closing may ask about the recording.
finish() { close_program; }
prefix=${WINEPREFIX:-$HOME/.wine}
drive=""
store=""
rec_cleanup() {
  load_off
  temp_back
  cleanup
}
trap rec_cleanup EXIT

settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
demo_settings() {  # interval text, ring records[, trigger mode: 3 for numbered files]
  settings "progmode=8 0" "channels=63 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=$1" \
           "size=$2" "view=1 0 0" "trig=0 0 ${3:-1} 0" "hyst=0 0"
}
check_file() { python3 "$here/recording_check.py" "$@" || fail "recording_check $*"; }

# The program in demonstration mode; with a folder, its temporary folder is
# that one: set for its start and put back at once, the program keeping the
# environment it started with.
launch() {  # [windows folder]
  [ -z "${1:-}" ] || temp_set "$1"
  start demo
  ui wait MultMWCl 30000 || fail "main window did not appear"
  temp_back
  program_ready
}
# A tmpfs of that size as drive S: (its unix folder in $drive); 77 without root.
map_drive() {  # size
  mkdir -p "$work/sdrive"
  if ! mount -t tmpfs -o "size=$1" tmpfs "$work/sdrive" 2>/dev/null; then
    echo "skipped: a drive of its own needs root (mount)"
    exit 77
  fi
  drive=$work/sdrive
  drive_at_end
  ln -sfn "$drive" "$prefix/dosdevices/s:"
}
# Drive S: and its folders go at the check's end, also at its limit: the
# work folder cannot go while a drive is mounted in it.
drive_at_end() {
  at_end rm -f "$prefix/dosdevices/s:"
  at_end quietly umount -l "$work/sdrive"
  [ -z "$store" ] || at_end quietly umount -l "$store"
}
# A loaded machine: every processor busy, ended by load_off. A busy loop is
# added for each processor that the machine's own load (the last minute's
# average) leaves free: where that load fills them already, more loops add
# nothing that the check asks for and only stretch its time.
loadpids=()
load_on() {
  local _ busy
  busy=$(cut -d' ' -f1 /proc/loadavg)
  for _ in $(seq 1 $(($(nproc) - ${busy%.*}))); do
    (while :; do :; done) &
    loadpids+=($!)
  done
}
load_off() {
  [ ${#loadpids[@]} = 0 ] && return 0
  kill "${loadpids[@]}" 2>/dev/null
  wait "${loadpids[@]}" 2>/dev/null
  loadpids=()
}
# A drive that can be taken away and brought back with its files: a tmpfs
# of that size (in $store) bound to S:'s folder ($drive). Taken away, the
# folder stays, empty, as an unmounted drive leaves it.
map_store() {  # size
  mkdir -p "$work/store" "$work/sdrive"
  if ! mount -t tmpfs -o "size=$1" tmpfs "$work/store" 2>/dev/null; then
    echo "skipped: a drive of its own needs root (mount)"
    exit 77
  fi
  store=$work/store
  mount --bind "$store" "$work/sdrive"
  drive=$work/sdrive
  drive_at_end
  ln -sfn "$drive" "$prefix/dosdevices/s:"
}
drive_away() { umount -l "$drive"; }
drive_back() { mount --bind "$store" "$drive"; }
# Answers every box for the given seconds; prints the first line of each,
# after "box: ". A box whose text begins with none of the STARTs fails the
# check (answer_box).
count_boxes() {  # seconds [start...]
  local end=$((SECONDS + $1)) text
  shift
  while [ $SECONDS -lt $end ]; do
    if text=$(answer_box "$@"); then echo "box: $text" | head -1; else sleep 0.2; fi
  done
}
# Waits (bounded) for the box that stops the recording and answers the
# boxes after it; prints them all.
stop_boxes() {
  local stopped=("Error while writing the file S:\\" "The file S:\\")
  : >boxes.txt
  for _ in $(seq 1 40); do
    count_boxes 1 "${stopped[@]}" >>boxes.txt
    grep -q "^box: Error while writing\|^box: The file .* is no longer" boxes.txt && break
  done
  count_boxes 3 "${stopped[@]}" >>boxes.txt
  cat boxes.txt
}
# A cut command at the cursor, its question answered Yes.
cut_here() {  # command
  ui command MultMWCl "$1"
  expect_eq "question before cut $1" "$(ui answer Veltrano 6 5000)" \
    "The records outside the chosen range are removed from the data. Continue?"
}
# The recording's temporary file in the prefix's temporary folder or on S:.
temp_file() {
  local f
  for f in "$prefix"/drive_c/users/*/Temp/MUL*.TMP "$prefix"/drive_c/users/*/AppData/Local/Temp/MUL*.TMP \
           ${drive:+"$drive"/MUL*.TMP}; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}
# Waits (bounded) until the recording's file counts that many records;
# prints the count last seen.
wait_written() {  # seconds, records
  local f n=0
  for _ in $(seq 1 $(($1 * 2))); do
    f=$(temp_file) && n=$(header_count "$f") && [ "$n" -ge "$2" ] && break
    sleep 0.5
  done
  echo "$n"
}
# Starts the program on the drive S: and a recording there; waits until its
# file holds a record. Sets held (the count written), f (the file) and name.
record_on_s() {
  launch 'S:\'
  ui command MultMWCl 1002
  [ "$(stop_button enabled)" = enabled ] || fail "the recording did not start"
  held=$(wait_written 20 1)
  f=$(temp_file)
  name=$(basename "$f")
}
# Kills the program as a crash or a power loss would; notes when.
kill_program() {
  killed=$(date +%s.%N)
  kill -9 "${pids[@]}"
  pids=()
  ui gone MultMWCl 10000 >/dev/null 2>&1 || fail "the main window stays after kill -9"
}
# The next start offers the recording left behind: Yes, then the save
# dialog's name (in data/); the question's text goes to the output.
rescue() {  # name, records the question must name at least
  local text
  wait_dialog Veltrano || { fail "no question at the start after the kill"; return 1; }
  text=$(ui dialog-text Veltrano 65535)
  echo "$text" | tee -a "$out/$check.questions.txt"
  case $text in
    "A recording was found that did not end normally"*) ;;
    *) fail "the start asked '$text'"; return 1 ;;
  esac
  local named
  named=$(echo "$text" | sed -n 's/.*, \([0-9]*\) records\..*/\1/p')
  [ -n "$named" ] && [ "$named" -ge "$2" ] || fail "the question names '$named' records, the file held $2"
  ui answer Veltrano 6 1000 >/dev/null
  file_dialog "Veltrano Save As" "Z:${PWD//\//\\}\\data\\$1" || return 1
  for _ in $(seq 1 50); do [ -s "data/$1" ] && break; sleep 0.2; done
  ui button-state MultMWCl 1001 >/dev/null
  [ -s "data/$1" ] || { fail "no saved recording data/$1"; return 1; }
  cp "data/$1" "$out/$check.$1"
  [ -z "$(temp_file)" ] || fail "the recording left behind stays after saving it"
}

case $check in
  kills)
    # moment: interval, its text, ring, seconds before the kill, records at
    # least, a machine loaded meanwhile (every processor busy) and the file
    # watched all the while: a kill at any moment loses at most 10 s
    while read -r name interval rate ring seconds least loaded; do
      echo "== $name: interval $interval s, ring $ring, killed after $seconds s$([ "$loaded" = 1 ] && echo ", loaded")"
      demo_settings "$rate" "$ring"
      if [ "$name" = first ]; then launch; else
        launch
        rescue "$previous.MDF" "$held" &&
          check_file saved "data/$previous.MDF" "$previous_interval" --min "$held" --killed "$previous_killed" \
            ${previous_count:+--count "$previous_count"}
      fi
      [ "$loaded" = 1 ] && load_on
      ui command MultMWCl 1002
      [ "$(stop_button enabled)" = enabled ] || fail "$name: the recording did not start"
      if [ "$loaded" = 1 ]; then
        f=""
        for _ in $(seq 1 20); do f=$(temp_file) && break; sleep 0.2; done
        if [ -z "$f" ]; then
          fail "$name: no recording file appeared in the temporary folder within 4 s, none to watch"
          sleep "$seconds"
        else
          python3 "$here/recording_check.py" watch "$f" "$seconds" || fail "$name: the file lags too far behind"
        fi
      else
        sleep "$seconds"
      fi
      held=$(wait_written 10 "$least")
      [ "$held" -ge "$least" ] || fail "$name: the file counts $held records before the kill"
      kill_program
      load_off
      f=$(temp_file) && check_file temp "$f"
      previous=$name previous_interval=$interval previous_killed=$killed
      previous_count=$([ "$ring" -le 150 ] && echo "$ring")
    done <<'MOMENTS'
first 0.1 1.00e-01 10000 12 80 1
wrapped 0.1 1.00e-01 100 19 100 0
slow 1 1.00e+00 10000 12 8 1
MOMENTS
    demo_settings 1.00e-01 10000
    launch
    rescue "$previous.MDF" "$held" &&
      check_file saved "data/$previous.MDF" "$previous_interval" --min "$held" --killed "$previous_killed"
    answer_boxes 1
    ;;
  smalldrive)
    map_drive 64k
    demo_settings 1.00e-01 10000
    launch 'S:\'
    ui command MultMWCl 1002
    expect_eq "refused at the start" "$(ui box Veltrano 10000)" \
      "A recording of 10000 records does not fit: it needs 990256 bytes. Choose fewer records."
    expect_eq "no recording runs" "$(stop_button grey)" "grey"
    expect_eq "nothing left on the drive" "$(ls -A "$drive")" ""
    finish
    demo_settings 1.00e-01 300
    launch 'S:\'
    ui command MultMWCl 1002
    expect_eq "a recording that fits starts" "$(stop_button enabled)" "enabled"
    ui command MultMWCl 1011
    answer_boxes 1
    ;;
  drivegone)
    map_drive 4m
    demo_settings 1.00e-01 10000
    record_on_s
    echo "the drive goes with $held records in the file"
    rm -f "$prefix/dosdevices/s:"
    : >boxes.txt
    for _ in $(seq 1 40); do
      answer_box "Error while writing the file S:\\" >>boxes.txt || sleep 0.2
      grep -q "^Error while writing" boxes.txt && break
    done
    answer_boxes 3 "Error while writing the file S:\\" >>boxes.txt
    cat boxes.txt
    grep -q '^Error while writing the file S:\\MUL[0-9A-F]*\.TMP: [^ ]' boxes.txt ||
      fail "no write failure naming the file and the reason"
    expect_eq "the recording stopped" "$(stop_button grey)" "grey"
    expect_eq "Save offered" "$(ui button-state MultMWCl 1005)" "enabled"
    # The file on the drive counts its whole records.
    check_file temp "$f"
    ondisk=$(header_count "$f")
    ln -sfn "$drive" "$prefix/dosdevices/s:"
    saved=$(save_data AFTER.MDF)
    answer_boxes 3 >>boxes.txt
    if [ -n "$saved" ]; then
      cp "$saved" "$out/drivegone.AFTER.MDF"
      check_file saved "$saved" 0.1 --first 0 --min $((ondisk + 1))
    else
      fail "the recording could not be saved to another drive"
    fi
    grep -qi "no data\|values were lost" boxes.txt && fail "a box blames the instruments"
    # Once saved, the recording's file goes, and the next start offers no
    # recording left behind.
    [ -f "$f" ] && fail "the recording's file stays after it was saved: $f"
    finish
    [ -f "$f" ] && fail "the recording's file stays after closing: $f"
    launch
    text=$(ui box Veltrano 5000)
    [ -n "$text" ] && fail "the next start asked: $text"
    ;;
  unmounted)
    # The drive of the temporary folder taken away under the recording with
    # its folder left empty (an unmounted drive): the next write step makes
    # no new file there; the recording stops with a message that names the
    # file. Saving meanwhile gives one message and saves nothing; with the
    # drive back, Save writes every record measured, the file goes and the
    # next start offers nothing. A second recording whose drive is away at
    # the close is offered at the start after, once the drive is back.
    map_store 4m
    demo_settings 1.00e-01 10000
    record_on_s
    echo "the drive goes with $held records in $name"
    drive_away
    stop_boxes
    grep -qF "box: Error while writing the file S:\\$name: " boxes.txt ||
      fail "no write failure naming the file and the reason"
    expect_eq "boxes when the recording stops" "$(grep -c '^box: ' boxes.txt)" 1
    expect_eq "nothing made in the folder left behind" "$(ls -A "$drive")" ""
    expect_eq "the recording stopped" "$(stop_button grey)" "grey"
    ui command MultMWCl 1005
    file_dialog "Veltrano Save As" "Z:${PWD//\//\\}\\AWAY.MDF"
    count_boxes 5 "The recording cannot be saved: its file S:\\" >away.txt
    cat away.txt
    expect_eq "boxes of a save while the drive is away" "$(grep -c '^box: ' away.txt)" 1
    grep -qF "box: The recording cannot be saved: its file S:\\$name cannot be reached" away.txt ||
      fail "the save does not say that the file cannot be reached"
    expect_eq "nothing saved while the drive is away" "$(ls AWAY.MDF data/AWAY.MDF 2>/dev/null)" ""
    expect_eq "nothing made in the folder left behind by saving" "$(ls -A "$drive")" ""
    drive_back
    check_file temp "$f"
    ondisk=$(header_count "$f")
    saved=$(save_data BACK.MDF)
    count_boxes 2
    if [ -n "$saved" ]; then
      cp "$saved" "$out/unmounted.BACK.MDF"
      check_file saved "$saved" 0.1 --first 0 --min $((ondisk + 1))
    else
      fail "the recording could not be saved once the drive was back"
    fi
    [ -f "$f" ] && fail "the recording's file stays after it was saved"
    finish
    launch 'S:\'
    text=$(ui box Veltrano 5000)
    [ -n "$text" ] && fail "the start after the save asked: $text"

    echo "== a recording whose drive is away at the close"
    ui command MultMWCl 1002
    [ "$(stop_button enabled)" = enabled ] || fail "the second recording did not start"
    held=$(wait_written 20 1)
    f=$(temp_file)
    drive_away
    stop_boxes >/dev/null
    # Its file cannot be deleted while the drive is away.
    close_program "The data have been discarded, but their temporary file S:\\"
    drive_back
    ondisk=$(header_count "$f")
    launch 'S:\'
    rescue AWAYLEFT.MDF "$ondisk" && check_file saved data/AWAYLEFT.MDF 0.1 --first 0 --min "$ondisk"
    ;;
  readonly)
    map_drive 4m
    demo_settings 1.00e-01 10000
    record_on_s
    echo "the drive turns read-only with $held records in $name"
    # Between two write steps the file is closed, so the drive can be
    # remounted.
    for _ in $(seq 1 50); do mount -o remount,ro "$drive" 2>/dev/null && break; sleep 0.1; done
    touch "$drive/probe" 2>/dev/null && fail "the drive did not turn read-only"
    stop_boxes
    grep -qF "box: Error while writing the file S:\\$name: " boxes.txt ||
      fail "no write failure naming the file and the reason"
    expect_eq "the recording stopped" "$(stop_button grey)" "grey"
    ondisk=$(header_count "$f")
    saved=$(save_data AFTER.MDF)
    count_boxes 3 "The data have been saved, but their temporary file S:\\" >saved.txt
    cat saved.txt
    expect_eq "boxes of the save" "$(grep -c '^box: ' saved.txt)" 1
    grep -qF "box: The data have been saved, but their temporary file S:\\$name cannot be deleted: " saved.txt ||
      fail "the save does not say that the file cannot be deleted"
    if [ -n "$saved" ]; then
      check_file saved "$saved" 0.1 --first 0 --min $((ondisk + 1))
    else
      fail "the recording could not be saved to another drive"
    fi
    close_program | tee closing.txt
    expect_eq "questions on closing" "$(grep -c '^answered on closing' closing.txt)" 0
    mount -o remount,rw "$drive" || fail "the drive cannot be made writable again"
    [ -f "$f" ] || fail "the file went while the drive was read-only"
    launch 'S:\'
    text=$(ui box Veltrano 5000)
    [ -n "$text" ] && fail "the next start asked: $text"
    [ -f "$f" ] && fail "the saved recording's file stays at the next start: $f"
    ;;
  cutkill)
    # A stopped recording cut in the logger (its front at the cursor, then
    # its back) and then killed: the next start offers the records kept, and
    # saved they are those records with their times.
    demo_settings 1.00e-01 10000
    launch
    ui command MultMWCl 1002
    [ "$(stop_button enabled)" = enabled ] || fail "the recording did not start"
    held=$(wait_written 20 30)
    ui command MultMWCl 1011
    count_boxes 2
    f=$(temp_file)
    echo "stopped with $(header_count "$f") records"
    logger_key 36  # VK_HOME: the cursor on the first record
    logger_down 5
    cut_here 1303
    logger_key 36
    logger_down 10
    cut_here 1304
    # The cut is made once its question is answered: the kill comes once
    # the file holds it (5 s at most), not while it is being made.
    for _ in $(seq 1 25); do
      f=$(temp_file) && [ "$(header_count "$f")" = 11 ] && break
      sleep 0.2
    done
    kill_program
    f=$(temp_file) && check_file temp "$f"
    expect_eq "records the file left behind counts" "$(header_count "$f")" 11
    launch
    rescue CUTKILL.MDF 11 && check_file saved data/CUTKILL.MDF 0.1 --count 11 --first 0.5
    ;;
  numbered)
    demo_settings 1.00e-01 120 3
    launch
    numbered_setup SER 0
    ui command MultMWCl 1002
    for _ in $(seq 1 60); do [ -s data/SER001.MDF ] && break; answer_box || sleep 0.2; done
    [ -s data/SER001.MDF ] || fail "the first numbered file did not come"
    sleep 10
    held=$(wait_written 10 1)
    [ "$held" -ge 1 ] || fail "the second file counts no records before the kill"
    kill_program
    f=$(temp_file) && check_file temp "$f"
    check_file saved data/SER001.MDF 0.1 --count 120 --first 0
    [ -f data/SER002.MDF ] && fail "a second numbered file came before the kill"
    launch
    rescue SER002R.MDF "$held" && check_file saved data/SER002R.MDF 0.1 --min "$held" --killed "$killed"
    answer_boxes 1
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
finish
verdict "ok: $check"
