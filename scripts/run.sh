#!/usr/bin/env bash
# Installs what is missing, builds, and starts veltrano.exe in demonstration
# mode under Wine (under Xvfb when there is no display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" win
source "$root/scripts/wine-session.sh"
cd "$root/build/win/bin"
wine veltrano.exe demo
