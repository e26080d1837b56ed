#!/usr/bin/env bash
# End-to-end check of the demonstration show in veltrano.exe with the real
# driver library. Usage: demo_e2e.sh CHECK BIN_DIR OUTPUT_DIR
#   show: the show command opens the tour chooser; "show all" plays the
#         pages (a picture of two of them lands in OUTPUT_DIR) and then
#         tour 0 through the real menus and dialogs until it ends; the
#         clean-up answers what the tour left open and the program is
#         usable again.
#   tour: at a fresh start the chooser's first line, "A tour of the
#         program", is the chosen one: Start plays it (its popup shows),
#         End stops it and the tours are offered again.
#   textinput: while the show runs, opening a data file asks for its name
#         in the one-line text dialog, not in the open dialog.
#   panel: the start panel's family picture stays through a language switch
#         and the tour chooser, goes while a tour plays and comes back after
#         it, under the chooser offered again; the first other command
#         closes the panel. The instrument stands inside its frame.
#   repaint: family R's pages end with a text page; when the tour opens
#         its channel windows, the band below them shows no page white.
#   leftover: family R's show, ended while its tour records, leaves no
#         recording behind once the program is closed (or notes the one it
#         could not delete), and the next start offers none.
set -u
check=$1
bin=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/../e2e_lib.sh"
e2e_begin "demo_e2e_$check" "$bin"
source "$(dirname "$0")/../program_lib.sh"
# Ends the program, answering what it asks on the way out.
finish() { close_program; }

shot() {  # name
  ui shot MultMWCl "$out/$1.bmp" || fail "no picture $1"
  if command -v convert >/dev/null; then convert "$out/$1.bmp" "$out/$1.png"; fi
}

# Prints the caption of the first dialog shown within about 10 s (nothing
# when none shows).
first_dialog() {
  local d=""
  for _ in $(seq 1 50); do
    d=$(ui dialogs any | grep -m1 . || true)
    [ -n "$d" ] && break
    sleep 0.2
  done
  echo "$d"
}
# The show popup's colours cover more than 1000 pixels of a picture of the
# main window's screen area (popup_frame.bmp in OUTPUT_DIR).
popup_shown() {
  ui shot MultMWCl "$out/popup_frame.bmp" >/dev/null &&
    [ "$(python3 "$(dirname "$0")/popup_pixels.py" "$out/popup_frame.bmp")" -gt 1000 ]
}
# Starts the program (a picture of its start panel is taken) and the show
# of all pages through the tour chooser, the program's dialog 4420 labelled
# by the driver, whose caption goes to `found`.
start_show() {
  start
  ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
  program_ready || { fail "the program did not get ready"; exit 1; }
  wait_until 10 ui child MultMWCl WinBegWClassName >/dev/null || fail "no start panel"
  shot start_panel
  ui command MultMWCl 1105
  found=$(first_dialog)
  [ -n "$found" ] || { fail "no tour chooser"; finish; exit 1; }
  echo "chooser: $found"
  ui deep-click "$found" 7 || fail "cannot press the chooser's show-all button"
  ui wait MultRemoteWCl 10000 >/dev/null || fail "no show popup"
}

