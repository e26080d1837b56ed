#!/usr/bin/env bash
# End-to-end checks of veltrano.exe. Usage: shell_e2e.sh CHECK BIN_DIR OUTPUT_DIR
# Runs in the Wine prefix and display that the test run provides, in a copy of
# the program folder, and ends every program it started.
set -u
check=$1
bin=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/../e2e_lib.sh"
source "$(dirname "$0")/../program_lib.sh"
# The data files of the data-file check come from the dispatcher's fixture.
e2e_begin "shell_e2e_$check" "$bin" dispatch_fixture.exe
# One UI driver for every command: a start of a Windows program per command
# takes seconds on a busy machine.
ui_serve

# A picture of the main window's menu bar, taken by a UI driver of its own:
# the long-running driver ends on this command.
menu_shot() { wine uidriver.exe shot-menu MultMWCl "$1" >/dev/null 2>&1; }
# A result file's lines all end in CR LF, with no bare LF or CR inside one.
crlf_lines() {  # file
  python3 - "$1" <<'PY' && echo "ok: $1 holds CR LF lines only" || fail "$1 has a bare line break: $(od -c "$1" | head -5)"
import sys
data = open(sys.argv[1], "rb").read()
rest = data.replace(b"\r\n", b"")
sys.exit(0 if data.endswith(b"\r\n") and b"\n" not in rest and b"\r" not in rest else 1)
PY
}

