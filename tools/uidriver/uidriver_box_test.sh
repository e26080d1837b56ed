#!/usr/bin/env bash
# The UI driver's box command against a box that exists hidden and without
# its text for 2 s and stays 5 s after its button is pressed: the driver
# prints the text the box shows, and returns once the box has gone, so that
# the next command no longer finds it.
# Usage: uidriver_box_test.sh BIN_DIR
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/uidriver_box_XXXX")
trap 'wait; rm -rf "$work"' EXIT
cp "$1/uidriver.exe" "$1/uidriver_late_box.exe" "$work"/
cd "$work" || exit 1
export WINEDEBUG=${WINEDEBUG:--all}
# Other checks' boxes of the same caption are passed over.
export VT_UI_OWN_FOLDER=1
ui() { wine uidriver.exe "$@" 2>/dev/null | tr -d '\r'; }
wine uidriver_late_box.exe >/dev/null 2>&1 &
sleep 0.5
failures=0
text=$(ui box Veltrano 30000)
if [ "$text" = "The text of the box." ]; then echo "ok: the box's text"; else
  echo "FAIL: the box command printed '$text'"; failures=$((failures + 1)); fi
left=$(ui dialogs any | grep -cx Veltrano)
if [ "$left" = 0 ]; then echo "ok: the answered box has gone"; else
  echo "FAIL: the answered box still shows after the box command"; failures=$((failures + 1)); fi
exit $((failures > 0))
