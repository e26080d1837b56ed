#!/usr/bin/env bash
# setup.exe under Wine. Usage: setup_e2e.sh CHECK DISTRIBUTION BIN_DIR OUTPUT_DIR
#   install  a fresh prefix without menu integration: the wizard through its
#            eight pages (German chosen, one component left out, a target three
#            levels deep of which one exists), then the installed files,
#            record, settings, uninstall key and shortcuts, the installed
#            program in German, a second run over the installation and the
#            uninstaller with scrubo
#   bad      damaged distributions and targets that cannot be made
#   umlauts  the distribution in a folder and the installation into a target
#            whose names hold ä, ö, ü and ß: the wizard in English with its
#            defaults, the installed files, settings and shortcut, the
#            installed program started from there, and the uninstaller
set -u
check=$1
dist=$2
bin=$3
out=$4/$check
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all
failures=0
pids=()
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
expect_eq() { if [ "$2" != "$3" ]; then fail "$1: got '$2', expected '$3'"; else ok "$1"; fi; }
expect_has() { case "$2" in *"$3"*) ok "$1" ;; *) fail "$1: '$3' not in '$2'" ;; esac; }
source "$here/../e2e_lib.sh"
# This script writes and reads UTF-8; its UI driver runs from ui_serve.
ui() { ui_utf8 "$@"; }
shot() {  # CAPTION NAME: the wizard's picture (with a box in front of it) as PNG
  ui shot-dialog "$1" 107 "$out/$2.bmp" >/dev/null || { fail "no picture $2"; return; }
  if command -v convert >/dev/null; then convert "$out/$2.bmp" "$out/$2.png" && rm -f "$out/$2.bmp"; fi
}
work=$(check_temp -d "setup_e2e_${check}_XXXX")
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wineserver -k >/dev/null 2>&1
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  chattr -i "$work/prefix/drive_c/setup_bad/readonly" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
[ -f "$dist/setup.exe" ] || { echo "FAIL: no distribution in $dist"; exit 1; }
# Shortcuts must not reach the desktop's menus outside the prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="

# A prefix of its own for each check, so that settings, shortcuts and
# registry entries of other runs play no part; winemenubuilder is off, so
# that shortcuts write nothing outside the prefix. The installation starts
# from a new prefix; the damaged distributions install nothing that stays
# and setup reads no setting before it installs, so that check starts from
# a copy of the test run's prefix, which is made already.
session_prefix=${WINEPREFIX:-}
export WINEPREFIX=$work/prefix
# A display of its own too: the windows of another Wine server are unknown to
# the test run's, so neither could tell when the other's windows cover its own
# (a box of this check over another check's picture).
source "$here/../../../scripts/xvfb.sh"
xvfb_start || { echo "FAIL: no display for the set-up check"; exit 1; }
if [ "$check" = bad ] && [ -f "$session_prefix/system.reg" ] &&
  cp -a "$session_prefix" "$WINEPREFIX" 2>/dev/null; then
  rm -rf "$WINEPREFIX/drive_c/setup_bad"
else
  rm -rf "$WINEPREFIX"
  wine wineboot -i >/dev/null 2>&1
  wineserver -w
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
fi
drive_c=$WINEPREFIX/drive_c
# One UI driver for all the checks' commands.
ui_serve "$bin/uidriver.exe"

# Starts setup.exe of a distribution folder (a Windows path below C:) from the
# folder given (a Unix path), which is not the distribution folder.
start_setup() {  # WINDOWS_DIST UNIX_WORKDIR
  (cd "$2" && wine "$1\\setup.exe" >/dev/null 2>&1) &
  pids+=($!)
}
# The waits below poll through the one UI driver, whose commands take no
# time of their own: they are bounded in seconds (60, for a busy machine)
# and end as soon as the state is there.
wait_setup_end() {
  local p=${pids[-1]} end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do kill -0 "$p" 2>/dev/null || return 0; sleep 0.2; done
  fail "setup did not end"
  kill "$p" 2>/dev/null
}
# Waits for the wizard of the caption to show the page whose title is given.
wait_title() {  # CAPTION TITLE
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    [ "$(ui dialog-text "$1" 104)" = "$2" ] && return 0
    sleep 0.2
  done
  fail "page '$2' did not come: title '$(ui dialog-text "$1" 104)'"
  return 1
}
text_of() { tr -d '\r' < "$1"; }
# A text id of the installer's German or English language source.
txt() { awk -F'\t' -v id="$2" '$1 == id { print $2 }' "$here/../../../lang/setup_$1/setup.txt"; }

