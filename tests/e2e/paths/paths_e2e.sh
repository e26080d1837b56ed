#!/usr/bin/env bash
# Paths outside ASCII in the real program under Wine: the program runs from a
# folder named "Prüfgeräte Größe", its temporary folder is
# C:\users\Jürgen\Temp (HKCU\Environment TEMP and TMP, set for its start and
# put back at once) and the data go to a folder "Messdaten äöüß", under file
# names with umlauts too. Family I's demonstration gives the readings.
# Usage: paths_e2e.sh CHECK LANGUAGE BIN_DIR OUTPUT_DIR
#   files     record: the temporary file lies in Jürgen's folder; save; open
#             the saved file; cut its front (1303) and its back (1304), each
#             saved; export it as text (1305); numbered files with their
#             dBASE table into a relative folder that does not exist yet
#             (made beside the program)
#   leftover  a recording killed (kill -9) is offered at the next start,
#             named in Jürgen's folder, and saved; then a memory image of
#             adapter units (the read-out check's fixture) is opened through
#             the second read-memory item (1061) and its recordings are
#             converted into the program's temporary recording file in
#             Jürgen's folder, saved as a data file with the encoder's
#             readings
# LANGUAGE is en or de: the settings' language (English or German texts).
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder; puts back the prefix's temporary folder and ends every
# program it started.
set -u
check=$1
language=$2
bin=$3
out=$4/${check}_$language
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
# Wine names the Unix files in UTF-8 and hands the programs the ANSI code
# page's bytes (Windows-1252: 0xFC for "ü").
export LC_ALL=C.UTF-8

