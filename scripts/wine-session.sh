# Sourced by the run and test scripts: one Wine prefix and, without a
# display, one Xvfb for this run. Everything started here is ended on exit.
#   VT_FRESH_PREFIX=1  make a new prefix (the test run always does)
# Wine, its prefix and VT_WINE_BUILD come from scripts/wine-choice.sh.
wine_session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$wine_session_root/scripts/wine-choice.sh"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_session_xvfb=""

wine_session_end() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$wine_session_xvfb" ]; then kill "$wine_session_xvfb" >/dev/null 2>&1 || true; fi
}
trap wine_session_end EXIT

source "$wine_session_root/scripts/xvfb.sh"
if [ -z "${DISPLAY:-}" ]; then
  xvfb_start && wine_session_xvfb=$xvfb_pid
fi

if [ "${VT_FRESH_PREFIX:-0}" = 1 ]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  wine wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Unmanaged windows: with no window manager Wine otherwise waits about 2 s
# whenever a shown window closes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# 64-bit Wine does not find its own Marlett font in a new prefix, and title
# bar buttons and scroll arrows then show as letters: give the prefix a copy.
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# The print-outs ask for Times New Roman, which a Wine prefix does not hold:
# Liberation Serif (fonts-liberation) has its metrics.
grep -q '"Times New Roman"="Liberation Serif"' "$WINEPREFIX/user.reg" 2>/dev/null ||
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Times New Roman' /d 'Liberation Serif' /f >/dev/null 2>&1
# C:\temp receives the trace files.
mkdir -p "$WINEPREFIX/drive_c/temp"