if [ "$check" = install ]; then
  home_before=$(find "$HOME/.local/share/applications" "$HOME/Desktop" -newer "$dist/setup.exe" 2>/dev/null | sort)
  cp -r "$dist" "$drive_c/dist"
  mkdir -p "$drive_c/Apps" "$drive_c/elsewhere"
  # A stranger's veltxls.dll in the folder setup is started from is never loaded.
  echo "not a library" > "$drive_c/elsewhere/veltxls.dll"
  target='C:\Apps\Pelvik\Zentavis10'
  group='Pelvik-Dransholm\Zentavis 10'
  en="Setup Zentavis 10"
  de="Installation Zentavis 10"
  start_setup 'C:\dist' "$drive_c/elsewhere"
  wait_title "$en" "Welcome to the installation of Zentavis 10 V6.22" || exit 1
  expect_eq "languages offered" "$(ui list-items "$en" 108 | tr '\n' '|')" "*English|Deutsch|"
  shot "$en" page0_language_english
  # Choosing German shows the page again in German.
  ui list-pick "$en" 108 1
  wait_title "$de" "Willkommen zur Installation von Zentavis 10 V6.22"
  expect_eq "German next button" "$(ui dialog-text "$de" 1)" "Weiter >"
  expect_eq "German hint" "$(ui dialog-text "$de" 105 | tr '\n' '|')" "$(txt de 20009)|$(txt de 20010)|"
  shot "$de" page0_language_german
  ui click "$de" 1
  wait_title "$de" "Lizenzvertrag"
  expect_has "German agreement" "$(ui dialog-text "$de" 102)" "LIZENZVERTRAG"
  # A paragraph is one line of the text: the box wraps it at its own width,
  # not in the middle of a sentence where a narrower text was broken.
  expect_has "a paragraph on one line" "$(ui dialog-text "$de" 102)" "installieren und nutzen, die zusammen mit"
  expect_eq "accept button" "$(ui dialog-text "$de" 1)" "Ich stimme zu"
  shot "$de" page1_agreement
  ui click "$de" 1
  wait_title "$de" "Komponenten"
  expect_eq "components offered, all selected" "$(ui list-items "$de" 111 | tr '\n' '|')" \
    "*Speicheradapter|*Bus-Multimeter, Scanner und Kalibrator|*Bus-Datenlogger|*Mehradressen-Messgeräte|*Leistungs- und Energiemessgeräte|"
  # The family O component stays out; the program starts with family A.
  ui list-mark "$de" 111 3 0
  shot "$de" page2_components
  ui click "$de" 1
  wait_title "$de" "Zielordner"
  # The program files folder as the set-up sees it: a 32-bit program in a
  # prefix of 64-bit Windows is given the one for 32-bit programs.
  programs='C:\Program Files'
  [ "${VT_WINE_BUILD:-win}" = win ] && [ -d "$drive_c/Program Files (x86)" ] && programs='C:\Program Files (x86)'
  expect_eq "default target" "$(ui dialog-text "$de" 103)" "$programs\Pelvik-Dransholm\Zentavis10"
  expect_eq "browse button" "$(ui dialog-text "$de" 109)" "Durchsuchen..."
  # The folder browser opens on the parent and keeps the last element.
  ui deep-set "$de" 103 'C:\Apps\Zentavis10'
  ui click "$de" 109
  browser=""
  end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    browser=$(ui dialogs any | grep -v "^$de\$" | head -1)
    [ -n "$browser" ] && break
    sleep 0.2
  done
  if [ -n "$browser" ]; then
    ui shot-dialog "$browser" 1 "$out/page3_browse.bmp" >/dev/null
    command -v convert >/dev/null && convert "$out/page3_browse.bmp" "$out/page3_browse.png" && rm -f "$out/page3_browse.bmp"
    ui click "$browser" 1
    end=$((SECONDS + 60))
    while [ $SECONDS -lt $end ]; do ui dialogs any | grep -qx "$browser" || break; sleep 0.2; done
    expect_eq "browsed target" "$(ui dialog-text "$de" 103)" 'C:\Apps\Zentavis10'
  else
    fail "no folder browser"
  fi
  ui deep-set "$de" 103 "$target"
  shot "$de" page3_target
  ui click "$de" 1
  expect_eq "new folder question" "$(ui answer "$de" 6 | tr '\n' '|')" "Der Ordner|$target|existiert nicht. Soll er angelegt werden?|"
  wait_title "$de" "Programmgruppe"
  expect_eq "default group" "$(ui dialog-text "$de" 103)" "$group"
  shot "$de" page4_group
  ui click "$de" 1
  wait_title "$de" "Zusammenfassung"
  expect_eq "summary" "$(ui dialog-text "$de" 102 | tr -d '\r' | tr '\n' '|')" \
    "$(txt de 20103)||$(txt de 20104)|   $target|$(txt de 20105)|   $group|$(txt de 20106)|   Speicheradapter|   Bus-Multimeter, Scanner und Kalibrator|   Bus-Datenlogger|   Leistungs- und Energiemessgeräte|"
  shot "$de" page5_summary
  ui click "$de" 1
  wait_title "$de" "" || exit 1
  expect_eq "last page" "$(ui dialog-text "$de" 106)" "$(txt de 20024)"
  expect_eq "finish button" "$(ui dialog-text "$de" 1)" "Fertig stellen"
  shot "$de" page7_done
  ui click "$de" 1
  wait_setup_end

  t=$drive_c/Apps/Pelvik/Zentavis10
  # The manuals sit in the program folder, where Help > Manual and Help >
  # Instrument manual open them: the program's and each chosen family's.
  for f in uninst.exe scrubo.exe set_GER.dls lic_GER.txt veltrano.id VELTRANO.INI veltrano.exe MULTIENG.DLS \
           MULTIGER.DLS LANCAB.DLL VELTD_A.DLL VELTD_I.DLL VELTD_K.DLL VELTD_R.DLL Data/VELTD_A.TXT Data/VELTD_I.TXT \
           Data/VELTD_K.TXT Data/VELTD_R.TXT MULTIENG.PDF MULTIGER.PDF MUL_AENG.PDF MUL_AGER.PDF MUL_IENG.PDF \
           MUL_IGER.PDF MUL_KENG.PDF MUL_KGER.PDF MUL_RENG.PDF MUL_RGER.PDF; do
    [ -f "$t/$f" ] || fail "not installed: $f"
  done
  for f in VELTD_O.DLL Data/VELTD_O.TXT MUL_OENG.PDF MUL_OGER.PDF set_ENG.dls veltxls.dll setup.exe; do
    [ -e "$t/$f" ] && fail "installed without being chosen: $f"
  done
  cmp -s "$t/lic_GER.txt" "$dist/lic_GER.txt" || fail "agreement not copied as it is"
  record=$(python3 "$here/checksum.py" check "$t/veltrano.id")
  [ $? = 0 ] || fail "install record checksum: $record"
  first=$(head -1 "$dist/veltrano.id" | tr -d '\r')
  expect_eq "install record" "$(echo "$record" | tr -d '\r' | tr '\n' '|')" "$first|$group|V6.22|"
  [ "$(tail -c 2 "$t/veltrano.id" | od -An -c | tr -d ' ')" != '\r\n' ] || fail "line break after the checksum"
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentavis10 6'
  reg=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
  expect_has "uninstall display name" "$reg" "DisplayName    REG_SZ    Zentavis10 6"
  expect_has "uninstall command" "$reg" "UninstallString    REG_SZ    $target\\uninst.exe"
  winini=$(text_of "$drive_c/windows/win.ini")
  expect_has "win.ini language" "$winini" "Language=GER"
  expect_has "win.ini path" "$winini" "VeltranoPath=$target"
  expect_eq "program settings" "$(text_of "$t/VELTRANO.INI" | grep -i -v '^$' | head -2 | tr '\n' '|')" "[Veltrano]|Language=GER|"
  links=$(find "$drive_c" -path '*Start Menu/Programs/Pelvik-Dransholm/Zentavis 10/*.lnk' | sort)
  expect_eq "shortcuts" "$(echo "$links" | sed 's|.*/||' | tr '\n' '|')" "Uninstall.lnk|Zentavis 10.lnk|"
  link_dir=$(dirname "$(echo "$links" | head -1)")
  expect_eq "program shortcut" "$(ui shell-link "$link_dir/Zentavis 10.lnk" | tr '\n' '|')" \
    "path=$target\\veltrano.exe|folder=$target|description=Zentavis 10|icon=$target\\veltrano.exe,0|"
  expect_eq "uninstaller shortcut" "$(ui shell-link "$link_dir/Uninstall.lnk" | head -1)" "path=$target\\uninst.exe"
  home_after=$(find "$HOME/.local/share/applications" "$HOME/Desktop" -newer "$dist/setup.exe" 2>/dev/null | sort)
  expect_eq "nothing written outside the prefix" "$home_after" "$home_before"

  # The installed program starts from its folder in German.
  (cd "$t" && wine veltrano.exe >/dev/null 2>&1) &
  pids+=($!)
  if ui wait MultMWCl 30000; then
    expect_soon "installed program in German" 30 "Veltrano - Messen und Aufzeichnen        Veltrano" ui title MultMWCl
    ui shot MultMWCl "$out/installed_program.bmp" >/dev/null
    command -v convert >/dev/null && convert "$out/installed_program.bmp" "$out/installed_program.png" &&
      rm -f "$out/installed_program.bmp"
    ui close MultMWCl
    ui gone MultMWCl 10000 || fail "installed program did not end"
  else
    fail "installed program did not start"
  fi

  # A second run over the installation asks first; the installed record's
  # version decides the question.
  start_setup 'C:\dist' "$drive_c/elsewhere"
  wait_title "$de" "Willkommen zur Installation von Zentavis 10 V6.22" || exit 1
  ui click "$de" 1
  wait_title "$de" "Lizenzvertrag"
  ui click "$de" 1
  wait_title "$de" "Komponenten"
  ui click "$de" 1
  wait_title "$de" "Zielordner"
  ui deep-set "$de" 103 "$target"
  ui click "$de" 1
  wait_title "$de" "Programmgruppe"
  ui click "$de" 1
  wait_title "$de" "Zusammenfassung"
  ui click "$de" 1
  # The question's box, of the wizard's caption, in front of the page.
  wait_until 30 eval '[ "$(ui dialogs any | grep -cxF "$de")" -ge 2 ]'
  shot "$de" page6_installing_asks
  expect_eq "same version asks" "$(ui answer "$de" 7)" "$(txt de 20110)"
  wait_title "$de" "Zusammenfassung"
  python3 "$here/checksum.py" write "$t/veltrano.id" "$first" "$group" "V6.30"
  ui click "$de" 1
  expect_eq "newer version asks" "$(ui answer "$de" 7)" "$(txt de 20108)"
  wait_title "$de" "Zusammenfassung"
  python3 "$here/checksum.py" write "$t/veltrano.id" "$first" "$group" "V7.00"
  ui click "$de" 1
  expect_eq "other version refused" "$(ui answer "$de" 1)" "$(txt de 20109)"
  wait_title "$de" "Zusammenfassung"
  [ -f "$t/VELTD_A.DLL" ] || fail "refused run touched the installation"
  ui click "$de" 2
  expect_eq "leave question" "$(ui answer "$de" 6)" "$(txt de 20054)"
  wait_setup_end
  python3 "$here/checksum.py" write "$t/veltrano.id" "$first" "$group" "V6.22"

  # The uninstall entry's command removes the installation; scrubo then
  # removes the uninstaller and the folder.
  command=$(echo "$reg" | sed -n 's/.*UninstallString    REG_SZ    //p')
  wine "$command" >/dev/null 2>&1 &
  pids+=($!)
  expect_has "uninstall question" "$(ui answer "Zentavis 10" 6 30000)" "Zentavis 10"
  for _ in $(seq 1 100); do [ -e "$t" ] || break; sleep 0.2; done
  [ -e "$t" ] && fail "installation folder left: $(cd "$t" && find . | tr '\n' ' ')"
  [ -n "$(find "$drive_c" -path '*Start Menu/Programs/Pelvik-Dransholm*')" ] && fail "shortcuts or group left"
  wine reg query "$key" >/dev/null 2>&1 && fail "uninstall key left"
  grep -q "VeltranoPath" "$drive_c/windows/win.ini" && fail "win.ini entries left"
  [ -d "$drive_c/Apps/Pelvik" ] || fail "the uninstaller removed a folder above the installation"
  ok "uninstalled"
