# The scanner, calibrator 74C and meter 73I set-ups of the family I set-up
# window against the simulated instruments of the "scancal" check; sourced
# by isetup_e2e.sh. $log holds the scanner's request frames, $lines the
# command lines of the text-speaking instruments.
lines="$out/scancal.lines"

# A request frame "address payload" to the scanner since frame number $2
# whose payload starts with the given bytes (hex, blank between bytes).
frame_sent() {  # address since prefix
  awk -v a="$1" -v since="$2" 'NR > since && $2 == a { $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$log" |
    grep -q "^$3"
}
count() { wc -l <"$1" 2>/dev/null || echo 0; }
# The command lines the instrument at a line address received since line
# number $2, without the selections and the clock and battery queries the
# window's timer makes every 5 seconds.
line_commands() {  # address since
  awk -v a="$1" -v since="$2" 'NR > since && $2 == a { $1 = ""; $2 = ""; sub(/^  /, ""); print }' "$lines" |
    grep -Ev '^(ADDR .*|TIME\?|DATE\?|BATT\?)$'
}
# Each command line shortened to its command word: up to the first blank,
# and for the words with arguments after a colon up to that colon.
command_words() { sed -E 's/ .*//; s/^(SENS|SOUR|MODE|ZERO):.*/\1:/'; }

