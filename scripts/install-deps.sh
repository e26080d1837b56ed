#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
#   scripts/install-deps.sh         everything the tests need
#   scripts/install-deps.sh --run   only what building and running the program
#                                   needs (scripts/run.sh)
# Skips everything when all of it is already present, so it can run twice.
set -euo pipefail

mode=${1:-test}
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
updated=0
# Another package installation (an unattended upgrade, a second run) may hold
# apt's locks. apt-get waits for the package system's lock itself
# (DPkg::Lock::Timeout), but its update gives up at once on the package
# lists' lock: a run that met a held lock is tried again until it is free.
# Both waits are bounded by 10 minutes.
apt_get() {  # apt-get arguments...
  local deadline=$(( $(date +%s) + 600 )) rc errors
  errors=$(mktemp)
  while :; do
    rc=0
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$errors" || rc=$?
    cat "$errors" >&2
    if [ "$rc" = 0 ] || ! grep -q 'Could not get lock' "$errors" || [ "$(date +%s)" -ge "$deadline" ]; then
      break
    fi
    echo "install: another package installation holds apt's lock; waiting for it" >&2
    sleep 5
  done
  rm -f "$errors"
  return "$rc"
}
install() {  # [--no-install-recommends] package... : installs the missing ones
  local opts=() need=() p
  if [ "${1:-}" = --no-install-recommends ]; then opts=("$1"); shift; fi
  for p in "$@"; do have_pkg "$p" || need+=("$p"); done
  [ ${#need[@]} -gt 0 ] || return 0
  echo "installing: ${need[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  if [ "$updated" = 0 ]; then apt_get update -q; updated=1; fi
  apt_get install -y -q "${opts[@]}" "${need[@]}"
}

# Running: the 32-bit cross compiler, Wine and a display server; the language
# files are compiled by a Python script; the manuals are typeset by groff
# (its PDF output, gropdf) with their screenshots turned into PDF by img2pdf
# (doc/manual/render.sh).
run_pkgs=(cmake ninja-build python3 g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32:i386 xvfb xauth
          groff img2pdf)
# Help > Manual and Help > Instrument manual hand the PDF to Wine, whose
# handler of .pdf (winebrowser) passes it to the desktop's opener xdg-open
# (xdg-utils); xdg-open takes the viewer registered for application/pdf in
# the desktop files' cache, which desktop-file-utils keeps (a dpkg trigger),
# and finds the file's type with file. mupdf is a small viewer that
# registers itself there. Without them the manuals do not open and nobody
# says why: Wine has started its handler, so the hand-off looks done.
viewer_pkgs=(xdg-utils desktop-file-utils file mupdf)
if [ "$mode" = --run ]; then
  install "${run_pkgs[@]}"
  install --no-install-recommends "${viewer_pkgs[@]}"
  # Where this kernel cannot start 32-bit programs the program runs as its
  # 64-bit build under 64-bit Wine (VT_NO_WINE32=1: as if it could not).
  if [ "${VT_NO_WINE32:-0}" = 1 ] || ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    install g++-mingw-w64-x86-64-posix wine64
  fi
  exit 0
fi

pkgs=("${run_pkgs[@]}" ccache g++ g++-mingw-w64-x86-64-posix wine64 python3-dbf googletest libgtest-dev
      libbenchmark-dev imagemagick qemu-system-x86 debootstrap e2fsprogs lhasa ghostscript fonts-liberation
      poppler-utils locales)
# ccache keeps compiled objects outside the clone (in the user's cache
# folder), so a second run on the same machine, or a worktree, compiles only
# what changed (scripts/build.sh uses it when present).
# qemu-system-x86 and debootstrap: the emulated guest that runs the 32-bit
# Windows tests where this kernel cannot start 32-bit programs
# (scripts/guest-image.sh, scripts/guest-test.sh).
# ghostscript renders the print-outs of the print checks; fonts-liberation
# gives them the metrics of the print fonts (Times New Roman is mapped to
# Liberation Serif in the Wine prefix, scripts/wine-session.sh).
# poppler-utils: pdfinfo, pdftotext and pdftohtml (the bookmarks) read the
# manuals back in their tests.
# locales: the definitions from which localedef makes the German locale that
# the logger's locale check (and the manuals' pictures, doc/manual/shots.sh)
# run Wine in (tests/e2e/locale_lib.sh).
# lhasa: an independent LHA decoder that reads back the archives of the
# update's tests (tests/tools/lha_pack_lhasa.sh).
install "${pkgs[@]}"
# libreoffice-calc: the logger's end-to-end run has a spreadsheet read its
# text export; headless, so without the recommended desktop extras.
# libreoffice-base-drivers: its dBASE driver lets the spreadsheet open the
# family K driver's parameter database (the set-up check); python3-dbf, an
# independent dBASE reader, reads the driver's record exports.
install --no-install-recommends libreoffice-calc libreoffice-base-drivers