fi

if [ "$check" = umlauts ]; then
  # Wine names the Unix files in UTF-8 and hands setup the ANSI code page's bytes.
  export LC_ALL=C.UTF-8
  cp -r "$dist" "$drive_c/Prüfstände"
  mkdir -p "$drive_c/Programme Jürgen"
  target='C:\Programme Jürgen\Zähler Größe'
  t="$drive_c/Programme Jürgen/Zähler Größe"
  en="Setup Zentavis 10"
  start_setup 'C:\Prüfstände' "$drive_c"
  wait_title "$en" "Welcome to the installation of Zentavis 10 V6.22" || exit 1
  ui click "$en" 1
  wait_title "$en" "Licence agreement"
  ui click "$en" 1
  wait_title "$en" "Components"
  ui click "$en" 1
  wait_title "$en" "Target folder"
  ui deep-set "$en" 103 "$target"
  expect_eq "target typed" "$(ui dialog-text "$en" 103)" "$target"
  shot "$en" umlauts_target
  ui click "$en" 1
  expect_has "new folder question" "$(ui answer "$en" 6 | tr '\n' '|')" "$target"
  wait_title "$en" "Program group"
  ui click "$en" 1
  wait_title "$en" "Summary"
  expect_has "summary names the target" "$(ui dialog-text "$en" 102)" "$target"
  ui click "$en" 1
  wait_title "$en" "" || exit 1
  expect_eq "last page" "$(ui dialog-text "$en" 106)" "$(txt en 20024)"
  shot "$en" umlauts_done
  ui click "$en" 1
  wait_setup_end

  for f in uninst.exe scrubo.exe veltrano.id VELTRANO.INI veltrano.exe MULTIENG.DLS MULTIGER.DLS LANCAB.DLL \
           VELTD_A.DLL VELTD_I.DLL VELTD_K.DLL VELTD_O.DLL VELTD_R.DLL Data/VELTD_A.TXT Data/VELTD_K.TXT; do
    [ -f "$t/$f" ] || fail "not installed: $f"
  done
  expect_eq "program settings" "$(text_of "$t/VELTRANO.INI" | grep -i -v '^$' | head -2 | tr '\n' '|')" "[Veltrano]|Language=ENG|"
  winini=$(text_of "$drive_c/windows/win.ini" | iconv -f CP1252 -t UTF-8)
  expect_has "win.ini path" "$winini" "VeltranoPath=$target"
  link=$(find "$drive_c" -path '*Start Menu/Programs/Pelvik-Dransholm/Zentavis 10/Zentavis 10.lnk' | head -1)
  expect_eq "program shortcut" "$(ui shell-link "$link" | head -2 | tr '\n' '|')" \
    "path=$target\\veltrano.exe|folder=$target|"

  # The installed program starts from there, with its language file.
  (cd "$t" && wine veltrano.exe >/dev/null 2>&1) &
  pids+=($!)
  if ui wait MultMWCl 30000; then
    expect_soon "installed program in English" 30 "Veltrano - measurement and data logging        Veltrano" ui title MultMWCl
    ui shot MultMWCl "$out/umlauts_program.bmp" >/dev/null
    command -v convert >/dev/null && convert "$out/umlauts_program.bmp" "$out/umlauts_program.png" &&
      rm -f "$out/umlauts_program.bmp"
    ui close MultMWCl
    ui gone MultMWCl 10000 || fail "installed program did not end"
  else
    fail "installed program did not start"
  fi

  # The uninstall entry's command removes it again.
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentavis10 6'
  wine "$target\\uninst.exe" >/dev/null 2>&1 &
  pids+=($!)
  expect_has "uninstall question" "$(ui answer "Zentavis 10" 6 30000)" "Zentavis 10"
  for _ in $(seq 1 100); do [ -e "$t" ] || break; sleep 0.2; done
  [ -e "$t" ] && fail "installation folder left: $(cd "$t" && find . | tr '\n' ' ')"
  wine reg query "$key" >/dev/null 2>&1 && fail "uninstall key left"
  [ -d "$drive_c/Programme Jürgen" ] || fail "the uninstaller removed a folder above the installation"
  ok "uninstalled"