scanner="Scanner set-up"
scanner_checks() {
  pick 1002 5
  expect_eq "scanner entry" "$(combo 1002)" "Scanner"
  ui deep-click "$setup" 1602
  opened "$scanner" || return 1
  # It searches and reads the scanner by itself.
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ] && [ "$(ui deep-state "$scanner" 1011)" != enabled ]; do sleep 0.5; done
  expect_eq "scanner found" "$(ui deep-combo-items "$scanner" 1015 | tr '\n' ',')" "3,"
  expect_eq "channel 1 mode" "$(combo 1011 - "$scanner")" "Frequency"
  expect_eq "Hz ranges" "$(ui deep-combo-items "$scanner" 1012 | tr '\n' ',')" "300 Hz,3 kHz,30 kHz,300 kHz,"
  expect_eq "channel 1 range" "$(combo 1012 - "$scanner")" "3 kHz"
  expect_eq "frequency input range" "$(combo 1013 - "$scanner")" "300 V"
  expect_eq "channel 2 off" "$(ui deep-state "$scanner" 1017)" "grey"
  expect_eq "rate" "$(combo 1006 - "$scanner")" "$(awk -F'\t' '$1 == 25004 { print $2 }' "$src/lang/en/family_i_scancal.txt")"
  # Typed durations: 75 alone is refused, 1:30 is an hour and a half.
  pick 1001 1 "$scanner"
  ui deep-type "$scanner" 1102 75 >/dev/null
  ui deep-type "$scanner" 1102 1:30 >/dev/null
  expect_eq "duration time" "$(text 1102 "$scanner")" "1:30:00"
  # The trigger's upper level and the sensor's external reference in °F.
  ui deep-click "$scanner" 1606
  opened "Scanner trigger" && {
    ui deep-type "Scanner trigger" 1101 -12 >/dev/null
    shot "Scanner trigger" scanner_trigger_dialog
    ui click "Scanner trigger" 2
    closed "Scanner trigger"
  }
  ui deep-click "$scanner" 1607
  opened "Scanner temperature sensor" && {
    pick 1001 2 "Scanner temperature sensor"
    pick 1002 1 "Scanner temperature sensor"
    pick 1003 1 "Scanner temperature sensor"
    ui deep-type "Scanner temperature sensor" 1103 212 >/dev/null
    expect_eq "reference in F" "$(text 1103 "Scanner temperature sensor")" "212.0"
    shot "Scanner temperature sensor" scanner_sensor_dialog
    ui click "Scanner temperature sensor" 2
    closed "Scanner temperature sensor"
  }
  shot "$scanner" scanner_dialog
  local since
  since=$(count "$log")
  ui deep-click "$scanner" 1605
  opened "Send to scanners" && {
    expect_eq "scanner address offered" "$(ui deep-text "Send to scanners" 1201)" "3"
    shot "Send to scanners" scanner_send_dialog
    ui deep-set "Send to scanners" 1201 16 >/dev/null
    ui deep-press "Send to scanners" 1 >/dev/null
    ui dialogs any | grep -qx "Send to scanners" || fail "scanner address 16 was taken"
    ui deep-set "Send to scanners" 1201 3 >/dev/null
    ui click "Send to scanners" 1
  }
  closed "Send to scanners"
  end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ] && ! frame_sent 3 "$since" "2a 3f 04 2b"; do sleep 0.5; done
  # The send has ended, or its message is up, once the program takes messages again.
  program_caught_up
  expect_eq "no send message" "$(ui dialogs any | grep -vx "$scanner" | grep -vx "$setup" | tr '\n' ,)" ""
  frame_sent 3 "$since" "2a 3f 04 26 00 03 01 01 02" || fail "channel 1 frame"
  frame_sent 3 "$since" "2a 3f 04 24 00 25 00 02 01 00 00 00" || fail "upper level -12 frame"
  frame_sent 3 "$since" "2a 3f 04 2a 00 00 00 03 01 00" || fail "duration 1:30:00 frame"
  frame_sent 3 "$since" "2a 3f 04 2b 00 05 02 00 00 00 01" || fail "reference 100.0 C frame"
  # A set-up file saved and read back; one whose channel 3 lacks a key
  # loads channels 1 and 2 only.
  ui deep-set "$scanner" 1106 "Scanner line" >/dev/null
  ui deep-click "$scanner" 1613
  file_dialog "Veltrano Save As" scanner3.scn
  local saved
  saved=$(saved_file scanner3.scn)
  [ -s "$saved" ] || fail "no scanner set-up file saved"
  tr -d '\r' <"$saved" >"$out/scanner3.scn"
  grep -qx "High=-120" "$out/scanner3.scn" || grep -qx "High=-12" "$out/scanner3.scn" || fail "upper level in the file"
  grep -qx "Duration Time=5400" "$out/scanner3.scn" || fail "duration in the file"
  grep -qx "CommentLine1=Scanner line" "$out/scanner3.scn" || fail "comment in the file"
  awk '/^\[Channel 1 Measurement\]/ { c = 1 } /^\[Channel 2 Measurement\]/ { c = 2 } /^\[Channel 3/ { c = 3 }
       /^\[Channel 4/ { c = 4 } /^\[QX/ { c = 0 }
       c == 1 && /^Mode=/ { print "Mode=9"; next } c == 2 && /^Mode=/ { print "Mode=2"; next }
       c == 3 && /^Mode=/ { print "Mode=7"; next } c == 3 && /^nF Range=/ { next } { print }' "$out/scanner3.scn" |
    sed 's/$/\r/' >data/partial.scn
  ui deep-click "$scanner" 1612
  file_dialog "Veltrano Open" partial.scn
  # The controls show the file's values once it has been loaded.
  wait_until 30 eval '[ "$(combo 1011 - "$scanner")" = Resistance ] && [ "$(combo 1016 - "$scanner")" = "V DC" ]'
  expect_eq "channel 1 from the file" "$(combo 1011 - "$scanner")" "Resistance"
  expect_eq "channel 2 from the file" "$(combo 1016 - "$scanner")" "V DC"
  expect_eq "channel 3 kept" "$(combo 1020 - "$scanner")" "V DC"
  ui click "$scanner" 2
  closed "$scanner"
}

calibrator="Calibrator 74C set-up"
calibrator_checks() {
  ui deep-click "$setup" 1627
  opened "$calibrator" || return 1
  local end=$((SECONDS + 90))
  while [ $SECONDS -lt $end ] && [ "$(ui deep-state "$calibrator" 1009)" != enabled ]; do sleep 0.5; done
  expect_eq "74C found" "$(ui deep-combo-items "$calibrator" 1015 | tr '\n' ',')" "2,6,"
  expect_eq "battery" "$(text 1331 "$calibrator")" "20.0 V"
  expect_eq "output value" "$(text 1103 "$calibrator")" "12.00"
  shot "$calibrator" calibrator_dialog
  # The ramp's end and the output changed, then sent.
  ui deep-click "$calibrator" 1606
  opened "Ramp program" && {
    ui deep-type "Ramp program" 1104 12 >/dev/null
    shot "Ramp program" ramp_dialog
    ui click "Ramp program" 2
    closed "Ramp program"
  }
  ui deep-click "$calibrator" 1610
  opened "Interval program" && { shot "Interval program" interval_dialog; ui click "Interval program" 2; }
  closed "Interval program"
  ui deep-type "$calibrator" 1103 5 >/dev/null
  local since
  since=$(count "$lines")
  ui deep-click "$calibrator" 1605
  opened "Send set-up" && { shot "Send set-up" calibrator_send_dialog; ui click "Send set-up" 1; }
  closed "Send set-up"
  end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ] && ! line_commands 2 "$since" | grep -q "^SET:TEMP:EREF"; do sleep 0.5; done
  line_commands 2 "$since" >"$out/calibrator_send.lines"
  expect_eq "74C command order" "$(command_words <"$out/calibrator_send.lines" | tr '\n' ' ')" \
    "SET:RAMP:FUNC SET:INT:FUNC MODE: SOUR: SET:RATE MODE: ZERO: SET:WIRE SET:TEMP:COMP SET:TEMP:UNIT SET:TEMP:R_L SET:TEMP:EREF "
  grep -q "^SET:RAMP:FUNC .*END 0.12E+2" "$out/calibrator_send.lines" || fail "ramp end 12 not sent"
  grep -q "^SOUR:.*VAL 0.5E-2" "$out/calibrator_send.lines" || fail "output 5 mA not sent"
  # A calibrator busy with a program refuses the set-up.
  ui deep-click "$calibrator" 1605
  opened "Send set-up" && { ui deep-set "Send set-up" 1201 6 >/dev/null; ui click "Send set-up" 1; }
  expect_eq "busy message" "$(box "Instrument set-up" 30000)" "The instrument is busy with a program; stop it and try again."
  expect_eq "busy send failed" "$(box "Instrument set-up" 30000)" "The set-up could not be sent to the instrument."
  ui deep-click "$calibrator" 1607
  opened "Temperature sensor" && {
    shot "Temperature sensor" calibrator_sensor_dialog
    ui click "Temperature sensor" 2
    closed "Temperature sensor"
  }
  # Dual display with a function that cannot have it: a message, nothing sent.
  pick 1003 2 "$calibrator"
  pick 1009 2 "$calibrator"
  since=$(count "$lines")
  ui deep-click "$calibrator" 1605
  opened "Send set-up" && ui click "Send set-up" 1
  expect_eq "dual display message" "$(box "Instrument set-up" 20000)" \
    "Measuring and sourcing at once works only with V DC in the 30 V range or mA DC in the 30 mA range; nothing was sent."
  expect_eq "nothing sent" "$(line_commands 2 "$since" | tr '\n' ' ')" ""
  # A set-up file saved and read back, and the print-out.
  ui deep-click "$calibrator" 1613
  file_dialog "Veltrano Save As" cal2.k74
  local saved
  saved=$(saved_file cal2.k74)
  [ -s "$saved" ] || fail "no 74C set-up file saved"
  tr -d '\r' <"$saved" >"$out/cal2.k74"
  grep -q "^SDMode=2" "$out/cal2.k74" || fail "display mode in the file: $(head -5 "$out/cal2.k74" | tr '\n' '|')"
  pick 1003 0 "$calibrator"
  ui deep-click "$calibrator" 1612
  file_dialog "Veltrano Open" cal2.k74
  wait_until 30 eval '[ "$(ui deep-combo "$calibrator" 1003 | cut -d" " -f1)" = 2 ]'
  expect_eq "display from the file" "$(ui deep-combo "$calibrator" 1003 | cut -d' ' -f1)" "2"
  ui deep-click "$calibrator" 1614
  opened "Print set-up" && {
    ui deep-set "Print set-up" 1101 "Calibrator 2" >/dev/null
    ui click "Print set-up" 1
    confirm_print
  }
  printed "$print_file" calibrator_printout
  ui click "$calibrator" 2
  closed "$calibrator"
}