case $check in
  tour)
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready
    ui command MultMWCl 1105
    found=$(first_dialog)
    [ -n "$found" ] || { fail "no tour chooser"; finish; exit 1; }
    first=$(ui list-items "$found" 5371 | head -1)
    echo "first line: $first"
    expect_eq "the first line chosen at a fresh start" "${first:0:1}" "*"
    ui deep-click "$found" 1 || fail "cannot press the chooser's start button"
    ui wait MultRemoteWCl 10000 >/dev/null || { fail "Start played no tour"; finish; exit 1; }
    wait_until 15 popup_shown && echo "ok: the tour's popup shows" || fail "the tour's popup does not show"
    shot tour_popup
    ui command MultMWCl 1903
    ui gone MultRemoteWCl 15000 >/dev/null || fail "End did not end the tour"
    again=$(first_dialog)
    expect_eq "tour choice offered again after End" "$again" "$found"
    [ -n "$again" ] && ui deep-click "$again" 2
    finish
    ;;
  show)
    start_show
    # Page 4 holds the picture from about 0.5 s to 2.5 s, page 5 its text
    # from 2.5 s to 6.5 s.
    sleep 1.5
    shot demo_page_picture
    sleep 2.5
    shot demo_page_text
    # The show popup is on top again once the tour's first dialog has
    # closed (at the tour's next text at the latest): its colours show in
    # the picture of the main window's screen area.
    for _ in $(seq 1 150); do [ -n "$(ui dialogs any)" ] && break; sleep 0.2; done
    for _ in $(seq 1 150); do [ -z "$(ui dialogs any)" ] && break; sleep 0.2; done
    popup=0
    for _ in $(seq 1 20); do
      ui shot MultMWCl "$out/after_first_dialog.bmp" >/dev/null
      popup=$(python3 "$(dirname "$0")/popup_pixels.py" "$out/after_first_dialog.bmp")
      [ "${popup:-0}" -gt 1000 ] && break
      sleep 0.5
    done
    [ "${popup:-0}" -gt 1000 ] && echo "ok: the show popup is on top after the tour's first dialog" ||
      fail "the show popup stays behind the main window after the tour's first dialog"
    # Tour 0 follows the pages; it ends by itself (its last steps close
    # what it opened, or a step that finds no target gives up after 10 s).
    began=$SECONDS
    ui gone MultRemoteWCl 180000 >/dev/null || fail "the show did not end"
    echo "tour 0 and the pages took $((SECONDS - began + 4)) s"
    # The clean-up answers any box within its 10 s, enables the window and,
    # since the show came from the show command, offers the tours again.
    again=$(first_dialog)
    [ -n "$again" ] || again=$(first_dialog)
    expect_eq "tour choice offered again after the clean-up" "$again" "$found"
    ui deep-click "$found" 2 || fail "cannot cancel the chooser"
    ui gone MultRemoteWCl 1000 >/dev/null || fail "a cancelled choice started a show"
    ok=""
    for _ in $(seq 1 25); do
      [ -z "$(ui dialogs any)" ] && [ "$(ui button-state MultMWCl 1001)" = "enabled" ] && { ok=1; break; }
      sleep 0.2
    done
    [ -n "$ok" ] || fail "the program is not usable after the show: $(ui dialogs any)"
    shot after_show
    finish
    ;;
  textinput)
    start_show
    ui command MultMWCl 1001
    asked=$(first_dialog)
    case $asked in
      "") fail "opening a data file during the show asked nothing" ;;
      "Veltrano Open") fail "the show opens a data file through the open dialog" ;;
      *) ui deep-text "$asked" 3002 >/dev/null && echo "ok: the show asks in the text dialog ($asked)" ||
           fail "'$asked' is not the text dialog" ;;
    esac
    [ -z "$asked" ] || ui click "$asked" 2
    ui command MultMWCl 1903
    ui gone MultRemoteWCl 30000 >/dev/null || fail "the show did not stop"
    finish
    ;;
  panel)
    # The share of the start panel's pixels that are not white: the family's
    # picture covers most of the panel.
    panel_gone() { ui title MultMWCl >/dev/null && ! ui child MultMWCl WinBegWClassName >/dev/null; }
    picture() {  # what
      local share=0
      for _ in $(seq 1 25); do
        if ui shot-child MultMWCl WinBegWClassName "$out/panel.bmp" >/dev/null 2>&1; then
          share=$(python3 "$(dirname "$0")/picture_share.py" "$out/panel.bmp")
          [ "$share" -ge 15 ] && break
        fi
        sleep 0.2
      done
      [ "$share" -ge 15 ] && echo "ok: the family's picture $1 ($share % of the panel)" ||
        { fail "no family picture $1 ($share % of the panel painted)"; shot "panel_$2"; }
    }
    start
    ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
    program_ready
    picture "at the start" start
    ui command MultMWCl 1552
    wait_title "Veltrano - Messen und Aufzeichnen        Veltrano" && echo "ok: German texts"
    picture "after the switch to German" german
    # A paint after the first draws the family's final instrument at once:
    # it stands inside its frame, every edge of which stays whole.
    ui shot-child MultMWCl WinBegWClassName "$out/panel_frame.bmp" >/dev/null 2>&1
    found=$(python3 "$(dirname "$0")/frame_whole.py" "$out/panel_frame.bmp") &&
      echo "ok: the instrument stands inside its frame ($found)" ||
      fail "the instrument runs over its frame: $found"
    ui command MultMWCl 1551
    wait_title "Veltrano - measurement and data logging        Veltrano" && echo "ok: English texts again"
    picture "after the switch back to English" english
    ui command MultMWCl 1105
    found=$(first_dialog)
    [ -n "$found" ] || { fail "no tour chooser"; finish; exit 1; }
    ui child MultMWCl WinBegWClassName >/dev/null && echo "ok: the panel stays under the tour chooser" ||
      fail "the tour chooser closed the start panel"
    ui deep-click "$found" 1 || fail "cannot press the chooser's start button"
    ui wait MultRemoteWCl 10000 >/dev/null || { fail "Start played no tour"; finish; exit 1; }
    wait_until 10 panel_gone || fail "the start panel stays while the tour plays"
    wait_until 15 popup_shown || fail "the tour's popup does not show"
    panel_gone || fail "the start panel came back while the tour plays"
    ui command MultMWCl 1903
    ui gone MultRemoteWCl 15000 >/dev/null || fail "End did not end the tour"
    again=$(first_dialog)
    expect_eq "tour choice offered again after End" "$again" "$found"
    [ -n "$again" ] && ui deep-click "$again" 2
    for _ in $(seq 1 25); do [ -z "$(ui dialogs any)" ] && break; sleep 0.2; done
    picture "after the tour" after_tour
    shot start_panel_after_tour
    ui command MultMWCl 1512
    wait_until 10 panel_gone || fail "the start panel stays after a command"
    finish
    ;;
  repaint)
    # Family R: the show's pages end with a text page drawn across the main
    # window's client area, then the tour opens two channel windows in its
    # upper half. Below them the window's own background must come back at
    # once, not the page's white for the next frames.
    printf '[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\n' >VELTRANO.INI
    start_show
    # Frames come quicker through one driver.
    ui_serve
    below() { python3 "$(dirname "$0")/white_below.py" "$out/frame.bmp"; }
    paged=0
    for _ in $(seq 1 60); do
      ui child MultMWCl MultChWCl >/dev/null && break
      ui shot MultMWCl "$out/frame.bmp" >/dev/null && [ "$(below)" -ge 40 ] && paged=1
      sleep 0.2
    done
    [ "$paged" = 1 ] || fail "no page seen over the band below the channel windows"
    ui child MultMWCl MultChWCl >/dev/null || fail "the tour opened no channel window"
    # The tour shows the channel windows for a few seconds, then the other
    # views: only frames taken while they are the view shown count.
    channels_shown() {
      ui child MultMWCl MultChWCl >/dev/null && ! ui child MultMWCl MultYtRecWCl >/dev/null &&
        ! ui child MultMWCl MultLogWCl >/dev/null
    }
    worst=0 frames=0
    for k in $(seq 1 8); do
      channels_shown || break
      ui shot MultMWCl "$out/frame.bmp" >/dev/null || continue
      channels_shown || break
      frames=$k
      white=$(below)
      echo "frame $k after the channel windows: $white % white below them"
      [ "$white" -gt "$worst" ] && { worst=$white; cp "$out/frame.bmp" "$out/repaint_worst.bmp"; }
    done
    [ "$frames" -ge 2 ] || fail "only $frames frame(s) taken while the channel windows were shown"
    [ "$worst" -lt 10 ] && echo "ok: the page's white is gone below the channel windows" ||
      fail "a white block of the page stays below the channel windows ($worst % of the band)"
    ui command MultMWCl 1903
    ui gone MultRemoteWCl 30000 >/dev/null || fail "the show did not stop"
    finish
    ;;
  leftover)
    # Family R's show records for a while; ended with End, its chooser
    # cancelled and the program closed, the show's recording is gone with
    # it: the program's temporary folder (one of this check's own) holds no
    # recording, and the next start offers none.
    printf '[Veltrano]\r\nprogmode=17 0\r\nlanguage=ENG\r\n' >VELTRANO.INI
    trap 'temp_back; cleanup' EXIT
    own_temp_set
    start_show
    temp_back
    # The tour starts a recording after the pages; it runs for a while
    # before End.
    recorded=""
    for _ in $(seq 1 200); do
      recorded=$(ls "$work/temp" | grep -i '^MUL.*\.TMP$')
      [ -n "$recorded" ] && break
      sleep 0.2
    done
    [ -n "$recorded" ] && echo "ok: the show records into $recorded" || fail "the show made no recording"
    sleep 10
    ui command MultMWCl 1903
    ui gone MultRemoteWCl 15000 >/dev/null || fail "End did not end the show"
    again=$(first_dialog)
    [ -n "$again" ] || again=$(first_dialog)
    expect_eq "tour choice offered again after End" "$again" "$found"
    [ -n "$again" ] && ui deep-click "$again" 2
    close_program
    left=$(own_temp_emptied)
    noted=$(tr -d '\r' <VELTRANO.INI | grep -ai '^tmpdone[0-9]*=' || true)
    if [ -z "$left" ]; then
      echo "ok: the show's recording is deleted"
    elif [ -n "$noted" ]; then
      echo "ok: the show's recording that stays is noted: $noted"
    else
      fail "the show's recording stays behind: $left"
    fi
    own_temp_set
    start
    ui wait MultMWCl 30000 || { temp_back; fail "main window did not appear the second time"; exit 1; }
    temp_back
    program_ready || fail "the program does not answer at its second start"
    asked=$(ui dialogs any)
    [ -z "$asked" ] && echo "ok: the next start offers nothing" ||
      fail "the next start asks: $(ui dialog-text Veltrano 65535)"
    finish
    ;;
  *) fail "unknown check $check" ;;
esac
[ "$failures" -eq 0 ]
