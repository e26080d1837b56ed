#!/usr/bin/env bash
# scrubo.exe under Wine: deletes its file after the delay, then removes the
# folder when it became empty, and keeps a folder that still holds files.
set -euo pipefail
exe=$1
: "${WINEPREFIX:?run inside the test session}"
work=$WINEPREFIX/drive_c/scrubo_e2e
rm -rf "$work"
# The folder in the prefix goes at the end, also after a failure, and when
# the check is ended at its limit (the runner runs at_end.sh).
steps=${VT_CHECK_WORK:+$VT_CHECK_WORK/at_end.sh}
[ -z "$steps" ] || printf 'rm -rf %q\n' "$work" >"$steps"
trap 'rm -rf "$work"; [ -z "$steps" ] || rm -f "$steps"' EXIT
mkdir -p "$work/tool" "$work/alone" "$work/shared"
# The tool tries to delete its own file (on Windows that fails while it runs;
# Wine may allow it), so it runs from a copy.
cp "$exe" "$work/tool/scrubo.exe"
echo one > "$work/alone/left.txt"
echo two > "$work/shared/gone.txt"
echo three > "$work/shared/stays.txt"
fail() { echo "FAIL: $*"; exit 1; }

start=$(date +%s%3N)
wine "$work/tool/scrubo.exe" 'C:\scrubo_e2e\alone\left.txt' &
pid=$!
# Still there 1 s after the start, within the tool's 2 s delay.
sleep 1
[ -f "$work/alone/left.txt" ] || fail "file deleted before the delay"
wait $pid || fail "exit code $?"
elapsed=$(( $(date +%s%3N) - start ))
[ ! -e "$work/alone/left.txt" ] || fail "file not deleted"
[ ! -e "$work/alone" ] || fail "empty folder not removed"
[ "$elapsed" -ge 2000 ] || fail "ended after $elapsed ms, before the 2 s delay"

cp "$exe" "$work/tool/scrubo.exe"
wine "$work/tool/scrubo.exe" 'C:\scrubo_e2e\shared\gone.txt' || fail "exit code $?"
[ ! -e "$work/shared/gone.txt" ] || fail "second file not deleted"
[ -f "$work/shared/stays.txt" ] || fail "other file touched"
[ -d "$work/shared" ] || fail "folder with files removed"

echo "scrubo: ok"