meter73="Meter 73I set-up"
meter73_checks() {
  ui deep-click "$setup" 1628
  opened "$meter73" || return 1
  local end=$((SECONDS + 90))
  while [ $SECONDS -lt $end ] && [ "$(ui deep-state "$meter73" 1009)" != enabled ]; do sleep 0.5; done
  expect_eq "73I found" "$(ui deep-combo-items "$meter73" 1015 | tr '\n' ',')" "3,4,5,"
  shot "$meter73" meter73_dialog
  local since address
  for address in 3 4; do
    since=$(count "$lines")
    ui deep-click "$meter73" 1605
    opened "Send set-up" && { ui deep-set "Send set-up" 1201 $address >/dev/null; ui click "Send set-up" 1; }
    closed "Send set-up"
    end=$((SECONDS + 60))
    while [ $SECONDS -lt $end ] && ! line_commands $address "$since" | grep -q "^SET:TEMP:R_L"; do sleep 0.5; done
    line_commands $address "$since" >"$out/meter73_$address.lines"
  done
  expect_eq "firmware 4.1" "$(command_words <"$out/meter73_3.lines" | tr '\n' ' ')" \
    "IDN? SENS: SET:TEMP:UNIT SET:TEMP:R_L "
  expect_eq "firmware 4.2" "$(command_words <"$out/meter73_4.lines" | tr '\n' ' ')" \
    "IDN? SENS: SET:RATE ZERO: SET:TEMP:UNIT SET:TEMP:R_L "
  # Insulation resistance on a 73M.
  pick 1009 6 "$meter73"
  since=$(count "$lines")
  ui deep-click "$meter73" 1605
  opened "Send set-up" && { ui deep-set "Send set-up" 1201 5 >/dev/null; ui click "Send set-up" 1; }
  expect_eq "73M message" "$(box "Instrument set-up" 30000)" \
    "The meter at address 5 cannot measure insulation resistance; nothing more was sent."
  expect_eq "only identified" "$(line_commands 5 "$since" | tr '\n' ' ')" "IDN? "
  box "Send set-up" 3000 >/dev/null
  # Its set-up file keeps the function.
  ui deep-click "$meter73" 1613
  file_dialog "Veltrano Save As" meter5.K73
  local saved
  saved=$(saved_file meter5.K73)
  [ -s "$saved" ] || fail "no 73I set-up file saved"
  tr -d '\r' <"$saved" >"$out/meter5.K73"
  grep -qx "MMode=6" "$out/meter5.K73" || fail "function in the 73I file"
  grep -qx "Range9=.*" "$out/meter5.K73" || fail "last range table in the 73I file"
  pick 1009 0 "$meter73"
  ui deep-click "$meter73" 1612
  file_dialog "Veltrano Open" meter5.K73
  wait_until 30 eval '[ "$(ui deep-combo "$meter73" 1009 | cut -d" " -f1)" = 6 ]'
  expect_eq "function from the file" "$(ui deep-combo "$meter73" 1009 | cut -d' ' -f1)" "6"
  ui click "$meter73" 2
  closed "$meter73"
}

