#!/usr/bin/env bash
# End-to-end checks of the update download. Usage: update_e2e.sh CHECK BIN_DIR OUTPUT_DIR
#   install   1506, Check now, the offer of 6.23 and 7.00, the download with its
#             progress, the package unpacked into the set-up folder, the
#             installer started there and the program ended; the next start
#             removes the set-up folder
#   distribution  the same with a package of the real distribution folder
#             (assembled from the build's programs without debugging
#             information): the installer's wizard comes up
#   cancel    Cancel during the download: the partial file goes, the support
#             page is offered and opened in the (fake) browser
#   reminder  a due reminder opens the dialog, which stays silent when nothing
#             is newer; 1506 on the same index says so; a fresh check is not due
#   index     index pages and servers that fail: empty, binary, NUL bytes and
#             over-long lines, refused, stalled, closed early, missing; and no
#             internet library in the system
#   package   packages that are refused: not -lh5- first, over 10 MB, cut
#             short, a damaged member, a member outside the folder, a package
#             that cannot be written
# Runs in the Wine prefix and display of the test run, in a copy of the
# program folder. No request leaves the machine: the program's internet
# client reaches the update server's loopback simulator as its HTTP proxy.
set -u
check=$1
bin=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"
e2e_begin "update_e2e_$check" "$bin" lha_pack.exe update_fake_setup.exe
source "$here/../program_lib.sh"

support_page=https://www.veltrano.example/support
server=$work/server
mkdir -p "$server/files"
proxy=""
update_cleanup() {
  ui close VtFakeSetupCl >/dev/null 2>&1
  [ -n "$proxy" ] && kill "$proxy" 2>/dev/null
  cleanup
}
trap update_cleanup EXIT

# The simulated update server, as the proxy of every wine program started here.
python3 "$root/tools/update_server/update_proxy.py" --root "$server" --lifetime 900 >"$work/proxy.out" 2>&1 &
proxy=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^update_proxy port=//p' "$work/proxy.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { fail "the simulated server did not start: $(cat "$work/proxy.out")"; exit 1; }
export http_proxy=http://127.0.0.1:$port
unset no_proxy NO_PROXY https_proxy HTTPS_PROXY

# The fake browser records the addresses it is asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/browser.log"\n' "$work" >"$work/browser.sh"
chmod +x "$work/browser.sh"
at_end quietly wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1

# The temporary folder as the program sees it, and as a host path.
wtemp=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
utemp=$(wine winepath.exe -u "$wtemp" 2>/dev/null | tr -d '\r')
utemp=${utemp%/}
[ -n "$utemp" ] && mkdir -p "$utemp" || { fail "no temporary folder ($wtemp)"; exit 1; }
rm -rf "$utemp/ZVisSetup" "$utemp"/ZV1S*.ZIP

index() { printf '%b' "$1" >"$server/files/zv1s.txt"; }
releases="; Veltrano releases\r\n\
http://www.veltrano.example/dl/ZV1S622.ZIP\r\n\
http://www.veltrano.example/dl/ZV1S599.ZIP\r\n\
http://www.veltrano.example/dl/ZV1S623.ZIP\r\n\
http://www.veltrano.example/dl/ZV1S2001.ZIP\r\n\
http://www.veltrano.example/dl/ZV1S700.ZIP\r\n\
;http://www.veltrano.example/dl/ZV1S650.ZIP\r\n"
nothing_newer="; Veltrano releases\r\nhttp://www.veltrano.example/dl/ZV1S622.ZIP\r\nhttp://www.veltrano.example/dl/ZV1S599.ZIP\r\n;http://www.veltrano.example/dl/ZV1S650.ZIP\r\n"

# A package of our own making: the fake installer as setup.exe (first,
# compressed), a text and incompressible data.
make_payload() {
  cp update_fake_setup.exe setup.exe
  printf 'Veltrano 6.23\r\nThe release notes.\r\n' >readme.txt
  head -c "${1:-300000}" /dev/urandom >data.bin
}
pack() {  # OUT [lha_pack arguments...]
  local target=$1
  shift
  wine lha_pack.exe pack.tmp "$@" >/dev/null 2>&1 || fail "lha_pack $*"
  mv pack.tmp "$target"
}

