#!/usr/bin/env bash
# End-to-end checks of recordings that meet a kill, a small drive, a drive
# that goes away and a numbered series cut short, in the real program under
# Wine (a family I demonstration of 6 channels, 99 bytes a record).
# Usage: recording_e2e.sh CHECK BIN_DIR OUTPUT_DIR
#   kills       recordings killed (kill -9) at three moments: at a 0.1 s
#               interval after 12 s; at 0.1 s with a ring of 100 records after
#               19 s, when the ring went round; at 1 s after 12 s. Each next
#               start offers the recording left behind, and saved it holds
#               every record the file held, oldest first, with good check
#               bytes, the last at most 10 s before the kill
#   smalldrive  the temporary folder on a drive of 64 KB (a tmpfs as S:): a
#               recording of 10000 records is refused at its start with the
#               990256 bytes it needs, and leaves nothing on the drive; one of
#               300 records starts
#   drivegone   the drive of the temporary folder taken away while recording:
#               the write failure names the file and the system's reason, no
#               box blames the instruments, the file on the drive ends with a
#               header that counts its whole records, and Save, once the drive
#               is back, writes every record measured to another drive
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
# Closing may ask about the recording.
finish() { close_program; }
prefix=${WINEPREFIX:-$HOME/.wine}
drive=""
rec_cleanup() {
  temp_back
  [ ${#pids[@]} = 0 ] || finish
  if [ -n "$drive" ]; then
    rm -f "$prefix/dosdevices/s:"
    umount "$drive"
  fi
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
  ln -sfn "$drive" "$prefix/dosdevices/s:"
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
    # moment: interval, its text, ring, seconds before the kill, records at least
    while read -r name interval rate ring seconds least; do
      echo "== $name: interval $interval s, ring $ring, killed after $seconds s"
      demo_settings "$rate" "$ring"
      if [ "$name" = first ]; then launch; else
        launch
        rescue "$previous.MDF" "$held" &&
          check_file saved "data/$previous.MDF" "$previous_interval" --min "$held" --killed "$previous_killed" \
            ${previous_count:+--count "$previous_count"}
      fi
      ui command MultMWCl 1002
      [ "$(stop_button enabled)" = enabled ] || fail "$name: the recording did not start"
      sleep "$seconds"
      held=$(wait_written 10 "$least")
      [ "$held" -ge "$least" ] || fail "$name: the file counts $held records before the kill"
      kill_program
      f=$(temp_file) && check_file temp "$f"
      previous=$name previous_interval=$interval previous_killed=$killed
      previous_count=$([ "$ring" -le 150 ] && echo "$ring")
    done <<'MOMENTS'
first 0.1 1.00e-01 10000 12 80
wrapped 0.1 1.00e-01 100 19 100
slow 1 1.00e+00 10000 12 8
MOMENTS
    demo_settings 1.00e-01 10000
    launch
    rescue "$previous.MDF" "$held" &&
      check_file saved "data/$previous.MDF" "$previous_interval" --min "$held" --killed "$previous_killed"
    collect_boxes 1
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
    collect_boxes 1
    ;;
  drivegone)
    map_drive 4m
    demo_settings 1.00e-01 10000
    launch 'S:\'
    ui command MultMWCl 1002
    [ "$(stop_button enabled)" = enabled ] || fail "the recording did not start"
    held=$(wait_written 20 1)
    f=$(temp_file)
    echo "the drive goes with $held records in the file"
    rm -f "$prefix/dosdevices/s:"
    : >boxes.txt
    for _ in $(seq 1 40); do
      ui box Veltrano 500 >>boxes.txt
      grep -q "^Error while writing" boxes.txt && break
    done
    collect_boxes 3 >>boxes.txt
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
    collect_boxes 3 >>boxes.txt
    if [ -n "$saved" ]; then
      cp "$saved" "$out/drivegone.AFTER.MDF"
      check_file saved "$saved" 0.1 --first 0 --min $((ondisk + 1))
    else
      fail "the recording could not be saved to another drive"
    fi
    grep -qi "no data\|values were lost" boxes.txt && fail "a box blames the instruments"
    ;;
  numbered)
    demo_settings 1.00e-01 120 3
    launch
    numbered_setup SER 0
    ui command MultMWCl 1002
    for _ in $(seq 1 60); do [ -s data/SER001.MDF ] && break; ui box Veltrano 300 || sleep 0.2; done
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
    collect_boxes 1
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
finish
[ "$failures" = 0 ] || exit 1
echo "ok: $check"
