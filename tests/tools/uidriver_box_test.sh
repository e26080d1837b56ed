#!/usr/bin/env bash
# The UI driver's box and answer commands against a box that exists hidden
# and without its text for 2 s and stays 5 s after a button is pressed
# (uidriver_late_box.exe):
#   - box on a message prints the text the box shows, presses its OK and
#     returns once the box has gone, so that the next command no longer
#     finds it;
#   - box on a question (Yes, No) prints its text and answers nothing (3),
#     nor does answer with a button the question does not have (OK); answer
#     with No presses No;
#   - answer_boxes (e2e_lib.sh) answers a message that begins as the check
#     expects and lets it pass; a message of two lines that begins otherwise
#     fails the check, named with both its lines.
# Usage: uidriver_box_test.sh BIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/e2e_lib.sh"
work=$(check_temp -d "uidriver_box_XXXX")
box=""
trap '[ -z "$box" ] || kill "$box" 2>/dev/null; rm -rf "$work"' EXIT
cp "$1/uidriver.exe" "$1/uidriver_late_box.exe" "$work"/
cd "$work" || exit 1
export WINEDEBUG=${WINEDEBUG:--all}
# Other checks' boxes of the same caption are passed over.
export VT_UI_OWN_FOLDER=1
failures=0
# The driver itself, without the library's handling of unexpected boxes.
drive() { wine uidriver.exe "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# Starts the box; box_end waits (bounded) for it to end and sets pressed to
# the button it was answered with.
box_start() { wine uidriver_late_box.exe "$@" >/dev/null 2>&1 & box=$!; }
box_end() {
  for _ in $(seq 1 100); do kill -0 "$box" 2>/dev/null || break; sleep 0.2; done
  kill "$box" 2>/dev/null
  wait "$box"
  pressed=$?
  box=""
}

box_start
text=$(drive box Veltrano 30000)
code=$?
expect_eq "the box's text" "$text" "The text of the box."
expect_eq "the message answered" "$code" 0
expect_eq "the answered box has gone" "$(drive dialogs any | grep -cx Veltrano)" 0
box_end
expect_eq "the button pressed on the message" "$pressed" 1

box_start question
text=$(drive box Veltrano 30000)
code=$?
expect_eq "the question's text" "$text" "Replace the file?"
expect_eq "box leaves a question" "$code" 3
text=$(drive answer Veltrano 1 5000)
expect_eq "answer with a button the question does not have" "$?" 3
expect_eq "the question still shows" "$(drive dialogs any | grep -cx Veltrano)" 1
drive answer Veltrano 7 5000 >/dev/null
expect_eq "the question answered No" "$?" 0
box_end
expect_eq "the button pressed on the question" "$pressed" 7

# The box shows after 2 s and goes 5 s after its answer; the seconds leave
# room for a slow start of the program.
box_start
answer_boxes 15 "A question" "The text of" >/dev/null 2>unexpected.txt
box_end
expect_eq "the expected message answered" "$pressed" 1
expect_eq "the expected message passes" "$(cat unexpected.txt)" ""
counted=$failures
box_start lines
answer_boxes 15 "The text of" >/dev/null 2>unexpected.txt
box_end
expect_eq "the message of two lines answered" "$pressed" 1
expect_eq "the message that the check did not expect fails it" "$((failures - counted))" 1
failures=$counted
expect_eq "the failure names its whole text" "$(cat unexpected.txt)" \
  "FAIL: a box that the check did not expect: A message of two lines: / its second line."
[ "$failures" = 0 ] || exit 1
echo "all box checks passed"
