#!/usr/bin/env bash
# The family R set-up dialog's load button (1162) without a meter chosen, in
# family R's demonstration: the open dialog offers the set-up files of every
# meter model, each filter named by its model's file type, then all files;
# in English and in German.
# Usage: filters_e2e.sh LANGUAGE BIN_DIR OUTPUT_DIR   (LANGUAGE en or de)
set -u
language=$1
bin=$2
out=$3/filters_$language
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
# This script writes and reads UTF-8; its UI driver runs from ui_serve.
export LC_ALL=C.UTF-8
source "$here/../e2e_lib.sh"
e2e_begin "family_r_setup_e2e_filters_$language" "$bin"
source "$here/../program_lib.sh"
ui() { ui_utf8 "$@"; }
finish() { close_program; }

if [ "$language" = de ]; then
  D="Messgeräte einstellen" open="Veltrano Öffnen" setting=GER suffix="-Einstelldateien" all="Alle Dateien"
else
  D="Meter set-up" open="Veltrano Open" setting=ENG suffix=" set-up files" all="All files"
fi
printf '[Veltrano]\r\nprogmode=17 0\r\nlanguage=%s\r\n' "$setting" >VELTRANO.INI
start demo
ui_serve
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
program_ready
ui command MultMWCl 1413
wait_dialog "$D" || { fail "no dialog '$D'"; exit 1; }
ui click "$D" 1162
wait_dialog "$open" || { fail "no dialog '$open'"; finish; exit 1; }
# The file-type list of the open dialog (control 1136).
ui deep-combo-items "$open" 1136 | tee "$out/filters.txt"
expected=""
for pair in RV210:vxl RV220:qfa RV230/RV240:qfb RV230/RV240:qfc RV310:qfd RV320:qfe RV330:qff RV340:qfg \
  RV510:vqk RV610:vmv RV620:vmp RV350:vql; do
  expected+="${pair%%:*}$suffix, *.${pair#*:}"$'\n'
done
expected+="$all, *.*"
expect_eq "each filter named by its file type" "$(cat "$out/filters.txt")" "$expected"
ui click "$open" 2
wait_gone "$open" || fail "the open dialog stays"
ui click "$D" 2
wait_gone "$D" || fail "the set-up dialog stays"
finish
[ "$failures" -eq 0 ]
