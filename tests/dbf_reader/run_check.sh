#!/bin/sh
# Makes the recording table in a fresh folder and reads it with python3-dbf.
# Usage: run_check.sh <make_table> <python> <check_table.py> <work folder>
set -e
make_table=$1 python=$2 check=$3 work=$4
# Debian's package installs into the system Python, which another Python on
# the PATH may hide.
if ! "$python" -c "import dbf" 2>/dev/null; then
  python=/usr/bin/python3
  if ! "$python" -c "import dbf" 2>/dev/null; then
    echo "python3-dbf is not installed (apt package python3-dbf): skipped"
    exit 77
  fi
fi
rm -rf "$work"
mkdir -p "$work"
"$make_table" "$work"
"$python" "$check" "$work/REC.DBF" "$work/expected.txt"
