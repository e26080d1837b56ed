#!/usr/bin/env bash
# Runs one Windows program under Wine in the test run's prefix. ctest uses it
# as the emulator of the cross build. The prefix and the display come from
# scripts/wine-session.sh; without them the prefix in the build folder is used.
set -u
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../../build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
