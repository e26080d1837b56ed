#!/usr/bin/env bash
# End-to-end checks of the channel windows and the DDE server under Wine.
# Usage: chwin_e2e.sh CHECK BIN_DIR OUTPUT_DIR
#   styles  in a demonstration measurement two DDE clients hold hot links on
#           CH1 at once, one pokes a text that reaches both, and the values
#           they receive move; then a measurement of meters that each show
#           one value all along (the adapter-stream simulator on a pty as
#           COM1) in each of the styles 0, 1 and 2: the picture is checked by
#           the pixels of the digits and of the pointer for CH1's value,
#           which DDE gives before and after the picture
#   scale   a click on the bar scale of a channel window opens its scale
#           dialog: a text with a unit after the number is refused with the
#           message and stores nothing, then 0 to 2 is stored and shown when
#           the dialog opens again; the channel windows' and the display
#           set-up's buttons are enabled, and a click on a window's title
#           opens the display set-up
#   dde     one client program talking with the bare DDE messages holds
#           two conversations at once; on the first, links on CH1 and CH2
#           ask for acknowledgements and the first CH2 value is left
#           unanswered: the server reports it (7901) after its time-out
#           while CH1 goes on, and CH2 delivers again afterwards
#   lut     a 3-point table named by "lut1": CH1 shows interpolated values
#           of the table's range, and after a restart the settings file
#           still names the table and the values are still converted
#   lutnew  a table made for volts on the milliampere channel CH1: the
#           mismatch is reported once in a measurement, and again in the
#           next one, since closing the first clears the message marks
#   times   the minimum's and maximum's times ("2026.12.15 04:05:06") are
#           shown whole at the windows' default size: their ink is as wide
#           as in windows fitted to the whole screen
set -u
check=$1
bin=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$here/../e2e_lib.sh"
# The reading of CH1's meter in the pictures: 22.250 V of a 30 V scale.
METER_VALUE=22.250

# The pictures' meters send while this script runs again inside the pty
# tool: devices 1 to 4 (CH1 to CH4), volts DC with two integer digits, each
# the same reading over and over, so that no reading moves a pointer while a
# picture is taken however slowly it comes.
if [ "$check" = styles ] && [ "${CHWIN_INNER:-}" = "" ]; then
  # In the check's work folder: the runner removes it also when the check
  # passes its limit before the rm below.
  script=$(check_temp chwin_meters_XXXX.txt)
  printf '1 3 2 %s 20\n2 3 2 03.300 20\n3 3 2 -12.000 20\n4 3 2 27.000 20\n' "$METER_VALUE" >"$script"
  # The pty tool's bound is ctest's (900 s), not its own 300 s.
  CHWIN_INNER=1 VT_ADAPTER_SCRIPT=$script VT_ADAPTER_PERIOD=0.05 VT_PTYCOM_TIMEOUT=860 \
    python3 "$here/../../../tools/ptycom/adapter_devices.py" --com COM1 --device adapter -- bash "$0" "$@"
  code=$?
  rm -f "$script"
  exit $code
fi
e2e_begin "chwin_e2e_$check" "$bin" chwin_dde_client.exe
# No long-running UI driver here: a DDE client's connect asks every window,
# and one of a driver waiting for its next command would not answer.

