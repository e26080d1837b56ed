#!/usr/bin/env bash
# The formula line of calculated channels in the channel windows, in the real
# program under Wine: a demonstration measurement shows four calculated
# channels (#A to #D, formulas CH1, CH1+CH2, CH1+CH2+CH3+CH4 and one of 51
# characters) in the four channel windows of style 0. Once every window shows
# a value, the picture must hold each window's line "f()=" and formula in
# dark green at grid (18, 69), each line beginning with the one before, as
# wide as its text, the long one shortened with "..." (formula_line.py); and
# the small digits must be whole next to their decimal point.
# Usage: chwin_formula_e2e.sh BIN_DIR OUTPUT_DIR
set -u
bin=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$here/../e2e_lib.sh"
e2e_begin chwin_e2e_formula "$bin" chwin_dde_client.exe
source "$here/../program_lib.sh"
# The measurement is stopped first; closing may ask about the recording.
finish() {
  [ ${#pids[@]} -eq 0 ] || ui command MultMWCl 1011 >/dev/null 2>&1
  close_program
}
# Family I with CH1 to CH4 measured; the channel windows (style 0) show the
# calculated set, since the views show calculated channels (calmode).
for line in "progmode=8 0" "channels=15 2 0 0 2 0 0 0" "chK74=0 4 8 12 16 20 24 28 32 36" "rate=1.00e+00" \
  "trig=0 0 1 0" "hyst=0 0" "view=1 0 0" 'vardef1="One" CH1 V' 'vardef2="Two" CH1+CH2 V' \
  'vardef3="Four" CH1+CH2+CH3+CH4 V' 'vardef4="Long" CH1+CH2+CH3+CH4+CH1*2+CH2*2+CH3*2+CH4*2+CH1*3+CH2*3 V' \
  "calmode=1 0" "mulcal=1010 1011 1012 1013"; do
  printf '%s\r\n' "$line"
done | sed '1i [Veltrano]\r' >VELTRANO.INI
start demo
ui wait MultMWCl 30000 || { fail "main window did not appear"; exit 1; }
for _ in $(seq 1 20); do answer_box >/dev/null || break; done
ui command MultMWCl 1002

# Pictures until the four windows are there and each shows a value with a
# decimal point in its digits (about a minute at most).
shot=$out/formula.bmp
ready=0
for _ in $(seq 1 60); do
  wine chwin_dde_client.exe rects rects.txt >/dev/null 2>&1
  if [ "$(grep -c . rects.txt 2>/dev/null)" = 4 ] && ui shot MultMWCl "$shot" >/dev/null &&
    python3 "$here/formula_line.py" "$shot" rects.txt ready; then
    ready=1
    break
  fi
  sleep 0.5
done
cp rects.txt "$out/formula.rects" 2>/dev/null
if [ $ready = 1 ]; then
  python3 "$here/formula_line.py" "$shot" rects.txt || fail "the formula lines in $shot"
else
  fail "the four calculated channels' windows never all showed their digits: $(tr '\n' '|' <rects.txt 2>/dev/null)"
fi
verdict "all formula checks passed"
