#!/usr/bin/env bash
# Takes the manuals' pictures from the real program under Wine and Xvfb, with
# the UI driver of the end-to-end checks, and saves them as small palette PNG
# files into doc/manual/images (NAME_en.png and NAME_de.png). The pictures
# are kept in the tree: the build does not run this script.
#   doc/manual/shots.sh [BUILD [NAME...]]
#                                    BUILD: win64 (default) or win; NAMEs
#                                    take only those pictures: main, yt,
#                                    setup_k ... in both languages, or one
#                                    (setup_k_de); the others stay as they are
# Needs the build's programs (scripts/build.sh BUILD, with its tests: the UI
# driver) and ImageMagick's convert. Runs in a copy of the program folder in
# the build's own Wine prefix and ends every program it started.
# Each language's pictures show the program as its users see it: under the
# Windows locale of the language, which Wine takes from the Unix locale of
# the programs it starts (en_US, de_DE), so that dates and numbers follow it:
# 16.12.2026 and 1,5 in the German pictures. Wine reads the terminal's UTF-8
# only in a locale that the system has: both are made with glibc's localedef
# (Debian's package locales) into build/locale.
#
# Pictures:
#   main            the main window with the start panel (family A)
#   chwin, yt, xy, logger
#                   the views during a demonstration measurement (family A)
#   bar             the bar display of a recording of harmonics (the bar
#                   display checks' fixture file)
#   channels        the channel set-up dialog
#   setup_a, setup_i, setup_k, setup_o, setup_r
#                   each family's set-up dialog (demonstration mode; the
#                   memory adapter's outside it, where it has one)
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export VT_WINE_BUILD=${1:-${VT_WINE_BUILD:-win64}}
shots_wanted=("${@:2}")
bin=$root/build/$VT_WINE_BUILD/bin
images=$root/doc/manual/images
[ -x "$bin/uidriver.exe" ] || [ -f "$bin/uidriver.exe" ] ||
  { echo "shots.sh: build $VT_WINE_BUILD with its tests first (scripts/build.sh $VT_WINE_BUILD)" >&2; exit 2; }
command -v convert >/dev/null || { echo "shots.sh: ImageMagick's convert is needed" >&2; exit 2; }
mkdir -p "$images"

source "$root/scripts/wine-session.sh"
source "$root/tests/e2e/e2e_lib.sh"
source "$root/tests/e2e/program_lib.sh"
source "$root/tests/e2e/locale_lib.sh"
e2e_begin manual_shots "$bin" bar_fixture.exe
# Both clean-ups: the program folder's copy, then the prefix's session.
trap 'cleanup; wine_session_end' EXIT
export WINEDLLOVERRIDES="winemenubuilder.exe=d;${WINEDLLOVERRIDES:-}"
shots_locales=$root/build/locale
make_locales "$shots_locales" en_US.UTF-8 de_DE.UTF-8 ||
  { echo "shots.sh: the locales en_US.UTF-8 and de_DE.UTF-8 cannot be made (localedef, Debian's package locales)" >&2; exit 2; }
shots_locale=en_US.UTF-8
wine() { env LOCPATH="$shots_locales" LC_ALL="$shots_locale" wine "$@"; }