wait_text() {  # CAPTION ID EXPECTED [tenths]
  local got=""
  for _ in $(seq 1 "${4:-150}"); do
    got=$(ui dialog-text "$1" "$2" 2>/dev/null)
    [ "$got" = "$3" ] && { echo "$got"; return 0; }
    sleep 0.1
  done
  echo "$got"
  return 1
}
png() { command -v convert >/dev/null && convert "$1" "${1%.bmp}.png" && rm -f "$1"; }
ini_update() { tr -d '\r' <VELTRANO.INI 2>/dev/null | sed -n 's/^update=//p'; }

# Opens the dialog with 1506 and presses Check now.
open_and_check() {
  ui command MultMWCl 1506
  ui dialog-state "Veltrano Update" 6 >/dev/null || { fail "no update dialog after 1506"; return 1; }
  ui click "Veltrano Update" 6
}
# The dialog is gone again (a box's answer closed it).
expect_closed() {
  for _ in $(seq 1 50); do ui dialogs any | grep -qx "Veltrano Update" || return 0; sleep 0.2; done
  fail "$1: the update dialog stayed open"
  ui click "Veltrano Update" 2
}
launch() {
  start
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready || { fail "the program did not get ready"; exit 1; }
  ui command MultMWCl 0  # closes the start panel
}

