#!/usr/bin/env bash
# The family O set-up dialog in the real program under Wine, opened through
# instrument set-up, against three simulated K76 meters on one line
# (tools/ptycom/vxl_devices.py) behind a pty as COM4: "all devices" works
# before any search; a search lists the meters; the settings of the meter at
# 5 are read (its mode line "0C3" shows mode entry 7 with range entry 4),
# changed and sent (the meter's command log holds the seven setting lines in
# order); start, stop and clear go to the meter or, with "all devices", to
# address 0; the same baud rate again keeps the device list, the same port
# again empties it. A screenshot lands in test-output/osetup.
# Usage: osetup_e2e.sh BIN_DIR OUTPUT_DIR SOURCE_DIR
set -u
[ -z "${OSETUP_TRACE:-}" ] || { PS4='+${SECONDS}s '; set -x; }
bin=$1
out=$2
src=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
log="$out/commands.txt"
source "$here/../e2e_lib.sh"

# The meters answer while this script runs again inside the pty tool.
if [ "${OSETUP_INNER:-}" = "" ]; then
  setup=$(check_temp osetup_XXXX.json)
  cat >"$setup" <<JSON
{"COM4": {"kind": "k76", "command_log": "$log",
          "meters": {"2": {},
                     "5": {"settings": ["0C3", "101", "113", "122", "131", "140", "1C1"]},
                     "9": {}}}}
JSON
  OSETUP_INNER=1 python3 "$src/tools/ptycom/vxl_ptycom.py" --setup "$setup" \
    --log "$out/bytes.txt" -- bash "$0" "$@"
  code=$?
  rm -f "$setup"
  exit $code
fi

e2e_begin osetup_e2e "$bin"
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
dlg="K76 multimeter set-up"
state() { ui deep-state "$dlg" "$1"; }
# Waits until a control is usable again (a line operation ended).
usable() {  # id seconds
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    [ "$(state "$1")" = enabled ] && return 0
    sleep 0.3
  done
  return 1
}
selected() { ui deep-combo "$dlg" "$1" | cut -d' ' -f1; }
items() { ui deep-combo-items "$dlg" "$1" | tr '\n' ','; }
# Picks an entry; returns once the dialog has taken the choice up.
pick() { ui deep-combo-pick "$dlg" "$1" "$2" >/dev/null || fail "the choice $2 in $1 not taken up"; }
# The command lines the meters received since line $1 of the log.
received() { tail -n +"$(($1 + 1))" "$log" | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//'; }
lines() { wc -l <"$log"; }
# Clicks a button, which sends its lines before the dialog takes the click
# up, and waits until the log holds n more lines; a line more that the
# meters take within 0.5 s after those is seen too.
click_and_log() {  # id n
  local before
  before=$(lines)
  ui deep-press "$dlg" "$1" >/dev/null
  wait_until 30 eval '[ "$(lines)" -ge '$((before + $2))' ]'
  sleep 0.5
  received "$before"
}

settings "progmode=14 0" "channels=1 2 3 0 2 0 0 0" "rate=1.00e+00"
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
expect_button "instrument set-up offered" 30 1502 enabled
ui command MultMWCl 1502
for _ in $(seq 1 50); do ui dialogs any | grep -qx "$dlg" && break; sleep 0.2; done
ui dialogs any | grep -qx "$dlg" || { fail "the set-up dialog did not open"; exit 1; }

expect_eq "port of the settings" "$(selected 1001)" "3"
expect_eq "settings grey at first" "$(state 1003) $(state 1141) $(state 1145) $(state 1142)" "grey grey grey grey"
# With "all devices" the run commands work before any search, at rate 5.
ui deep-click "$dlg" 1151
expect_eq "start offered for all" "$(state 1142)" "enabled"
expect_eq "start to all" "$(click_and_log 1142 4)" "0190 0115 0160 0191"
ui deep-click "$dlg" 1151
expect_eq "start grey again" "$(state 1142)" "grey"

# The search lists the three meters.
ui deep-click "$dlg" 1146
usable 1145 90 || fail "the search found nothing to read"
expect_eq "meters found" "$(items 1011)" "2,5,9,"
expect_eq "count of meters" "$(ui deep-text "$dlg" 1133)" "3"

# The meter at 5: its settings read in.
pick 1011 1
ui deep-click "$dlg" 1145
usable 1003 30 || fail "the settings were not read"
expect_eq "mode of the line 0C3" "$(selected 1003)" "7"
expect_eq "range of the line 0C3" "$(ui deep-combo "$dlg" 1004 | cut -d' ' -f1,2)" "4 10"
expect_eq "other settings read" "$(for c in 1005 1006 1007 1008 1009 1010; do selected $c; done | tr '\n' ' ')" \
  "1 2 2 1 0 0 "
ui shot-dialog "$dlg" 2 "$out/setup_dialog.bmp" && convert "$out/setup_dialog.bmp" "$out/setup_dialog.png" &&
  rm -f "$out/setup_dialog.bmp"
[ -s "$out/setup_dialog.png" ] || fail "no screenshot"

# Settings changed and sent: the seven lines in table order.
pick 1003 2
expect_eq "current range list" "$(items 1004)" "Automatic,3 mA,30 mA,300 mA,3 A,"
pick 1004 3
pick 1005 0
pick 1006 4
pick 1007 5
pick 1008 4
pick 1009 2
pick 1010 1
expect_eq "settings sent" "$(click_and_log 1141 7)" "5022 5100 5117 5129 5134 5148 51C2"
# Start with the measuring time's rate, stop and clear, for this meter.
expect_eq "start" "$(click_and_log 1142 4)" "5190 5117 5160 5191"
expect_eq "stop" "$(click_and_log 1143 1)" "5190"
expect_eq "clear" "$(click_and_log 1144 2)" "5190 5194"
# The same for all devices: to address 0.
ui deep-click "$dlg" 1151
expect_eq "start to all" "$(click_and_log 1142 4)" "0190 0117 0160 0191"
expect_eq "stop to all" "$(click_and_log 1143 1)" "0190"
expect_eq "clear to all" "$(click_and_log 1144 2)" "0190 0194"
# The meter kept what was sent.
ui deep-click "$dlg" 1151
# The settings are read before the dialog takes the click up.
ui deep-press "$dlg" 1145 >/dev/null
usable 1003 30
expect_eq "sent settings read back" "$(for c in 1003 1004 1005 1006 1007 1008 1009 1010; do selected $c; done | tr '\n' ' ')" \
  "2 3 0 4 5 4 2 1 "

# The same baud rate again keeps the list; the same port again empties it.
pick 1002 "$(selected 1002)"
expect_eq "same baud keeps the list" "$(ui deep-text "$dlg" 1133)" "3"
pick 1001 3
expect_eq "same port empties the list" "$(ui deep-text "$dlg" 1133) $(items 1011)" "0 "
expect_eq "settings grey again" "$(state 1003) $(state 1145)" "grey grey"

ui deep-click "$dlg" 2
for _ in $(seq 1 50); do ui dialogs any | grep -qx "$dlg" || break; sleep 0.2; done
ui dialogs any | grep -qx "$dlg" && fail "the set-up dialog did not close"
verdict "all checks passed"
exit 0
