#!/usr/bin/env bash
# Help > Manual (1102) and Help > Instrument manual (1108) under Wine, with
# the family K driver loaded: each hands the manual beside the program to the
# viewer that the system has for .pdf files, MULTIENG.PDF and MUL_KENG.PDF in
# English, MULTIGER.PDF and MUL_KGER.PDF after the switch to German; a manual
# that is missing is named in a box instead.
# The viewer is a stub (pdf_viewer_stub.exe) registered in the prefix as the
# handler of .pdf (HKCR\.pdf and a class with shell\open\command) for the
# time of the check; it records each file it was asked to open.
# Usage: manual_e2e.sh BIN_DIR OUTPUT_DIR
set -u
bin=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"
source "$here/../program_lib.sh"
e2e_begin manual_e2e "$bin" pdf_viewer_stub.exe MULTIENG.PDF MULTIGER.PDF MUL_KENG.PDF MUL_KGER.PDF
for f in pdf_viewer_stub.exe MULTIENG.PDF MULTIGER.PDF MUL_KENG.PDF MUL_KGER.PDF; do
  [ -f "$f" ] || { fail "$f is not in $bin"; exit 1; }
done

win_work="Z:${work//\//\\}"
class=VeltranoManualCheck
# The association that the prefix had before, given back at the end.
old_pdf=$(wine reg query 'HKCR\.pdf' /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
if [ -n "$old_pdf" ]; then
  at_end quietly wine reg add 'HKCR\.pdf' /ve /d "$old_pdf" /f
else
  at_end quietly wine reg delete 'HKCR\.pdf' /f
fi
at_end quietly wine reg delete "HKCR\\$class" /f
wine reg add 'HKCR\.pdf' /ve /d "$class" /f >/dev/null 2>&1 || fail "cannot register .pdf"
wine reg add "HKCR\\$class\\shell\\open\\command" /ve \
  /d "\"$win_work\\pdf_viewer_stub.exe\" \"$win_work\\opened.log\" \"%1\"" /f >/dev/null 2>&1 ||
  fail "cannot register the stub viewer"

# Waits (TRIES x 0.2 s, about 15 s by default) for the viewer's next line and keeps it in
# $opened (not printed: a command substitution's subshell would lose the
# count of lines read).
opened_lines=0
opened=""
next_opened() {  # [tries]
  local line
  for _ in $(seq 1 "${1:-75}"); do
    line=$({ tr -d '\r' <opened.log; } 2>/dev/null | sed -n "$((opened_lines + 1))p")
    if [ -n "$line" ]; then
      opened_lines=$((opened_lines + 1))
      opened=$line
      return 0
    fi
    sleep 0.2
  done
  return 1
}
# Gives the command and checks the file that the viewer was asked to open.
expect_opened() {  # command, file name
  # Menus are private to the program's process under Wine: the program
  # itself tells whether the command is offered.
  expect_eq "command $1 offered" "$(ui ask MultMWCl 1909 "$1" | cut -d' ' -f1)" 1
  ui command MultMWCl "$1" >/dev/null
  if ! next_opened; then
    fail "command $1: the viewer was not started ($(ui box Veltrano 500 | head -3))"
    return
  fi
  # Windows paths compare without regard to case.
  expect_eq "command $1 opens" "${opened,,}" "${win_work,,}\\${2,,}"
}

# Family K, English.
printf '[Veltrano]\r\nprogmode=10 0\r\n' >VELTRANO.INI
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready || fail "the program did not get ready"
expect_opened 1102 MULTIENG.PDF
expect_opened 1108 MUL_KENG.PDF

# German.
ui command MultMWCl 1552 >/dev/null
wait_title "Veltrano - Messen und Aufzeichnen        Veltrano" && echo "ok: German texts"
expect_opened 1102 MULTIGER.PDF
expect_opened 1108 MUL_KGER.PDF

# A manual that is not there: its name in the box, no viewer.
rm -f MUL_KGER.PDF
ui command MultMWCl 1108 >/dev/null
box=$(ui box Veltrano 10000)
echo "box: $box"
case $box in *"$win_work\\MUL_KGER.PDF"*) echo "ok: missing manual named" ;; *) fail "no box naming the missing manual: '$box'" ;; esac
# The box came after the program gave up on the file: a viewer started
# for it would have written its line by now.
next_opened 10 && fail "the viewer was started for a missing manual: $opened"
cp opened.log "$out/opened.log" 2>/dev/null
sed 's/^/viewer asked to open: /' opened.log
finish
verdict "manual_e2e: all checks passed"