case $check in
  install)
    index "$releases"
    make_payload
    pack "$server/files/ZV1S623.ZIP" -n setup.exe setup.exe readme.txt -0 data.bin
    echo 200000 >"$server/rate"
    launch
    expect_eq "update offered while idle" "$(ui ask MultMWCl 1909 1506 | cut -d' ' -f1)" "1"
    ui command MultMWCl 1506
    expect_eq "download before a check" "$(ui dialog-state "Veltrano Update" 1)" "grey"
    expect_eq "update button before a check" "$(ui dialog-state "Veltrano Update" 31421)" "grey"
    expect_eq "upgrade button before a check" "$(ui dialog-state "Veltrano Update" 31422)" "grey"
    expect_eq "reminder on by default" "$(ui dialog-state "Veltrano Update" 3983)" "enabled checked"
    ui click "Veltrano Update" 6
    expect_eq "update version" "$(wait_text "Veltrano Update" 31423 6.23)" "6.23"
    expect_eq "upgrade version" "$(ui dialog-text "Veltrano Update" 31424)" "7.00"
    expect_eq "update chosen" "$(ui dialog-state "Veltrano Update" 31421)" "enabled checked"
    expect_eq "upgrade offered" "$(ui dialog-state "Veltrano Update" 31422)" "enabled"
    expect_eq "download offered" "$(ui dialog-state "Veltrano Update" 1)" "enabled"
    expect_eq "check now done" "$(ui dialog-state "Veltrano Update" 6)" "grey"
    # Wine's client names the port in the address it gives the proxy.
    grep -qE "^GET http://www.veltrano.example(:80)?/update/zv1s.txt HTTP/1.1$" "$server/requests.log" ||
      fail "the index was not asked for through the proxy: $(cat "$server/requests.log")"
    ui shot "#32770" "$out/update_dialog.bmp" && png "$out/update_dialog.bmp"
    ui click "Veltrano Update" 1
    text=$(ui answer Veltrano 6) || fail "no question before the download"
    case $text in "Version 6.23 will be downloaded"*) echo "ok: question names 6.23" ;; *) fail "question: $text" ;; esac
    ui dialog-text "Veltrano Download" 31427 >/dev/null || fail "no progress dialog"
    for _ in $(seq 1 50); do
      p=$(ui dialog-text "Veltrano Download" 31427)
      case $p in 0%|"") sleep 0.1 ;; *) break ;; esac
    done
    case $p in [1-9]%|[1-9][0-9]%) echo "ok: progress $p" ;; *) fail "progress text '$p'" ;; esac
    ui shot "#32770" "$out/update_progress.bmp" && png "$out/update_progress.bmp"
    text=$(ui answer Veltrano 1 60000) || fail "no box before the installer starts"
    case $text in "The installer starts now"*) echo "ok: installer announced" ;; *) fail "box: $text" ;; esac
    ui wait VtFakeSetupCl 30000 || fail "the installer did not start"
    ui gone MultMWCl 20000 || fail "the program did not end after starting the installer"
    setup=$utemp/ZVisSetup
    for f in setup.exe readme.txt data.bin; do
      cmp -s "$f" "$setup/$f" || fail "$f not unpacked byte for byte"
    done
    if [ -f "$setup/started.txt" ]; then
      started=$(head -1 "$setup/started.txt" | tr -d '\r')
      expect_eq "installer's working folder" "${started,,}" "${wtemp,,}\\zvissetup"
    else
      fail "the installer did not start in the set-up folder"
    fi
    [ -e "$utemp/ZV1S623.ZIP" ] && fail "the package was not deleted"
    last=$(ini_update)
    case $last in 604800,*) [ $(( $(date +%s) - ${last#*,} )) -lt 600 ] || fail "last check not now: $last" ;;
      *) fail "update setting: '$last'" ;; esac
    grep -qE "^GET http://www.veltrano.example(:80)?/dl/ZV1S623.ZIP " "$server/requests.log" || fail "package not fetched"
    # The next start removes the set-up folder.
    ui close VtFakeSetupCl
    ui gone VtFakeSetupCl 10000
    launch
    [ -d "$setup" ] && fail "the set-up folder stayed after the next start"
    finish
    ;;
  distribution)
    # The real installer: a package of the distribution folder, setup.exe
    # first. The folder is assembled as the build does it, from the build's
    # programs without their debugging information, as a release ships them:
    # with it the package would pass the download's 10 MB.
    strip=i686-w64-mingw32-strip
    file "$bin/veltrano.exe" | grep -q "PE32+" && strip=x86_64-w64-mingw32-strip
    python3 "$root/outside/distribution/make_distribution.py" "$bin" dist "$strip" >/dev/null ||
      { fail "the distribution folder was not assembled"; exit 1; }
    index "$releases"
    others=()
    for f in dist/*; do [ "${f##*/}" = setup.exe ] || others+=("$f"); done
    pack "$server/files/ZV1S623.ZIP" dist/setup.exe "${others[@]}"
    launch
    open_and_check
    wait_text "Veltrano Update" 31423 6.23 >/dev/null || fail "no update offered"
    ui click "Veltrano Update" 1
    ui answer Veltrano 6 >/dev/null || fail "no question before the download"
    ui answer Veltrano 1 60000 >/dev/null || fail "no box before the installer starts"
    wizard="Setup Zentavis 10"
    for _ in $(seq 1 150); do ui dialogs any | grep -qx "$wizard" && break; sleep 0.2; done
    title=$(ui dialog-text "$wizard" 104 2>/dev/null)
    [ -n "$title" ] || fail "no installer wizard; dialogs: $(ui dialogs any | tr '\n' '|')"
    expect_eq "installer's first page" "$title" "Welcome to the installation of Zentavis 10 V6.22"
    ui shot-dialog "$wizard" 104 "$out/update_installer.bmp" && png "$out/update_installer.bmp"
    ui gone MultMWCl 20000 || fail "the program did not end after starting the installer"
    for f in dist/*; do
      cmp -s "$f" "$utemp/ZVisSetup/${f##*/}" || fail "${f##*/} of the distribution not unpacked byte for byte"
    done
    ui click "$wizard" 2
    ui answer "$wizard" 6 >/dev/null
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "$wizard" || break; sleep 0.2; done
    ;;
  cancel)
    index "$releases"
    make_payload 2000000
    pack "$server/files/ZV1S623.ZIP" -n setup.exe setup.exe -0 data.bin
    echo 150000 >"$server/rate"
    launch
    open_and_check
    wait_text "Veltrano Update" 31423 6.23 >/dev/null || fail "no update offered"
    ui click "Veltrano Update" 1
    ui answer Veltrano 6 >/dev/null || fail "no question before the download"
    for _ in $(seq 1 100); do
      p=$(ui dialog-text "Veltrano Download" 31427)
      case $p in 0%|"") sleep 0.1 ;; *) break ;; esac
    done
    [ -e "$utemp/ZV1S623.ZIP" ] || fail "no partial package while downloading"
    ui click "Veltrano Download" 2
    text=$(ui answer Veltrano 6 20000) || fail "no support page offered after Cancel"
    case $text in "The update could not be downloaded"*) echo "ok: support page offered" ;; *) fail "box: $text" ;; esac
    for _ in $(seq 1 100); do grep -q . "$work/browser.log" 2>/dev/null && break; sleep 0.1; done
    expect_eq "support page opened" "$(head -1 "$work/browser.log" 2>/dev/null)" "$support_page"
    [ -e "$utemp/ZV1S623.ZIP" ] && fail "the partial package stayed"
    [ -e "$utemp/ZVisSetup/setup.exe" ] && fail "something was unpacked"
    expect_closed "after Cancel"
    ui wait MultMWCl 1000 || fail "the program ended"
    finish
    ;;
  reminder)
    index "$nothing_newer"
    printf '[Veltrano]\r\nupdate=604800,1000000000\r\n' >VELTRANO.INI
    began=$(date +%s)
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    for _ in $(seq 1 100); do ui dialogs any | grep -qx "Veltrano Update" && break; sleep 0.2; done
    ui dialog-state "Veltrano Update" 6 >/dev/null || fail "a due reminder opened no dialog"
    expect_eq "check now in reminder mode" "$(ui dialog-state "Veltrano Update" 6)" "enabled"
    ui click "Veltrano Update" 6
    for _ in $(seq 1 100); do grep -q zv1s.txt "$server/requests.log" 2>/dev/null && break; sleep 0.1; done
    grep -q zv1s.txt "$server/requests.log" || fail "the reminder's check fetched no index"
    ui box Veltrano 3000 >/dev/null && fail "the reminder asked although nothing is newer"
    expect_eq "dialog stays open, check now again" "$(ui dialog-state "Veltrano Update" 6)" "enabled"
    expect_eq "nothing to download" "$(ui dialog-state "Veltrano Update" 1)" "grey"
    ui click "Veltrano Update" 2
    # Opened by the user, the same index says so.
    open_and_check
    text=$(ui answer Veltrano 7) || fail "no box when nothing is newer"
    case $text in "No newer release was found"*) echo "ok: no newer release" ;; *) fail "box: $text" ;; esac
    expect_eq "check now done by the user" "$(ui dialog-state "Veltrano Update" 6)" "grey"
    ui click "Veltrano Update" 2
    finish
    last=$(ini_update)
    [ "${last#*,}" -ge "$began" ] 2>/dev/null || fail "the check's time was not kept: '$last'"
    # Checked just now: the next start does not remind. A due reminder is
    # posted as the program's start ends, before it takes messages: the
    # about box (1010), posted once it takes them, opens after the reminder
    # has had its turn.
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear again"; exit 1; }
    program_ready || fail "the program does not answer"
    ui command MultMWCl 1010
    wait_until 30 eval 'ui dialogs any | grep -q About' || fail "no about box"
    ui dialogs any | grep -qx "Veltrano Update" && fail "reminder although the check was just made"
    about=$(ui dialogs any | grep -m1 About)
    ui click "$about" 1
    wait_gone "$about" || fail "the about box stays"
    finish
    ;;
  index)
    launch
    # Each case: what the server does, and the box's first words.
    probe() {  # WHAT EXPECTED_START
      local began text
      began=$(date +%s)
      open_and_check || return
      text=$(ui answer Veltrano 7 40000) || { fail "$1: no box"; ui click "Veltrano Update" 2; return; }
      case $text in "$2"*) echo "ok: $1 ($(( $(date +%s) - began )) s)" ;; *) fail "$1: box '$text'" ;; esac
      ui click "Veltrano Update" 2
      ui gone "#32770" 3000 >/dev/null 2>&1
      rm -f "$server/fault"
    }
    failed="The update could not be downloaded"
    none="No newer release was found"
    # An empty page is nothing received: the download failed.
    index ""
    probe "empty index page" "$failed"
    head -c 5000 /dev/urandom | tr -d 'Zz' >"$server/files/zv1s.txt"
    probe "binary index page" "$none"
    { printf 'ZV1S9999999999999999623.ZIP\n'; head -c 10000 /dev/zero | tr '\0' 'x'; printf '/ZV1S640.ZIP\n\0\0\0;ZV1S650.ZIP\n'; } \
      >"$server/files/zv1s.txt"
    probe "19 digits, a 10,000-character line, NUL bytes" "$none"
    # NUL bytes end lines: the release after them is found.
    printf 'x\0\0http://www.veltrano.example/dl/ZV1S623.ZIP\0' >"$server/files/zv1s.txt"
    open_and_check
    expect_eq "release after NUL bytes" "$(wait_text "Veltrano Update" 31423 6.23)" "6.23"
    ui click "Veltrano Update" 2
    index "$releases"
    echo refuse >"$server/fault"
    probe "server refuses" "$failed"
    echo early >"$server/fault"
    probe "server closes early" "$failed"
    echo status:404 >"$server/fault"
    probe "index missing (404)" "$failed"
    # (A stall in the middle of a body is the package check's.)
    began=$(date +%s)
    echo stall >"$server/fault"
    probe "server stalls" "$failed"
    [ $(( $(date +%s) - began )) -le 40 ] || fail "the stalled server was waited for too long"
    finish
    # Without the system's internet library the program still starts (it
    # loads the library at the first download) and the check fails as when
    # the server cannot be reached.
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};wininet=" launch
    probe "no internet library" "$failed"
    finish
    ;;
  package)
    index "$releases"
    make_payload
    launch
    # WHAT [BOX_START...]: offers the package, answers yes, expects the boxes
    # in turn: a message (its text starts with "Error") taken with its one
    # button, the question of the support page answered with No.
    try_package() {
      local what=$1 text
      shift
      open_and_check || return
      wait_text "Veltrano Update" 31423 6.23 >/dev/null || { fail "$what: no update offered"; return; }
      ui click "Veltrano Update" 1
      ui answer Veltrano 6 >/dev/null || { fail "$what: no question"; return; }
      for expected in "$@"; do
        case $expected in
          Error*) text=$(ui box Veltrano 40000) ;;
          *) text=$(ui answer Veltrano 7 40000) ;;
        esac || { fail "$what: no box '$expected'"; return; }
        case $text in "$expected"*) echo "ok: $what: $expected" ;; *) fail "$what: box '$text'" ;; esac
      done
      expect_closed "$what"
      [ -f "$utemp/ZV1S623.ZIP" ] && { fail "$what: the package file stayed"; rm -f "$utemp/ZV1S623.ZIP"; }
      rm -f "$server/fault"
    }
    failed="The update could not be downloaded"
    # Not -lh5- first: refused on its first bytes, before anything is written.
    pack "$server/files/ZV1S623.ZIP" -0 -n setup.exe setup.exe -5 readme.txt
    try_package "package without lh5 first" "$failed"
    # Over 10 MB.
    head -c 10000000 /dev/urandom >big.bin
    pack "$server/files/ZV1S623.ZIP" -n setup.exe setup.exe -0 big.bin
    try_package "package over 10 MB" "$failed"
    rm -f big.bin
    # Cut short, then closed early by the server.
    pack full.zip -n setup.exe setup.exe -0 data.bin
    head -c 150000 full.zip >"$server/files/ZV1S623.ZIP"
    try_package "truncated package" "$failed"
    cp full.zip "$server/files/ZV1S623.ZIP"
    echo "early ZV1S623.ZIP" >"$server/fault"
    try_package "server closes early" "$failed"
    echo "stall-body ZV1S623.ZIP" >"$server/fault"
    try_package "server stalls during the package" "$failed"
    # A damaged member is deleted.
    python3 - full.zip "$server/files/ZV1S623.ZIP" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[-5000] ^= 0x5A  # inside the stored data.bin
open(sys.argv[2], "wb").write(data)
EOF
    try_package "member with a bad CRC" "$failed"
    [ -e "$utemp/ZVisSetup/data.bin" ] && fail "the damaged member stayed"
    # A member outside the set-up folder is refused.
    rm -f "$utemp/evil.txt"
    pack "$server/files/ZV1S623.ZIP" -n setup.exe setup.exe -0 -n '..\evil.txt' readme.txt
    try_package "member named ..\\evil.txt" "$failed"
    [ -e "$utemp/evil.txt" ] && fail "a member was written outside the set-up folder"
    # The package cannot be written into the temporary folder.
    cp full.zip "$server/files/ZV1S623.ZIP"
    mkdir -p "$utemp/ZV1S623.ZIP"
    try_package "package not writable" "Error while writing the file" "$failed"
    rmdir "$utemp/ZV1S623.ZIP"
    ui wait MultMWCl 1000 || fail "the program ended"
    finish
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
verdict "all $check checks passed"