# A window's picture (ui shot-*) as a palette PNG in the images folder.
keep() {  # bmp, name
  if [ -s "$1" ]; then
    convert "$1" -strip -colors 256 "PNG8:$images/$2.png" && echo "picture: $2.png"
  else
    fail "no picture $2"
  fi
  rm -f "$1"
}
# Whether the picture NAME_LANG is to be taken: every one without NAMEs.
wanted() {  # name, language (en or de)
  [ ${#shots_wanted[@]} -eq 0 ] && return 0
  local w
  for w in "${shots_wanted[@]}"; do
    [ "$w" = "$1" ] || [ "$w" = "$1_$2" ] && return 0
  done
  return 1
}
settings() {  # family index, language code (ENG or GER)
  printf '[Veltrano]\r\nprogmode=%s 0\r\nlanguage=%s\r\n' "$1" "$2" >VELTRANO.INI
}
launch() {  # [demo]
  start "$@"
  ui wait MultMWCl 30000 || { fail "main window did not appear"; return 1; }
  program_ready || fail "the program did not get ready"
  # As large as the screen of the test display (1024 x 768) takes it where the
  # program places it: a window reaching past the screen is taken black.
  ui resize MultMWCl 900 660 >/dev/null
  sleep 1
}
# The caption of the first dialog that is shown (about 10 s at most). A
# dialog being made exists hidden for a moment, under its resource's caption
# ("Channels"), before it takes its own and shows: a hidden dialog counts
# only once it has stayed so for 2 s. The UI driver prints captions in the
# program's ANSI code page and takes its arguments in the terminal's: a
# German caption is converted on its way.
first_dialog() {
  local d hidden last="" kept=0
  for _ in $(seq 1 50); do
    d=$(ui dialogs any | head -1 | iconv -f cp1252 -t utf-8)
    [ -n "$d" ] && { echo "$d"; return 0; }
    hidden=$(ui dialogs hidden | head -1 | iconv -f cp1252 -t utf-8)
    if [ -n "$hidden" ] && [ "$hidden" = "$last" ]; then kept=$((kept + 1)); else kept=0; fi
    last=$hidden
    [ $kept -ge 10 ] && { echo "$hidden"; return 0; }
    sleep 0.2
  done
  return 1
}
# Opens the dialog of the command, takes its picture and closes it.
dialog_shot() {  # command, name
  local d
  ui command MultMWCl "$1" >/dev/null
  d=$(first_dialog) || { fail "command $1 opened no dialog"; return 1; }
  sleep 1
  # Any control of the dialog names it: Cancel (2), else OK (1).
  ui shot-dialog "$d" 2 "$PWD/d.bmp" >/dev/null 2>&1 || ui shot-dialog "$d" 1 "$PWD/d.bmp" >/dev/null 2>&1
  keep "$PWD/d.bmp" "$2"
  ui click "$d" 2 >/dev/null 2>&1 || ui close "$d" >/dev/null 2>&1
  wait_gone "$d" || ui box Veltrano 2000 >/dev/null
}
view_shot() {  # command, name
  ui command MultMWCl "$1" >/dev/null
  sleep 3
  ui shot MultMWCl "$PWD/v.bmp" >/dev/null
  keep "$PWD/v.bmp" "$2"
}

(cd data && wine ../bar_fixture.exe r HARMR.MDF >/dev/null 2>&1) || fail "the harmonics file was not made"
for lang in en de; do
  code=ENG
  shots_locale=en_US.UTF-8
  [ $lang = de ] && code=GER && shots_locale=de_DE.UTF-8
  # The main window with the start panel, as a new user sees it first.
  if wanted main $lang; then
    settings 0 $code
    launch || exit 1
    sleep 3
    ui shot MultMWCl "$PWD/m.bmp" >/dev/null
    keep "$PWD/m.bmp" main_$lang
    close_program >/dev/null
  fi

  # The views during a demonstration measurement, and the channel set-up.
  views=""
  for v in chwin:1012 yt:1013 xy:1014 logger:1015; do wanted ${v%%:*} $lang && views="$views $v"; done
  if [ -n "$views" ] || wanted channels $lang; then
    settings 0 $code
    launch demo || exit 1
    wanted channels $lang && dialog_shot 1019 channels_$lang
    if [ -n "$views" ]; then
      ui command MultMWCl 1002 >/dev/null
      sleep 8
      answer_boxes 1 >/dev/null
      for v in $views; do view_shot ${v#*:} ${v%%:*}_$lang; done
      ui command MultMWCl 1011 >/dev/null
      sleep 2
      answer_boxes 2 >/dev/null
    fi
    close_program >/dev/null
  fi

  # The bar display of a recording of harmonics, with the family of the
  # recording loaded (another would ask to change to it).
  if wanted bar $lang; then
    settings 17 $code
    launch || exit 1
    ui command MultMWCl 1001 >/dev/null
    # The open dialog's caption is in the program's language.
    d=$(first_dialog) || fail "no open dialog"
    ui deep-set "$d" 1148 HARMR.MDF >/dev/null || ui deep-set "$d" 1152 HARMR.MDF >/dev/null
    ui click "$d" 1 >/dev/null
    wait_gone "$d" || ui dialogs any
    answer_boxes 2 >/dev/null
    for _ in $(seq 1 50); do ui child MultMWCl MultBarWCl && break; sleep 0.2; done
    view_shot 1016 bar_$lang
    close_program >/dev/null
  fi

  # Each family's set-up dialog: in demonstration mode, where the drivers
  # simulate the instruments; the memory adapter's set-up is offered only
  # outside it.
  for family in A:0 I:8 K:10 O:14 R:17; do
    letter=${family%%:*}
    wanted "setup_${letter,,}" $lang || continue
    settings "${family#*:}" $code
    if [ "$letter" = A ]; then launch || continue; else launch demo || continue; fi
    dialog_shot 1502 "setup_${letter,,}_$lang"
    close_program >/dev/null
  done
done
[ "$failures" = 0 ] || { echo "shots.sh: $failures picture(s) failed"; exit 1; }
echo "shots.sh: pictures saved in $images"
