#!/usr/bin/env bash
# Installs what is missing, builds, and starts veltrano.exe in demonstration
# mode under Wine (under Xvfb when there is no display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" win
source "$root/scripts/wine-session.sh"
[ "$VT_WINE_BUILD" = win ] || "$root/scripts/build.sh" "$VT_WINE_BUILD"
cd "$root/build/$VT_WINE_BUILD/bin"
wine veltrano.exe demo