source "$here/../program_lib.sh"
# The measurement is stopped first; closing may ask about the recording.
finish() {
  [ ${#pids[@]} -eq 0 ] || ui command MultMWCl 1011 >/dev/null 2>&1
  close_program
}
settings() {
  { echo "[Veltrano]"; for line in "$@"; do echo "$line"; done; } | sed 's/$/\r/' >VELTRANO.INI
}
base=("progmode=8 0" "channels=15 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00"
      "trig=0 0 1 0" "hyst=0 0")
# The program starts in demonstration mode, or with the meters on COM1
# when start_with is empty.
start_with=demo
measure() {  # style [more settings]
  local style=$1
  shift
  settings "${base[@]}" "view=1 $style 0" "$@"
  start $start_with
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  for _ in $(seq 1 20); do answer_box >/dev/null || break; done
  ui command MultMWCl 1002
  first_value
}
# Waits (bounded) until CH1 gives a value over DDE: the first values reach
# the windows within a few readings. Only a value of CH1 counts: the
# client's line for the refused CH9 holds a digit too.
first_value() {
  rm -f first.txt
  for _ in $(seq 1 30); do
    wine chwin_dde_client.exe first.txt 0 >/dev/null 2>&1
    grep -Eq "^request [ +-]*[0-9]" first.txt 2>/dev/null && break
    sleep 0.5
  done
}
request() {  # prints the display text of CH1 now
  wine chwin_dde_client.exe req.txt 0 >/dev/null 2>&1
  awk '/^request /{ sub(/^request /, ""); print; exit }' req.txt | tr -d '\r'
}
# A picture of the channel windows while CH1's meter shows METER_VALUE:
# once DDE gives that value for CH1 (within a bound), the picture is taken
# and DDE must still give it; the pointer must then stand at its place.
meter_shot() {  # style
  local style=$1 a="" b _
  wine chwin_dde_client.exe rects rects.txt >/dev/null 2>&1
  for _ in $(seq 1 60); do
    a=$(request)
    [ "$(echo $a)" = "$METER_VALUE" ] && break
    sleep 0.5
  done
  ui shot MultMWCl "$out/style$style.bmp" >/dev/null
  b=$(request)
  cp rects.txt "$out/style$style.rects"
  echo "CH1 '$a' and '$b' around the picture of style $style"
  if [ "$(echo $a)" != "$METER_VALUE" ] || [ "$b" != "$a" ]; then
    fail "CH1 shows '$a', then '$b', not the meter's $METER_VALUE"
    return 1
  fi
  python3 "$here/check_shot.py" "$style" "$out/style$style.bmp" rects.txt "$a" || fail "pixels of style $style"
}

# Answers the boxes that come for up to SECONDS (the question whether to
# save a recording with No); 0 as soon as one was the message that the
# readings do not fit the linearisation table. Any other box is one that the
# check did not expect, and fails it.
mismatch_reported() {  # seconds
  local end=$((SECONDS + $1)) text
  while [ $SECONDS -lt $end ]; do
    if ui dialogs any | grep -qx Veltrano; then
      text=$(ui dialog-text Veltrano 65535)
      case $text in
        "Save the recorded data?"*) ui answer Veltrano 7 1000 >/dev/null ;;
        *"cannot be converted by a linearisation table"*) ui box Veltrano 1000 >/dev/null; return 0 ;;
        *) ui box Veltrano 1000 >/dev/null && unexpected_box "$text" ;;
      esac
    fi
    sleep 0.3
  done
  return 1
}