fi

if [ "$check" = bad ]; then
  en="Setup Zentavis 10"
  base=$drive_c/setup_bad
  rm -rf "$base"
  mkdir -p "$base"
  # A copy of the distribution with one change: variant NAME, then commands run in it.
  variant() { rm -rf "$base/$1"; cp -r "$dist" "$base/$1"; }
  # Setup of a variant that fails its check: the box it shows.
  check_box() {  # NAME CAPTION EXPECTED
    start_setup "C:\\setup_bad\\$1" "$base"
    expect_eq "$1" "$(ui answer "$2" 1 60000)" "$3"
    wait_setup_end
  }
  missing=$(txt en 20053)
  variant no_languages; rm "$base/no_languages/set_ENG.dls" "$base/no_languages/set_GER.dls"
  check_box no_languages Error "Setup files missing or corrupted!"
  # The check stops at the first language without its agreement, with that
  # language's file loaded: German.
  variant no_lic_GER.txt; rm "$base/no_lic_GER.txt/lic_GER.txt"
  check_box no_lic_GER.txt "Installation Zentavis 10" "$(txt de 20053)"
  for f in uninst.exe scrubo.exe veltrano.zip veltrano.id; do
    variant "no_$f"; rm "$base/no_$f/$f"
    check_box "no_$f" "$en" "$missing"
  done
  variant no_component; rm "$base/no_component/"veltd_?d.zip
  check_box no_component "$en" "$missing"
  variant record_five; python3 - "$base/record_five/veltrano.id" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data[:-4] + b"0" + data[-4:])  # a fifth character before the sum