source "$here/../e2e_lib.sh"
e2e_begin "paths_e2e_${check}_$language" "$bin" live_mdfdump.exe adapter_readout_fixture.exe
source "$here/../program_lib.sh"
# This script writes and reads UTF-8; its UI driver runs from ui_serve.
ui() { ui_utf8 "$@"; }
finish() { close_program; }
prefix=${WINEPREFIX:-$HOME/.wine}
temp_win='C:\users\Jürgen\Temp'
temp_unix=$prefix/drive_c/users/Jürgen/Temp
paths_cleanup() {
  temp_back
  [ ${#pids[@]} = 0 ] || finish
  cleanup
}
trap paths_cleanup EXIT
at_end rm -rf "$prefix/drive_c/users/Jürgen"
mkdir -p "$temp_unix"
rm -f "$temp_unix"/MUL*.TMP

# The program folder and the data folder, both named outside ASCII.
program="$work/Prüfgeräte Größe"
mkdir "$program"
find "$work" -mindepth 1 -maxdepth 1 ! -name "Prüfgeräte Größe" -exec mv {} "$program"/ \;
cd "$program" || exit 1
# The UI driver starts only now, from the program folder: started before the
# move, its program file could be moved away before Wine had opened it.
ui_serve
data="$work/Messdaten äöüß"
mkdir "$data"
data_win=$(win_path "$data")

# The texts of the language chosen.
if [ "$language" = de ]; then
  cut_question="Die Datensätze außerhalb des gewählten Bereichs werden entfernt. Fortsetzen?"
  leftover_question="Eine Aufzeichnung wurde nicht ordnungsgemäß beendet"
  readout_dialog="Veltrano Speicheradapter auslesen"
  open_dialog="Veltrano Öffnen"
  save_dialog="Veltrano Speichern unter"
  lang_setting="language=GER"
else
  cut_question="The records outside the chosen range are removed from the data. Continue?"
  leftover_question="A recording was found that did not end normally"
  readout_dialog="Veltrano Read memory adapter"
  open_dialog="Veltrano Open"
  save_dialog="Veltrano Save As"
  lang_setting="language=ENG"
fi
settings() {
  { echo "[Veltrano]"; echo "$lang_setting"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
# Family I's demonstration: six channels, an interval of 0.1 s, a ring of
# that many records and the trigger mode (3 for numbered files).
demo_settings() {  # ring records[, trigger mode]
  settings "progmode=8 0" "channels=63 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e-01" \
    "size=$1" "view=1 0 0" "trig=0 0 ${2:-1} 0" "hyst=0 0"
}
# The program (in demonstration mode unless "normal"), its temporary folder
# Jürgen's for its start.
launch() {  # [demo|normal]
  temp_set "$temp_win"
  if [ "${1:-demo}" = demo ]; then start demo; else start; fi
  ui wait MultMWCl 30000 || { temp_back; fail "main window did not appear"; exit 1; }
  temp_back
  program_ready || fail "the program does not answer"
}
# The records of a data file as the program's data-file code reads them
# (family I), one line per record and channel; read from an ASCII copy.
dump() {  # file [family]
  cp "$1" "$work/dump.MDF"
  (cd "$work" && wine "$program/live_mdfdump.exe" dump.MDF "${2:-8}" 2>/dev/null | tr -d '\r')
}
# Saves through the open Save As dialog under a whole path and waits for the
# file; fails when it never comes. The save writes a copy and gives it the
# name in one step, so a file that has bytes is whole; the program answering
# again has done what follows the save.
save_into() {  # windows path, unix path
  file_dialog "$save_dialog" "$1" || return 1
  wait_until 10 test -s "$2" || { fail "nothing saved as $2"; return 1; }
  ui button-state MultMWCl 1001 >/dev/null || fail "the program does not answer after saving $2"
  echo "ok: saved $(basename "$2")"
}
open_data() {  # windows path
  ui command MultMWCl 1001
  file_dialog "$open_dialog" "$1" || return 1
  ui button-state MultMWCl 1001 >/dev/null
}
# The rows that a dBASE table's header counts (nothing when it has none).
table_rows() {
  python3 -c 'import struct, sys; print(struct.unpack_from("<I", open(sys.argv[1], "rb").read(), 4)[0])' "$1" 2>/dev/null
}
# The recording's temporary file in Jürgen's folder.
temp_file() { ls "$temp_unix"/MUL*.TMP 2>/dev/null | head -1; }

case $check in
  files)
    demo_settings 10000
    launch
    ui command MultMWCl 1002
    [ "$(stop_button enabled)" = enabled ] || fail "the recording did not start"
    wait_until 10 eval '[ -n "$(temp_file)" ]'
    t=$(temp_file)
    [ -n "$t" ] && echo "ok: the recording's file in Jürgen's folder: $(basename "$t")" ||
      fail "no temporary file in $temp_win: $(ls -A "$temp_unix")"
    # The recording's length, not a wait for a state: at 0.1 s a record,
    # 4 s give well over the 20 records asked for below (the cuts need
    # seven), also when a busy machine slows the demonstration down.
    sleep 4
    ui command MultMWCl 1011
    expect_eq "the recording stopped" "$(stop_button grey)" grey
    answer_boxes 2
    ui command MultMWCl 1005
    save_into "$data_win\\Aufnahme äöüß.MDF" "$data/Aufnahme äöüß.MDF"
    recorded=$(records_of "$data/Aufnahme äöüß.MDF")
    [ "${recorded:-0}" -ge 20 ] && echo "ok: $recorded records saved" || fail "the saved recording holds '$recorded' records"
    ui command MultMWCl 1004
    answer_boxes 1

    # Opened again, shown in the logger, cut at the cursor: the front four
    # records, then all behind the cursor's second row.
    open_data "$data_win\\Aufnahme äöüß.MDF"
    ui command MultMWCl 1015
    for _ in $(seq 1 50); do ui child MultMWCl MultLogWCl && break; sleep 0.2; done
    expect_eq "the saved file is open" "$(ui ask MultMWCl 1909 1303 | cut -d' ' -f1)" 1
    dump "$data/Aufnahme äöüß.MDF" >"$out/recorded.dump"
    logger_down 4
    ui command MultMWCl 1303
    expect_eq "question before the cut" "$(ui answer Veltrano 6 5000)" "$cut_question"
    save_into "$data_win\\Vorn gekürzt.MDF" "$data/Vorn gekürzt.MDF"
    expect_eq "the front cut off" "$(records_of "$data/Vorn gekürzt.MDF")" $((recorded - 4))
    logger_down 2
    ui command MultMWCl 1304
    expect_eq "question before the second cut" "$(ui answer Veltrano 6 5000)" "$cut_question"
    save_into "$data_win\\Hinten gekürzt ß.MDF" "$data/Hinten gekürzt ß.MDF"
    expect_eq "the back cut off" "$(records_of "$data/Hinten gekürzt ß.MDF")" 3
    dump "$data/Hinten gekürzt ß.MDF" >"$out/cut.dump"
    # Records 4 to 6 of the recording, numbered from 0 again.
    awk 'NR > 1 && $1 >= 4 && $1 < 7 { $1 = $1 - 4; $2 = ""; print }' "$out/recorded.dump" >"$out/want.dump"
    awk 'NR > 1 { $2 = ""; print }' "$out/cut.dump" >"$out/got.dump"
    if [ -s "$out/want.dump" ] && cmp -s "$out/want.dump" "$out/got.dump"; then
      echo "ok: the cut keeps records 4 to 6"
    else
      fail "the cut file holds other records: $(diff "$out/want.dump" "$out/got.dump" | head -4 | tr '\n' '|')"
    fi

    # The text export of what is open.
    ui command MultMWCl 1305
    save_into "$data_win\\Export Jürgen.TXT" "$data/Export Jürgen.TXT"
    lines=$(tr -d '\r' <"$data/Export Jürgen.TXT" | grep -c .)
    [ "$lines" -ge 4 ] && echo "ok: the text export holds $lines lines" || fail "the text export holds $lines lines"
    ui command MultMWCl 1004
    answer_boxes 1
    finish

    # Numbered files of 20 records with their dBASE table into the relative
    # folder "Reihe äöüß\neu", which does not exist yet: it is made beside
    # the program before the first file.
    demo_settings 20 3
    launch
    numbered_setup "Größ" 1 'Reihe äöüß\neu'
    ui dialogs any | grep -qx "Veltrano Trigger" && fail "the trigger dialog stayed open: $(ui box Veltrano 1000)"
    series="$program/Reihe äöüß/neu"
    [ -d "$series" ] && echo "ok: the folder of the numbered files was made" || fail "no folder $series"
    ui command MultMWCl 1002
    for _ in $(seq 1 100); do [ -s "$series/Größ003.MDF" ] && break; answer_box || sleep 0.2; done
    # The third file whole, and the table's rows of the first two.
    series_written() {
      [ "$(records_of "$series/Größ003.MDF")" = 20 ] && [ "$(table_rows "$series/Größ.DBF")" -ge 40 ] 2>/dev/null
    }
    wait_until 10 series_written || fail "the numbered files are not written within 10 s"
    for n in 1 2 3; do
      f="$series/Größ00$n.MDF"
      [ -s "$f" ] || { fail "no numbered file $n: $(ls "$series" | tr '\n' ' ')"; continue; }
      expect_eq "numbered file $n holds its ring" "$(records_of "$f")" 20
    done
    if [ -f "$series/Größ.DBF" ]; then
      rows=$(table_rows "$series/Größ.DBF")
      [ "$rows" -ge 40 ] && echo "ok: the dBASE table holds $rows rows" || fail "the dBASE table holds $rows rows"
    else
      fail "no dBASE table beside the numbered files"
    fi
    ui command MultMWCl 1011
    answer_boxes 1
    ;;
  leftover)
    # Killed while recording: the blocks reach the disk about 5 s apart.
    demo_settings 10000
    launch
    ui command MultMWCl 1002
    [ "$(stop_button enabled)" = enabled ] || fail "the recording did not start"
    held=0
    for _ in $(seq 1 50); do
      t=$(temp_file) && [ -n "$t" ] && held=$(header_count "$t") && [ "$held" -ge 1 ] && break
      sleep 0.5
    done
    [ "$held" -ge 1 ] || fail "the temporary file in $temp_win counts no records"
    kill -9 "${pids[@]}"
    pids=()
    ui gone MultMWCl 10000 >/dev/null || fail "the main window stays after kill -9"
    launch
    wait_dialog Veltrano || fail "no question at the start after the kill"
    text=$(ui dialog-text Veltrano 65535)
    echo "$text"
    case $text in
      "$leftover_question"*"C:\\users\\Jürgen\\Temp\\MUL"*) echo "ok: the recording left behind is offered" ;;
      *) fail "the start asked '$text'" ;;
    esac
    ui answer Veltrano 6 1000 >/dev/null
    save_into "$data_win\\Übrig geblieben.MDF" "$data/Übrig geblieben.MDF"
    n=$(records_of "$data/Übrig geblieben.MDF")
    [ "${n:-0}" -ge "$held" ] && echo "ok: $n records rescued" || fail "the rescued file holds '$n' records, $held were on disk"
    [ -z "$(temp_file)" ] || fail "the recording left behind stays after saving it"
    finish

    # A memory image of two adapter units, converted through a temporary
    # file in Jürgen's folder into a data file.
    (cd "$data" && wine "$program/adapter_readout_fixture.exe" . >/dev/null 2>&1) || fail "no memory image"
    mv "$data/expected.MDA" "$data/Speicher äöüß.MDA"
    settings "progmode=0 0" "channels=1 2 0 0 2 0 0 0" "rate=1.00e+00" "view=1 0 0"
    launch normal
    ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
    D=$readout_dialog
    ui command MultMWCl 1061
    file_dialog "$open_dialog" "$data_win\\Speicher äöüß.MDA"
    wait_dialog "$D" || { fail "no dialog '$D': $(ui dialogs any | tr '\n' '|')"; exit 1; }
    for _ in $(seq 1 50); do [ -n "$(ui deep-combo-items "$D" 4260)" ] && break; sleep 0.2; done
    ui deep-combo-items "$D" 4260 | tee "$out/recordings.txt"
    [ -s "$out/recordings.txt" ] || fail "the memory image lists no recordings"
    ui deep-combo-pick "$D" 4260 0 >/dev/null
    ui click "$D" 4271
    wait_gone "$D" || fail "the dialog stayed open after the conversion"
    answer_boxes 1
    # The conversion writes the program's temporary recording file.
    t=$(temp_file)
    [ -n "$t" ] && echo "ok: converted into $(basename "$t") in Jürgen's folder" ||
      fail "no converted recording in $temp_win: $(ls -A "$temp_unix")"
    ui command MultMWCl 1005
    save_into "$data_win\\Umgesetzt äöüß.MDF" "$data/Umgesetzt äöüß.MDF"
    dump "$data/Umgesetzt äöüß.MDF" 0 >"$out/converted.dump"
    head -3 "$out/converted.dump"
    python3 "$here/../adapter_readout/conversion_check.py" "$out/converted.dump" || fail "the converted values differ"
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
finish
verdict "ok: $check $language"
