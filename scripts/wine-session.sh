# Sourced by the run and test scripts: one Wine prefix and, without a
# display, one Xvfb for this run. Everything started here is ended on exit.
#   VT_FRESH_PREFIX=1  make a new prefix (the test run always does)
# Sets VT_WINE_BUILD to the build whose programs this Wine runs: "win" (the
# 32-bit deliverables) where the kernel starts 32-bit programs, otherwise
# "win64" (the same tree built for 64-bit Windows) with 64-bit Wine.
wine_session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  export VT_WINE_BUILD=win
else
  # No 32-bit emulation in this kernel: a "wine" command that always takes
  # 64-bit Wine, first on the PATH for every script and test below.
  export VT_WINE_BUILD=win64
  wine_session_shims=$wine_session_root/build/wine64-shims
  mkdir -p "$wine_session_shims"
  printf '#!/bin/sh\nexport WINELOADER=/usr/lib/wine/wine64\nexec /usr/lib/wine/wine64 "$@"\n' \
    >"$wine_session_shims/wine"
  chmod +x "$wine_session_shims/wine"
  export PATH=$wine_session_shims:$PATH
fi
export WINEPREFIX=${WINEPREFIX:-$wine_session_root/build/wineprefix-$VT_WINE_BUILD}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_session_xvfb=""

wine_session_end() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$wine_session_xvfb" ]; then kill "$wine_session_xvfb" >/dev/null 2>&1 || true; fi
}
trap wine_session_end EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      wine_session_xvfb=$!
      export DISPLAY=:$n
      for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
      break
    fi
  done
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
# C:\temp receives the trace files.
mkdir -p "$WINEPREFIX/drive_c/temp"