PY
  check_box record_five "$en" "$missing"
  variant record_no_sum; head -1 "$dist/veltrano.id" > "$base/record_no_sum/veltrano.id"
  check_box record_no_sum "$en" "$missing"

  # A damaged German file: its error, then the wizard in English.
  variant damaged_language; printf 'MKSTRINGxxxxxxxx\0\0\0\0' > "$base/damaged_language/set_GER.dls"
  start_setup 'C:\setup_bad\damaged_language' "$base"
  expect_eq "damaged language file" "$(ui answer "Error!" 1 60000)" 'Err: 1 - C:\setup_bad\damaged_language\set_GER.dls'
  wait_title "$en" "Welcome to the installation of Zentavis 10 V6.22"
  expect_eq "only English left" "$(ui list-items "$en" 108 | tr '\n' '|')" "*English|"
  ui click "$en" 2
  ui answer "$en" 6 >/dev/null
  wait_setup_end

  # An agreement with a wrong sum, one without its sum line: the dialog ends at page 1.
  for kind in wrong none; do
    variant "agreement_$kind"
    if [ $kind = wrong ]; then
      python3 - "$base/agreement_$kind/lic_ENG.txt" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[5] ^= 1  # one changed letter
open(sys.argv[1], "wb").write(bytes(data))
PY
    else
      python3 - "$base/agreement_$kind/lic_ENG.txt" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data[:-4])