# Demonstration mode: the scanner, 74C and 73I set-ups open from the device
# list and their buttons, each with its two instruments at 3 and 7.
demo_device_checks() {
  pick 1002 5
  ui deep-click "$setup" 1602
  opened "$scanner" && {
    local end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ] && [ "$(ui deep-state "$scanner" 1011)" != enabled ]; do sleep 0.5; done
    expect_eq "demonstration scanners" "$(ui deep-combo-items "$scanner" 1015 | tr '\n' ',')" "3,7,"
    expect_eq "scanner defaults read" "$(ui deep-state "$scanner" 1605)" "enabled"
    ui click "$scanner" 2
    closed "$scanner"
  }
  local button caption
  for button in 1627 1628; do
    caption=$([ $button = 1627 ] && echo "$calibrator" || echo "$meter73")
    ui deep-click "$setup" $button
    opened "$caption" || continue
    local end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ] && [ "$(ui deep-state "$caption" 1009)" != enabled ]; do sleep 0.5; done
    expect_eq "demonstration instruments $button" "$(ui deep-combo-items "$caption" 1015 | tr '\n' ',')" "3,7,"
    if [ $button = 1627 ]; then
      ui deep-click "$caption" 1606
      opened "Ramp program" && { ui click "Ramp program" 2; closed "Ramp program"; }
    else
      ui deep-click "$caption" 1607
      opened "Temperature sensor" && {
        shot "Temperature sensor" meter73_sensor_dialog
        ui click "Temperature sensor" 2
        closed "Temperature sensor"
      }
    fi
    ui click "$caption" 2
    closed "$caption"
  done
}
