#!/usr/bin/env bash
# The memory adapter set-up (1020) with no unit answering, in English and
# German: of the controls that a unit of the older kind and one of the
# extended kind show at the same places, one kind only shows, so that no
# control lies over another (the trigger level's label and list, or the two
# level bits); a picture of the dialog for the eye.
# Usage: setup_layout_e2e.sh LANGUAGE BIN_DIR OUTPUT_DIR   (LANGUAGE en or de)
set -u
language=$1
bin=$2
out=$3/setup_layout_$language
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin "adapter_setup_layout_e2e_$language" "$bin"
source "$here/../program_lib.sh"
finish() { close_program; }

if [ "$language" = de ]; then setting=GER; else setting=ENG; fi
printf '[Veltrano]\r\nprogmode=0 0\r\nlanguage=%s\r\n' "$setting" >VELTRANO.INI
start
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready
ui command MultMWCl 1512 >/dev/null  # the first command closes the start panel
ui command MultMWCl 1020
D=""
for _ in $(seq 1 50); do
  D=$(ui dialogs any | grep -m1 -v '^Veltrano$' || true)
  [ -n "$D" ] && break
  ui box Veltrano 200 >/dev/null  # a port that cannot be opened is said in a box
done
[ -n "$D" ] || { fail "no set-up dialog"; finish; exit 1; }
echo "dialog: $D"
# The search of the first tick has ended: the units found are named.
for _ in $(seq 1 50); do
  found=$(ui deep-text "$D" 4222)
  [ -n "$found" ] && break
  ui box Veltrano 200 >/dev/null
done
expect_eq "no unit found" "$found" "---"
# Pairs at one place: the older kind's control, the extended kind's.
dump=$(ui dlg-dump "$D" 4209 4210 4211 4212 4213 4214 4215 4216 4217 4218)
echo "$dump"
shown() { printf '%s\n' "$dump" | awk -F'|' -v id="$1" '$1 == id { print ($2 ~ /hidden/) ? 0 : 1; exit }'; }
for pair in 4209:4210 4211:4212 4213:4214 4215:4217 4216:4218 4216:4217; do
  a=${pair%%:*} b=${pair#*:}
  [ "$(shown "$a")$(shown "$b")" = 10 ] && echo "ok: $a shows, $b does not" ||
    fail "controls $a and $b at one place: shown $(shown "$a") and $(shown "$b")"
done
ui shot-dialog "$D" 4224 "$out/dialog_4201.bmp"
command -v convert >/dev/null && convert "$out/dialog_4201.bmp" "$out/dialog_4201.png"
ui click "$D" 2
wait_gone "$D" || fail "the set-up dialog stays"
finish
[ "$failures" -eq 0 ]