PY
    fi
    start_setup "C:\\setup_bad\\agreement_$kind" "$base"
    wait_title "$en" "Welcome to the installation of Zentavis 10 V6.22"
    ui click "$en" 1
    expect_eq "agreement $kind" "$(ui answer "$en" 1)" "$missing"
    wait_setup_end
  done

  # One distribution for the failing installations, one program start: a
  # component with only its program package, a target below a file, on a
  # missing drive and 300 characters long, a truncated package, a package
  # with a bad CRC, and a missing unzip library.
  variant failing
  d=$base/failing
  rm "$d/veltd_od.zip"
  python3 - "$d/veltd_r.zip" "$d/veltd_kd.zip" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data[:len(data) // 2])
data = bytearray(open(sys.argv[2], "rb").read())
data[30 + data[26] + data[28]] ^= 0xFF  # the first byte of the first entry's data
open(sys.argv[2], "wb").write(bytes(data))
PY
  echo "a file" > "$base/afile.txt"
  start_setup 'C:\setup_bad\failing' "$base"
  wait_title "$en" "Welcome to the installation of Zentavis 10 V6.22"
  ui click "$en" 1
  wait_title "$en" "Licence agreement"
  ui click "$en" 1
  wait_title "$en" "Components"
  expect_eq "half a component is not offered" "$(ui list-items "$en" 111 | tr '\n' '|')" \
    "*Memory adapter|*Bus multimeters, scanner and calibrator|*Bus data loggers|*Power and energy meters|"
  ui click "$en" 1
  # Installs into TARGET from the target page; prints the boxes' texts.
  install_into() {  # TARGET ANSWER_TO_NEW_FOLDER
    wait_title "$en" "Target folder"
    ui deep-set "$en" 103 "$1"
    ui click "$en" 1
    [ -n "$2" ] && ui answer "$en" "$2" >/dev/null
    wait_title "$en" "Program group"
    ui click "$en" 1
    wait_title "$en" "Summary"
    ui click "$en" 1
  }
  back_to_target() { wait_title "$en" "Summary"; ui click "$en" 101; wait_title "$en" "Program group"; ui click "$en" 101; }
  failed() { printf "$(txt en 20101 | sed 's/%d/%s/')" "$1"; }
  install_into 'C:\setup_bad\afile.txt\Zentavis10' 6
  expect_eq "target below a file" "$(ui answer "$en" 1)" "$(failed 100)"
  back_to_target
  # A read-only folder (immutable, since the tests may run as root).
  mkdir -p "$base/readonly"
  if chattr +i "$base/readonly" 2>/dev/null; then
    install_into 'C:\setup_bad\readonly\Zentavis10' 6
    expect_eq "read-only target" "$(ui answer "$en" 1)" "$(failed 100)"
    chattr -i "$base/readonly"
    back_to_target
  else
    echo "skipped: read-only target (no immutable folders on this machine)"
  fi
  install_into 'Q:\Zentavis10' 6
  expect_eq "missing drive" "$(ui answer "$en" 1)" "$(failed 100)"
  back_to_target
  long=$(python3 -c 'print("C:\\setup_bad" + "".join("\\" + c * 48 for c in "uvwxyz"))')
  expect_eq "long target length" "${#long}" 306
  install_into "$long" 6
  expect_eq "300-character target" "$(ui answer "$en" 1)" "$(failed 100)"
  back_to_target
  good='C:\setup_bad\target'
  install_into "$good" 6
  expect_eq "truncated package" "$(ui answer "$en" 1)" "$(failed 517)"
  for f in veltrano.exe VELTD_A.DLL VELTD_I.DLL VELTD_K.DLL; do
    [ -f "$base/target/$f" ] || fail "earlier package's file gone after a failure: $f"
  done
  back_to_target
  ui click "$en" 101
  wait_title "$en" "Components"
  ui list-mark "$en" 111 3 0
  ui click "$en" 1
  install_into "$good" ""
  expect_eq "installed record asks" "$(ui answer "$en" 6)" "$(txt en 20110)"
  expect_eq "bad CRC" "$(ui answer "$en" 1)" "$(failed 510)"
  [ -f "$base/target/Data/VELTD_I.TXT" ] || fail "earlier data package's file gone"
  [ -e "$base/target/Data/VELTD_K.TXT" ] && fail "file with a bad CRC written"
  rm "$d/veltxls.dll"
  back_to_target
  ui click "$en" 1
  wait_title "$en" "Program group"
  ui click "$en" 1
  wait_title "$en" "Summary"
  ui click "$en" 1
  ui answer "$en" 6 >/dev/null
  expect_has "unzip library named by its full path" "$(ui answer instzip 1 | tr '\n' '|')" 'C:\setup_bad\failing\veltxls.dll'
  expect_eq "no unzip library" "$(ui answer "$en" 1)" "$(failed 401)"
  wait_title "$en" "Summary"
  shot "$en" failed_back_on_summary
  ui click "$en" 2
  ui answer "$en" 6 >/dev/null
  wait_setup_end
  rm -rf "$base"
fi

if [ "$failures" -gt 0 ]; then
  echo "setup_e2e $check: $failures failed"
  exit 1
fi
echo "setup_e2e $check: ok"
