#!/usr/bin/env bash
# End-to-end checks of the settings file with veltrano.exe under Wine.
# Usage: settings_e2e.sh CHECK BIN_DIR
#   show_I, show_K, show_R: the demonstration show of family I, K or R
#         gives the user's settings back whichever way it ends (End during
#         the pages, the popup's key, End while its tour records, the main
#         window closed while it runs, a tour played to its end): every key
#         of the settings file, closed after the show, is the one that the
#         program saved before it.
#   edited: a settings file that an editor saved with a UTF-8 mark and
#         blanks inside the section's brackets: the language chosen is read
#         back at the next start, and the file keeps its mark and its other
#         section.
#   readonly: a read-only settings file stays as it is, mark and all, when
#         the program, in which the language was switched, ends; a box says
#         so once, naming the file.
#   unwritable: a settings file whose copy cannot be made beside it (a
#         folder takes its name) stays as it is at the end, and a box says so
#         with the system's reason; Save settings as to such a place says so
#         too.
set -u
check=$1
bin=$2
source "$(dirname "$0")/../e2e_lib.sh"
e2e_begin "settings_e2e_$check" "$bin"
source "$(dirname "$0")/../program_lib.sh"
en="Veltrano - measurement and data logging        Veltrano"
de="Veltrano - Messen und Aufzeichnen        Veltrano"
not_saved="The settings could not be saved in"

# The program's section of the settings file as key=value lines, without the
# notes of temporary files left behind (a show's recording may leave one).
section() {
  tr -d '\r' <VELTRANO.INI | sed 's/^\xef\xbb\xbf//' |
    awk '/^\[/ { inside = tolower($0) ~ /^\[ *veltrano *\]$/; next } inside' | grep -v '^tmpdone'
}

# Starts the program, its temporary folder our own while it starts.
start_ready() {
  own_temp_set
  start
  ui wait MultMWCl 30000 || { temp_back; fail "main window did not appear"; return 1; }
  temp_back
  program_ready || { fail "the program does not answer"; return 1; }
}

# Opens the tour chooser and plays its choice: "all" (Show all) or the
# index of a tour of its list; returns once the show's popup is up.
play() {  # choice
  ui command MultMWCl 1105
  wait_dialog "Please choose" || { fail "no tour chooser"; return 1; }
  if [ "$1" = all ]; then
    ui deep-click "Please choose" 7
  else
    ui list-pick "Please choose" 5371 "$1" >/dev/null
    ui deep-click "Please choose" 1
  fi
  ui wait MultRemoteWCl 10000 >/dev/null || { fail "no show popup"; return 1; }
}

# After a show that ended: its clean-up offers the tours again (cancelled
# here) and the program is closed, answering no box.
close_after_show() {  # what
  wait_until 40 eval 'ui dialogs any | grep -qx "Please choose"' ||
    fail "$1: the tours are not offered again after the show"
  ui deep-click "Please choose" 2 >/dev/null
  wait_gone "Please choose" || fail "$1: the tour chooser stays"
  close_program
}

# The show's recording holds records in our temporary folder (60 s at most).
show_records() {
  local recorded
  for _ in $(seq 1 300); do
    recorded=$(ls "$work/temp" | grep -i '^MUL.*\.TMP$' | head -1)
    [ -n "$recorded" ] && [ "$(header_count "$work/temp/$recorded")" -gt 0 ] && return 0
    sleep 0.2
  done
  return 1
}

# One way of ending the show, then the settings file compared with the one
# saved before.
end_show() {  # way
  case $1 in
    end)
      play all || return 1
      ui command MultMWCl 1903
      close_after_show "End during the pages" ;;
    key)
      play all || return 1
      # The popup's End button's key: the letter after its '&'.
      ui key MultRemoteWCl 0x45 >/dev/null
      ui gone MultRemoteWCl 15000 >/dev/null || fail "the popup's key did not end the show"
      close_after_show "the popup's key" ;;
    recording)
      play all || return 1
      show_records || { fail "the show made no recording"; return 1; }
      ui command MultMWCl 1903
      close_after_show "End while the tour records" ;;
    close)
      play all || return 1
      close_program ;;
    tour)
      play 1 || return 1
      ui gone MultRemoteWCl 120000 >/dev/null || fail "the tour did not end by itself"
      close_after_show "the tour that ended by itself" ;;
  esac
}

