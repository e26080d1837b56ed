#!/usr/bin/env bash
# Installs what running needs, builds the program and starts veltrano.exe in
# demonstration mode under Wine (under Xvfb when there is no display).
#   scripts/run.sh [A|I|K|O|R] [show]
# The letter is the instrument family to demonstrate (default A). With "show"
# the program starts normally instead, where Help > Demonstration show...
# plays the family's show and guided tours (in demonstration mode the menu
# bar stays grey outside a show: the key F1 opens the program manual there).
# The family is stored in the program folder's settings file (VELTRANO.INI),
# whose other settings are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
letter=$(echo "${1:-A}" | tr a-z A-Z)
mode=demo
case ${2:-} in
  "") ;; show) mode="" ;;
  *) letter=bad ;;
esac
case $letter in
  A) family=0 ;; I) family=8 ;; K) family=10 ;; O) family=14 ;; R) family=17 ;;
  *) echo "usage: scripts/run.sh [A|I|K|O|R] [show]" >&2; exit 2 ;;
esac
"$root/scripts/install-deps.sh" --run
source "$root/scripts/wine-choice.sh"
"$root/scripts/build.sh" --program "$VT_WINE_BUILD"
source "$root/scripts/wine-session.sh"
cd "$root/build/$VT_WINE_BUILD/bin"
# The settings file is CR LF text; its "progmode" line names the family.
ini=VELTRANO.INI
if [ -f "$ini" ] && grep -qi '^progmode=' "$ini"; then
  sed -i "s/^progmode=.*/progmode=$family 0\r/I" "$ini"
elif [ -f "$ini" ] && grep -qi '^\[Veltrano\]' "$ini"; then
  sed -i "0,/^\[Veltrano\]/I s//&\r\nprogmode=$family 0/" "$ini"
else
  printf '[Veltrano]\r\nprogmode=%s 0\r\n' "$family" >"$ini"
fi
wine veltrano.exe $mode