case $check in
  startup)
    # A settings file with an update check made today: no reminder comes, and
    # the start panel stays until the first command.
    printf '[Veltrano]\r\nupdate=2592000,%s\r\n' "$(date +%s)" >VELTRANO.INI
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    # The start panel's logo animates after its first paint while the program
    # takes input: a key press ends the animation at once (the final logo
    # shows) and still reaches the program (its release is the first of the
    # hidden version box's keys).
    panel_painted() {
      ui shot-child MultMWCl WinBegWClassName "$out/panel_before_key.bmp" >/dev/null &&
        [ "$(python3 "$(dirname "$0")/painted.py" "$out/panel_before_key.bmp")" = 1 ]
    }
    wait_until 30 panel_painted || fail "the start panel was never painted"
    ui key MultMWCl 0x56 || fail "cannot press a key"
    ui keys MultMWCl ELTRANO
    text=$(ui box Veltrano 10000) || fail "the key pressed during the logo animation did not reach the program"
    # The box follows the key's release: the key has been taken up when the
    # panel is pictured, and the animation (about 2 s) would still run.
    ui shot-child MultMWCl WinBegWClassName "$out/panel_after_key.bmp" || fail "no picture of the panel after the key"
    sleep 3
    ui shot-child MultMWCl WinBegWClassName "$out/panel_final.bmp" || fail "no picture of the panel"
    cmp -s "$out/panel_after_key.bmp" "$out/panel_final.bmp" || fail "the logo animation went on after a key press"
    if cmp -s "$out/panel_before_key.bmp" "$out/panel_final.bmp"; then
      echo "note: the logo animation was over before the key (nothing checked of its end)"
    else
      echo "ok: a key press ends the logo animation"
    fi
    ui child MultMWCl ToolbarWindow32 || fail "no toolbar"
    ui child MultMWCl msctls_statusbar32 || fail "no status bar"
    ui child MultMWCl WinBegWClassName || fail "no start panel"
    # Menus live in the program's process under Wine; the toolbar buttons
    # follow the same menu states and can be read from outside.
    expect_eq "title" "$(ui title MultMWCl)" "Veltrano - measurement and data logging        Veltrano"
    expect_eq "open button" "$(ui button-state MultMWCl 1001)" "enabled"
    expect_eq "close button greyed while idle" "$(ui button-state MultMWCl 1004)" "grey"
    expect_eq "save button greyed without records" "$(ui button-state MultMWCl 1005)" "grey"
    expect_eq "stop button greyed while idle" "$(ui button-state MultMWCl 1011)" "grey"
    # The time display: durations pressed; both buttons can be used.
    expect_eq "durations pressed" "$(ui button-state MultMWCl 1092)" "enabled checked"
    expect_eq "clock time offered" "$(ui button-state MultMWCl 1091)" "enabled"
    ui shot MultMWCl "$out/main_window.bmp" || fail "no picture of the main window"
    if command -v convert >/dev/null; then convert "$out/main_window.bmp" "$out/main_window.png"; fi
    # Eight keys in a row open the hidden version box; any other key or a
    # command in between starts the sequence again.
    ui keys MultMWCl VELTRAN
    ui command MultMWCl 0
    ui keys MultMWCl O
    ui box Veltrano 1500 >/dev/null && fail "version box after a broken sequence"
    ui keys MultMWCl VELTRANO
    text=$(ui box Veltrano 10000) || fail "no version box after the key sequence"
    case $text in
      *ENG*,[A-S]*"L: English"*"D: VELTD_"*) ;;
      *) fail "version box text: $text" ;;
    esac
    # The first command closes the start panel.
    ui command MultMWCl 1512
    panel_gone() { ui title MultMWCl >/dev/null && ! ui child MultMWCl WinBegWClassName; }
    wait_until 10 panel_gone || fail "start panel still shown after a command"
    finish
    ;;
  automatic)
    # Bad syntax: the box names the unparsed rest; no result file.
    wine veltrano.exe /MQ result 5 >/dev/null 2>&1 & pids+=($!)
    text=$(ui box "Auto TSL mode cmd error" 30000) || fail "no 'Auto TSL mode cmd error' box"
    expect_eq "error box text" "$text" "/MQ RESULT 5"
    finish
    [ -e RESULT.~F1 ] && fail "a syntax error wrote a result file"
    # A valid command on a port that cannot be opened: COM8, which no check
    # gives a terminal, its link in the prefix pointing at nothing (Wine
    # would otherwise give it a serial device of this machine, if there
    # were one). The read-out ends with ERR and that reason in the result file.
    wine reg delete 'HKLM\Software\Wine\Ports' /v COM8 /f >/dev/null 2>&1
    com8=${WINEPREFIX:-$HOME/.wine}/dosdevices/com8
    ln -sfn "$work/no-such-serial-device" "$com8"
    wine veltrano.exe /ME res 5 COM8 BD=19200 >/dev/null 2>&1 & p=$!
    for _ in $(seq 1 150); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
    kill $p 2>/dev/null
    rm -f "$com8"
    f=$(ls | grep -i '^res\.~f1$' | head -1)
    [ -n "$f" ] || fail "no result file after the automatic run"
    if [ -n "$f" ]; then
      expect_eq "automatic status" "$(head -c 3 "$f")" "ERR"
      grep -q "^/ME .*RES 5  .* 19200" <(tr -d '\r' < "$f") || fail "command echo missing: $(cat "$f")"
      grep -q "The serial port COM8 cannot be opened" "$f" || fail "not the port's reason in the result file: $(cat "$f")"
      crlf_lines "$f"
    fi
    # The unattended read-out (letters other than E, S and X) is the driver's
    # AUTOSETUP; with no logger behind the port the reason is in the result
    # file (the loggers themselves are the set-up checks' simulators).
    # COM1 may still lead to a terminal that an earlier check's simulator had
    # and that now belongs to another program: without its link the port is
    # Wine's default, which no logger answers.
    wine reg delete 'HKLM\Software\Wine\Ports' /v COM1 /f >/dev/null 2>&1
    rm -f "$WINEPREFIX/dosdevices/com1"
    wine veltrano.exe /MP res3 5 >/dev/null 2>&1 & p=$!
    for _ in $(seq 1 150); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
    kill $p 2>/dev/null
    f=$(ls | grep -i '^res3\.~f1$' | head -1)
    if [ -z "$f" ]; then fail "no result file of the unattended read-out"; else
      expect_eq "unattended read-out status" "$(head -c 3 "$f")" "ERR"
      grep -Eq "No meter answered|cannot be opened" "$f" || fail "no reason in the result file: $(cat "$f")"
      crlf_lines "$f"
    fi
    # Address 1 passes the parse but not the family K check: message in the file.
    wine veltrano.exe /ME res2 1 >/dev/null 2>&1 & p=$!
    for _ in $(seq 1 150); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
    kill $p 2>/dev/null
    f=$(ls | grep -i '^res2\.~f1$' | head -1)
    if [ -z "$f" ]; then fail "no result file for address 1"; else
      expect_eq "address 1 status" "$(head -c 3 "$f")" "ERR"
      grep -q "Bus address 1 is not valid" "$f" || fail "message 6153 missing: $(cat "$f")"
      crlf_lines "$f"
    fi
    ;;
  settings)
    # An automatic run leaves the user's settings as it found them: the next
    # interactive start comes up in the user's family, not in family K.
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    # Closed once it has read its settings, the program writes them.
    program_ready || fail "the program does not answer"
    finish
    [ -f VELTRANO.INI ] || { fail "no settings after an interactive run"; exit 1; }
    cp VELTRANO.INI before.ini
    for command in "/MP res 5 IP=10.1.2.3" "/ME res 5 BD=19200"; do
      wine veltrano.exe $command >/dev/null 2>&1 & p=$!
      for _ in $(seq 1 150); do kill -0 $p 2>/dev/null || break; sleep 0.2; done
      kill $p 2>/dev/null
      cmp -s before.ini VELTRANO.INI || fail "'$command' changed the settings: $(diff <(tr -d '\r' < before.ini) <(tr -d '\r' < VELTRANO.INI) | head -8)"
    done
    ;;
  instance)
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    wine veltrano.exe >/dev/null 2>&1 & second=$!
    ended=0
    for _ in $(seq 1 100); do kill -0 $second 2>/dev/null || { ended=1; break; }; sleep 0.2; done
    [ $ended = 1 ] || { fail "second instance kept running"; kill $second 2>/dev/null; }
    ui wait MultMWCl 1000 || fail "first instance is gone"
    # A second automatic start with the same result name leaves the running
    # job's progress file alone.
    printf 'running job' > JOB.~F~
    wine veltrano.exe /ME job 5 >/dev/null 2>&1 & second=$!
    for _ in $(seq 1 100); do kill -0 $second 2>/dev/null || break; sleep 0.2; done
    kill $second 2>/dev/null
    expect_eq "running job's progress file" "$(cat JOB.~F~)" "running job"
    # With a name of its own, the second automatic start reports ERR there.
    wine veltrano.exe /ME other 5 >/dev/null 2>&1 & second=$!
    for _ in $(seq 1 100); do kill -0 $second 2>/dev/null || break; sleep 0.2; done
    kill $second 2>/dev/null
    f=$(ls | grep -i '^other\.~f1$' | head -1)
    if [ -z "$f" ]; then fail "no result file of the second automatic start"; else
      expect_eq "second automatic start's status" "$(head -c 3 "$f")" "ERR"
    fi
    ui wait MultMWCl 1000 || fail "first instance is gone after the automatic starts"
    finish
    ;;
  language)
    rm -f VELTRANO.INI
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready || fail "the program does not answer"
    en="Veltrano - measurement and data logging        Veltrano"
    de="Veltrano - Messen und Aufzeichnen        Veltrano"
    expect_eq "English texts" "$(ui title MultMWCl)" "$en"
    menu_shot menu_en.bmp || fail "no picture of the menu bar"
    ui command MultMWCl 1552
    wait_title "$de" && echo "ok: German texts"
    menu_shot menu_de.bmp || fail "no picture of the German menu bar"
    # The menu bar is rebuilt in the new language: its picture changes.
    cmp -s menu_en.bmp menu_de.bmp && fail "the menu bar did not change with the language"
    ui shot MultMWCl "$out/main_window_german.bmp" >/dev/null
    finish
    grep -qi '^language=GER' <(tr -d '\r' < VELTRANO.INI) || fail "language not saved: $(cat VELTRANO.INI 2>/dev/null | head -5)"
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear again"; exit 1; }
    program_ready || fail "the program does not answer"
    expect_eq "German after restart" "$(ui title MultMWCl)" "$de"
    ui command MultMWCl 1551
    wait_title "$en" && echo "ok: English again"
    menu_shot menu_en2.bmp
    cmp -s menu_en.bmp menu_en2.bmp || fail "the English menu bar did not come back"
    finish
    ;;
  datafile)
    # A data file open: the main window with the file's status line, and the
    # texts of edit fields and combo boxes read from outside.
    [ -f dispatch_fixture.exe ] || { fail "dispatch_fixture.exe missing"; exit 1; }
    long=A_RATHER_LONG_NAME_OF_A_BENCH_RECORDING_07.MDF
    (cd data && wine ../dispatch_fixture.exe make $long "Bench run 7" 30 >/dev/null 2>&1) || fail "fixture not made"
    (cd data && wine ../dispatch_fixture.exe sets SETS.MDF >/dev/null 2>&1) || fail "fixture not made"
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready || fail "the program does not answer"
    ui command MultMWCl 1001
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "Veltrano Open" && break; sleep 0.2; done
    field=1148
    ui deep-set "Veltrano Open" $field $long >/dev/null || { field=1152; ui deep-set "Veltrano Open" $field $long >/dev/null; }
    expect_eq "file name read back from the open dialog's edit field" "$(ui deep-text "Veltrano Open" $field)" "$long"
    ui click "Veltrano Open" 1
    wait_until 15 data_open
    expect_eq "close enabled with a file open" "$(ui button-state MultMWCl 1004)" "enabled"
    expect_eq "save enabled for a file with records" "$(ui button-state MultMWCl 1005)" "enabled"
    ui shot MultMWCl "$out/main_window_data_file.bmp" || fail "no picture of the main window with a data file"
    if command -v convert >/dev/null; then convert "$out/main_window_data_file.bmp" "$out/main_window_data_file.png"; fi
    ui command MultMWCl 1004
    wait_until 10 button_is 1004 grey
    expect_eq "close greyed after closing" "$(ui button-state MultMWCl 1004)" "grey"
    ui command MultMWCl 1001
    for _ in $(seq 1 50); do ui dialogs any | grep -qx "Veltrano Open" && break; sleep 0.2; done
    ui deep-set "Veltrano Open" $field SETS.MDF >/dev/null
    ui click "Veltrano Open" 1
    sets_shown() { [ "$(ui combo MultMWCl 9998)" = "0 2 First set" ]; }
    wait_until 15 sets_shown
    expect_eq "selected data set with its title" "$(ui combo MultMWCl 9998)" "0 2 First set"
    expect_eq "titles of the data sets" "$(ui combo-items MultMWCl 9998 | tr '\n' '|')" "First set|Second set|"
    ui shot MultMWCl "$out/main_window_data_sets.bmp" >/dev/null
    ui command MultMWCl 1004
    wait_until 10 button_is 1004 grey || fail "the data sets' file stays open"
    finish
    ;;
  narrow)
    # A recording in narrow main windows, in English and in German. The
    # status line is painted, not a control: the program runs with Wine's
    # font trace, whose text-output lines carry every text drawn. Its right
    # rows show whole parts only, never a label without its value; the
    # picture at the toolbar's right end covers no button.
    trace=$work/text.trace
    WINEDEBUG=-all,trace+font wine veltrano.exe demo 2> >(grep -a --line-buffered NtGdiExtTextOutW >"$trace") \
      >/dev/null &
    pids+=($!)
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready || fail "the program does not answer"
    # The window stays on the screen at every width.
    ui move MultMWCl 0 0
    ui command MultMWCl 1002
    expect_button "recording" 15 1011 enabled
    drawn_since() { tail -n +$(($1 + 1)) "$trace" | sed -n 's/.*, L"\(.*\)", [0-9]*, [^,]*)$/\1/p' | sed 's/ *$//'; }
    alone='(^| )(Recording|since|Records:|every|Interval:|Content:|File:|Instrument:|State:|Aufzeichn\.|seit|Datens\.:|alle|Intervall:|Inhalt:|Datei:|Zustand:)$'
    for language in English German; do
      if [ $language = German ]; then
        ui command MultMWCl 1552
        wait_title "Veltrano - Messen und Aufzeichnen        Veltrano"
      fi
      ui resize MultMWCl 1000 500
      ui shot-child MultMWCl ToolbarWindow32 wide.bmp || fail "no picture of the wide toolbar"
      python3 "$(dirname "$0")/toolbar_shot.py" wide.bmp || fail "$language: the picture at the end of a wide toolbar"
      first=$(wc -l <"$trace")
      # 100: the narrowest window the program allows.
      for width in 100 420 460 500 540 580 620 700; do
        m=$(wc -l <"$trace")
        ui resize MultMWCl $width 500
        # The status line shows its texts again within a second.
        sleep 1.5
        ui shot-child MultMWCl ToolbarWindow32 narrow.bmp || fail "no picture of the toolbar $width wide"
        cp narrow.bmp "$out/toolbar_${language}_$width.bmp"
        python3 "$(dirname "$0")/toolbar_shot.py" wide.bmp narrow.bmp || fail "$language, window $width wide"
        bad=$(drawn_since "$m" | grep -E "$alone" | sort -u | tr '\n' '|')
        [ -z "$bad" ] && echo "ok: $language, window $width wide: no label without its value" ||
          fail "$language, window $width wide: labels without their values drawn: $bad"
      done
      ui shot MultMWCl "$out/main_window_narrow_$language.bmp" >/dev/null
      # The trace did carry the status line: its record count came whole.
      drawn_since "$first" | grep -Eq '^(Records|Datens\.): [0-9]+' || fail "$language: no record count drawn"
    done
    ui command MultMWCl 1011
    close_program
    ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
verdict "all $check checks passed"
