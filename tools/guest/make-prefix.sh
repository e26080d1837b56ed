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
# wineboot returns while the prefix's 32-bit half is still being filled in;
# the prefix is made only once the wineserver has nothing left to do. On a
# loaded host that takes many minutes, and a prefix cut off early lacks
# 32-bit libraries such as user32.dll, so that no window program starts.
waited=0
timeout 1500 wineserver -w || waited=1
kill "$xvfb"
complete=1
for dll in kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll shell32.dll \
           ole32.dll winspool.drv; do
  [ -f "$WINEPREFIX/drive_c/windows/syswow64/$dll" ] || { echo "vt-guest: the prefix lacks syswow64/$dll"; complete=0; }
done
if [ "$waited" = 0 ] && [ "$complete" = 1 ] && [ -f "$WINEPREFIX/system.reg" ]; then
  echo "vt-guest: prefix made in $(( $(date +%s) - started )) s"
else
  echo "vt-guest: no Wine prefix"
  exit 1
fi
sync