case $check in
  times)
    measure 0
    # The times of each line with one, in the default windows and in wide
    # ones; the seconds' last digit may differ between the two pictures.
    widths() {  # name
      wine chwin_dde_client.exe rects "rects_$1.txt" >/dev/null 2>&1
      ui shot MultMWCl "$out/times_$1.bmp" >/dev/null || fail "no picture $1"
      python3 "$here/time_widths.py" "$out/times_$1.bmp" "rects_$1.txt" >"$out/times_$1.txt"
    }
    # Measured again until the windows show four times at least, and with
    # the windows' places of another layout when given (30 s at most).
    widths_shown() {  # name [rects of the layout before]
      widths "$1"
      [ "$(wc -l <"$out/times_$1.txt")" -ge 4 ] && { [ -z "${2:-}" ] || ! cmp -s "rects_$1.txt" "$2"; }
    }
    wait_until 30 widths_shown default
    # The view layout keeps its size in a larger window unless it is fitted
    # to the window (1512): the whole screen then widens the windows.
    ui move MultMWCl 0 0 >/dev/null
    ui resize MultMWCl 1024 768 >/dev/null
    ui command MultMWCl 1512
    wait_until 30 widths_shown wide rects_default.txt
    compared=0
    while read -r window line width right; do
      wide=$(awk -v w="$window" -v l="$line" '$1 == w && $2 == l { print $3 }' "$out/times_wide.txt")
      [ -n "$wide" ] || continue
      compared=$((compared + 1))
      if [ $((width - wide)) -ge -3 ] && [ $((width - wide)) -le 3 ] && [ "$right" -ge 0 ]; then
        echo "ok: window $window line $line: the time's $width pixels, $wide in a wide window"
      else
        fail "window $window line $line: the time is $width pixels wide at the default size, $wide in a wide window"
      fi
    done <"$out/times_default.txt"
    [ $compared -ge 4 ] || fail "only $compared times compared: $(cat "$out/times_default.txt")"
    finish
    ;;
  styles)
    measure 0
    # Two conversations at once; the second pokes a second after it starts.
    # The first holds its hot link from before the second starts until the
    # second has ended (its 60 s are only a bound), so that it sees the poke
    # however slowly the second client's process starts on a loaded machine.
    rm -f dde1.txt dde1.txt.stop
    wine chwin_dde_client.exe dde1.txt 60 CH1 >/dev/null 2>&1 &
    c1=$!
    for _ in $(seq 1 300); do grep -q "^request CH9" dde1.txt 2>/dev/null && break; sleep 0.2; done
    wine chwin_dde_client.exe dde2.txt 4 ch1 12.5 >/dev/null 2>&1 &
    c2=$!
    wait $c2
    touch dde1.txt.stop
    wait $c1
    for f in dde1.txt dde2.txt; do tr -d '\r' <$f >$f.x && mv $f.x $f; done
    cp dde1.txt "$out/dde1.txt"; cp dde2.txt "$out/dde2.txt"
    grep -q "^connected" dde1.txt && grep -q "^connected" dde2.txt || fail "two conversations"
    grep -q "^request CH9 refused" dde1.txt || fail "an unknown item is refused"
    grep -q "^poke accepted" dde2.txt || fail "the poke is accepted"
    grep -qx "advise 12.5" dde1.txt || fail "the poke reaches the other client's link"
    grep -qx "advise 12.5" dde2.txt || fail "the poke reaches the poking client's link"
    n=$(grep "^advise" dde1.txt | grep -v "12.5" | sort -u | wc -l)
    [ "$n" -ge 3 ] && echo "ok: $n different values over the hot link" || fail "values over the hot link do not move ($n)"
    bad=$(grep "^advise" dde1.txt | sed 's/^advise //' | grep -v -E '^ *[-+]?[0-9]+(\.[0-9]+)? *$' | head -1)
    [ -z "$bad" ] && echo "ok: every advised value is a display text" || fail "advised text '$bad'"
    finish
    start_with=
    for style in 0 1 2; do
      measure $style
      meter_shot $style
      finish
    done
    ;;
  dde)
    measure 0
    rm -f raw.txt raw.txt.stop
    wine chwin_dde_client.exe raw raw.txt 90 >/dev/null 2>&1 &
    c=$!
    for _ in $(seq 1 300); do grep -q "^withheld A CH2" raw.txt 2>/dev/null && break; sleep 0.2; done
    grep -q "^withheld A CH2" raw.txt || fail "no CH2 value reached the first conversation"
    # The acknowledgement time-out is 10 s; CH1's acknowledgements meanwhile
    # must not end CH2's wait.
    msg=$(ui box Veltrano 30000)
    expect_eq "message for the missing acknowledgement" "$msg" "A DDE client did not confirm a value. The update was dropped."
    for _ in $(seq 1 150); do [ "$(grep -c '^data A CH2' raw.txt)" -ge 2 ] && break; sleep 0.2; done
    touch raw.txt.stop
    wait $c
    tr -d '\r' <raw.txt >raw.x && mv raw.x raw.txt
    cp raw.txt "$out/raw.txt"
    expect_eq "conversations of one program" "$(sed -n 's/^raw conversations //p' raw.txt)" 2
    # The same through the platform's DDE library, for the record only: the
    # library of some Wine versions opens one conversation per program.
    wine chwin_dde_client.exe two two.txt >/dev/null 2>&1
    echo "through the library: $(tr -d '\r' <two.txt 2>/dev/null)"
    grep -q "^ack A CH1 positive" raw.txt && grep -q "^ack A CH2 positive" raw.txt && grep -q "^ack B CH1 positive" raw.txt \
      || fail "the three links were not all accepted"
    [ "$(grep -c '^data A CH2' raw.txt)" -ge 2 ] && echo "ok: CH2 delivers again after its time-out" \
      || fail "the CH2 link froze after its unanswered value"
    [ "$(grep -c '^data A CH1' raw.txt)" -ge 3 ] && echo "ok: CH1 went on meanwhile" || fail "CH1 stopped"
    [ "$(grep -c '^data B CH1' raw.txt)" -ge 3 ] && echo "ok: the second conversation is served" \
      || fail "the second conversation got no values"
    finish
    ;;
  lut)
    # Channel 1 of the demonstration measures milliamperes between -20 and
    # 20. The table maps them to 100 + 2 x (mA) below 10 mA (extrapolated
    # below 0) and 120 + (mA - 10) x 0.5 above: every shown value lies in
    # 60 ... 125, and none is a plain reading of the meter.
    printf '3 mA TANK L \r\n0   100\r\n10   120\r\n30   130\r\n' >TANK.MDL
    measure 0 "lut1=1 [TANK] TANK.MDL"
    wine chwin_dde_client.exe lut1.txt 5 >/dev/null 2>&1
    cp lut1.txt "$out/lut1.txt"
    ui shot MultMWCl "$out/lut.bmp" >/dev/null
    finish
    grep -i "^lut1=1" VELTRANO.INI | tr -d '\r' | grep -q "TANK.MDL" && echo "ok: lut1 written back" \
      || fail "the settings file lost lut1: $(grep -i '^lut1' VELTRANO.INI)"
    # The restart reads the settings the program wrote.
    start demo
    ui wait MultMWCl 30000 || { fail "main window did not appear again"; exit 1; }
    for _ in $(seq 1 20); do answer_box >/dev/null || break; done
    ui command MultMWCl 1002
    first_value
    wine chwin_dde_client.exe lut2.txt 4 >/dev/null 2>&1
    cp lut2.txt "$out/lut2.txt"
    finish
    for f in lut1.txt lut2.txt; do
      vals=$(tr -d '\r' <$f | grep "^advise\|^request" | grep -v "^request CH9" | sed 's/^[a-z]* //' | grep -E '[0-9]')
      [ -n "$vals" ] || { fail "$f: no values"; continue; }
      echo "$vals" | awk -v f=$f '{ v = $1 + 0; if (v < 60 || v > 125) { print "FAIL: " f " value " $1 " outside 60..125"; bad = 1 } }
                                  END { if (!bad) print "ok: " f " values within the table (" NR ")" }' | tee -a lutcheck.txt
    done
    grep -q FAIL lutcheck.txt && fail "linearised values"
    ;;
  lutnew)
    printf '3 V TANK L \r\n0   100\r\n10   120\r\n30   130\r\n' >TANK.MDL
    settings "${base[@]}" "view=1 0 0" "lut1=1 [TANK] TANK.MDL"
    start demo
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    for _ in $(seq 1 20); do answer_box >/dev/null || break; done
    ui command MultMWCl 1002
    mismatch_reported 20 && echo "ok: the first measurement reports the mismatch" \
      || fail "no mismatch message in the first measurement"
    # A new measurement closes the running one first (its recording is not
    # saved).
    ui command MultMWCl 1002
    mismatch_reported 20 && echo "ok: the next measurement reports it again" \
      || fail "no mismatch message in the next measurement"
    finish
    ;;
  scale)
    measure 0
    wine chwin_dde_client.exe rects rects.txt >/dev/null 2>&1
    read -r _ _ w h < <(tr -d '\r' <rects.txt | sort -n -k2 -k1 | head -1)
    [[ "$w" =~ ^[0-9]+$ && "$h" =~ ^[0-9]+$ ]] || { fail "no channel window size: '$w' '$h'"; finish; exit 1; }
    d="Veltrano Scale"
    opened() {  # [polls]
      for _ in $(seq 1 "${1:-50}"); do
        ui dialogs any | grep -qx "$d" && return 0
        sleep 0.2
      done
      # A dialog that exists but never became visible is told apart from a
      # click that opened nothing.
      echo "dialogs shown: [$(ui dialogs any | paste -sd'|')], hidden: [$(ui dialogs hidden | paste -sd'|')]"
      return 1
    }
    # WM_LBUTTONUP in the middle of the bar scale (grid 159, 155). The window
    # ignores the click while its channel's reading has no range (row 0),
    # which the demonstration meter passes through now and then: the click
    # is repeated a few times, and only a click that never opens fails.
    click_scale() {
      for _ in 1 2 3 4 5 6; do
        ui child-post MultMWCl MultChWCl 514 0 $(( (155 * h / 190) * 65536 + 159 * w / 318 )) >/dev/null
        opened 12 >/dev/null && return 0
      done
      opened 1
    }
    closed() {
      for _ in $(seq 1 50); do ui dialogs any | grep -qx "$d" || return 0; sleep 0.2; done
      return 1
    }
    click_scale || { fail "the scale dialog did not open"; finish; exit 1; }
    echo "scale dialog of '$(ui deep-text "$d" 3160)'"
    ui click "$d" 3180
    ui deep-set "$d" 3110 "1.5 V"
    ui deep-set "$d" 3120 2
    ui click "$d" 1
    msg=$(ui box Veltrano 5000)
    case "$msg" in
      "Enter a single number between "*) echo "ok: refused with '$msg'" ;;
      *) fail "a unit after the number gave '$msg'" ;;
    esac
    opened || fail "the dialog closed after a refused text"
    ui click "$d" 2
    closed || fail "Cancel left the dialog open"
    # The refused text stored nothing: the dialog opens on the automatic scale.
    click_scale || { fail "the scale dialog did not open again"; finish; exit 1; }
    start=$(ui deep-text "$d" 3110)
    [ "$start" != "1.5 V" ] && [ "$start" != "1.5" ] && echo "ok: nothing stored ($start)" \
      || fail "the refused text was stored ($start)"
    ui click "$d" 3180
    ui deep-set "$d" 3110 0
    ui deep-set "$d" 3120 2
    ui click "$d" 1
    closed || fail "the dialog stayed open after good texts"
    # The stored scale is what the dialog shows next time.
    click_scale || { fail "the scale dialog did not open a third time"; finish; exit 1; }
    shown="$(ui deep-text "$d" 3110) $(ui deep-text "$d" 3120) $(ui deep-text "$d" 3130) $(ui deep-text "$d" 3140)"
    expect_eq "stored scale" "$shown" "0 2 0 2"
    ui click "$d" 2
    closed || fail "Cancel left the dialog open"
    # The pointer resting over the bar scale gives the scale's hint in the
    # status bar.
    ui child-hover MultMWCl MultChWCl $((159 * w / 318)) $((155 * h / 190)) >/dev/null
    hint=""
    for _ in $(seq 1 25); do
      hint=$(ui child-text MultMWCl msctls_statusbar32 | tr -d '\r')
      [ "$hint" = "Click to set the scale of this channel." ] && break
      sleep 0.2
    done
    expect_eq "hint over the scale" "$hint" "Click to set the scale of this channel."
    # The buttons that lead to these windows and dialogs during a measurement:
    # the channel windows' view is pressed and the display set-up offered,
    # and a click on a window's title opens that set-up.
    expect_eq "channel windows button" "$(ui button-state MultMWCl 1012)" "enabled checked"
    expect_eq "display set-up button" "$(ui button-state MultMWCl 1503)" "enabled"
    setup="Veltrano Display set-up"
    ui child-post MultMWCl MultChWCl 514 0 $(( (30 * h / 190) * 65536 + 30 * w / 318 )) >/dev/null
    d=$setup
    if opened; then
      echo "ok: a click on the title opens the display set-up"
      ui click "$setup" 2
      closed || fail "Cancel left the display set-up open"
    else
      fail "a click on the title opened no display set-up"
    fi
    finish
    scale_done=1
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
[ "$check" != scale ] || [ "${scale_done:-0}" = 1 ] || fail "the scale checks did not run to their end"
verdict "all $check checks passed"
