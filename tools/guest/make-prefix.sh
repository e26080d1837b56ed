#!/bin/bash
# Runs once inside the new guest while its image is built (the image is then
# written, not a snapshot): makes the Wine prefix that every test run starts
# from, since making one under software emulation takes minutes.
export WINEPREFIX=/root/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb :90 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:90
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X90 ] && break; sleep 0.1; done
started=$(date +%s)
timeout 1500 wine wineboot -i
timeout 300 wineserver -w
kill "$xvfb"
if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  echo "vt-guest: prefix made in $(( $(date +%s) - started )) s"
else
  echo "vt-guest: no Wine prefix"
  exit 1
fi
sync
