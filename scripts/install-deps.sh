#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
# Skips everything when all of it is already present, so it can run twice.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

pkgs=(cmake ninja-build g++ g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32:i386
      g++-mingw-w64-x86-64-posix wine64 xvfb xauth python3 python3-dbf googletest libgtest-dev libbenchmark-dev imagemagick
      qemu-system-x86 debootstrap e2fsprogs lhasa)
# qemu-system-x86 and debootstrap: the emulated guest that runs the 32-bit
# Windows tests where this kernel cannot start 32-bit programs
# (scripts/guest-image.sh, scripts/guest-test.sh).
# lhasa: an independent LHA decoder that reads back the archives of the
# update's tests (tests/tools/lha_pack_lhasa.sh).
# libreoffice-calc: the logger's end-to-end run has a spreadsheet read its
# text export; headless, so without the recommended desktop extras.
lean=(libreoffice-calc)
need_lean=()
for p in "${pkgs[@]}"; do have_pkg "$p" || need+=("$p"); done
for p in "${lean[@]}"; do have_pkg "$p" || need_lean+=("$p"); done

if [ ${#need[@]} -eq 0 ] && [ ${#need_lean[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "installing: ${need[*]} ${need_lean[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
[ ${#need[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${need[@]}"
[ ${#need_lean[@]} -eq 0 ] ||
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need_lean[@]}"
