#!/usr/bin/env bash
# Runs one Windows program under Wine in the test run's prefix. ctest uses it
# as the emulator of the cross build. The prefix and the display come from
# scripts/wine-session.sh; run on its own it takes the same Wine and prefix.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-choice.sh"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