case $check in
  show_I | show_K | show_R)
    case ${check#show_} in I) family=8 ;; K) family=10 ;; R) family=17 ;; esac
    # The user's own settings, among them a pen without a channel and a
    # channel name, which the show's settings replace while it runs.
    printf '[Veltrano]\r\nprogmode=%s 0\r\nlanguage=ENG\r\nchan1=MyOwnName\r\nsize=777\r\nprcoch1=-1 0\r\n' \
      "$family" >VELTRANO.INI
    trap 'temp_back; cleanup' EXIT
    start_ready || exit 1
    close_program
    before=$(section)
    expect_eq "the user's first pen as saved" "$(echo "$before" | grep '^prcoch1=')" "prcoch1=-1 0"
    for way in end key recording close tour; do
      start_ready || break
      end_show "$way"
      after=$(section)
      if [ "$after" = "$before" ]; then
        echo "ok: $way: every key as before the show"
      else
        fail "$way: the settings file differs after the show: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -12 | tr '\n' ' ')"
      fi
    done
    ;;
  edited)
    printf '\xef\xbb\xbf[ Veltrano ]\r\nprogmode=17 0\r\nlanguage=ENG\r\n[Other]\r\nname=\xc3\x84nderung\r\n' >VELTRANO.INI
    start_ready || exit 1
    wait_title "$en"
    ui command MultMWCl 1552
    wait_title "$de" && echo "ok: German texts"
    close_program
    start_ready || exit 1
    wait_title "$de" 30 && echo "ok: the language chosen is read back at the next start"
    close_program
    expect_eq "the file's UTF-8 mark" "$(head -c 3 VELTRANO.INI | od -An -tx1 | tr -d ' \n')" "efbbbf"
    expect_eq "program sections" "$(tr -d '\r' <VELTRANO.INI | sed 's/^\xef\xbb\xbf//' | grep -ci '^\[ *veltrano *\]')" "1"
    expect_eq "the other section" "$(tr -d '\r' <VELTRANO.INI | sed -n 's/^name=//p')" "$(printf '\xc3\x84nderung')"
    ;;
  readonly)
    printf '[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\n[Other]\r\nx=1\r\n' >VELTRANO.INI
    chmod a-w VELTRANO.INI
    cp VELTRANO.INI before.ini
    start_ready || exit 1
    ui command MultMWCl 1552
    wait_title "$de"
    said=$(close_program "Die Einstellungen konnten nicht in")
    echo "$said"
    # The box's text comes in the ANSI code page: "schreibgeschützt" is read
    # up to its umlaut.
    [[ $said == *"\VELTRANO.INI gespeichert werden: Die Datei ist schreibgesch"* ]] &&
      echo "ok: the box names the file and why" || fail "no box naming the read-only file: $said"
    expect_eq "boxes on closing" "$(echo "$said" | grep -c '^answered')" "1"
    cmp -s before.ini VELTRANO.INI && echo "ok: the file stays as it was" || fail "the read-only file was changed"
    [ "$(stat -c %a VELTRANO.INI)" = 444 ] && echo "ok: still read-only" ||
      fail "the file lost its read-only mark: $(stat -c %a VELTRANO.INI)"
    chmod u+w VELTRANO.INI
    ;;
  unwritable)
    printf '[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\n' >VELTRANO.INI
    cp VELTRANO.INI before.ini
    # The save writes its copy beside the file under the name with '~' last.
    mkdir VELTRANO.IN~
    start_ready || exit 1
    # Save settings as, to a file whose copy cannot be made either.
    mkdir -p data/other.in~
    ui command MultMWCl 1022
    file_dialog "Veltrano Save As" "$(win_path data/other.ini)"
    said=$(answer_boxes 10 "$not_saved")
    echo "$said"
    [[ ${said,,} == "${not_saved,,}"*other.ini* ]] && echo "ok: Save settings as says why it did not save" ||
      fail "Save settings as said: '$said'"
    ui command MultMWCl 1552
    wait_title "$de"
    said=$(close_program "Die Einstellungen konnten nicht in")
    echo "$said"
    [[ $said == *"\VELTRANO.INI gespeichert werden: "?* ]] && echo "ok: the end says why it did not save" ||
      fail "no box naming the file and a reason at the end: $said"
    expect_eq "boxes on closing" "$(echo "$said" | grep -c '^answered')" "1"
    cmp -s before.ini VELTRANO.INI && echo "ok: the file stays as it was" || fail "the settings file was changed"
    ;;
  *) fail "unknown check $check" ;;
esac
verdict "all $check checks passed"
