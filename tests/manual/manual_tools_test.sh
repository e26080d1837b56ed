#!/usr/bin/env bash
# The manuals' part of the configure (doc/manual/CMakeLists.txt) with the
# typesetting tools present or missing: a native build without them is
# configured with a notice and without the manuals; a Windows build, which
# makes the deliverables, stops and names what is missing. Each case
# configures a small project that holds only doc/manual, and finds its
# programs in a folder of stand-ins (never run: only configured).
#   manual_tools_test.sh <source root> <cmake> <generator> <its build program>
set -u
root=$1
cmake=$2
generator=$3
make_program=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(manual_tools NONE)
add_subdirectory("$root/doc/manual" manual)
message(STATUS "manuals built: \${VT_MANUALS_BUILT}")
EOF

# Configures with the given tools and sets rc and out (the configure's output).
configure() {  # case-name system tool...
  local name=$1 system=$2 tool
  shift 2
  mkdir -p "$work/$name/tools"
  for tool in "$@"; do
    printf '#!/bin/sh\nexit 1\n' >"$work/$name/tools/$tool"
    chmod +x "$work/$name/tools/$tool"
  done
  local args=(-S "$work/project" -B "$work/$name/build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program"
              -DCMAKE_PROGRAM_PATH="$work/$name/tools" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF)
  [ "$system" = native ] || args+=(-DCMAKE_SYSTEM_NAME="$system")
  rc=0
  out=$(PATH="$work/$name/tools" "$cmake" "${args[@]}" 2>&1) || rc=$?
}

# case | system | tools found | configure succeeds | manuals built | words the output holds
cases=(
  "all|native|groff gropdf img2pdf|yes|ON|"
  "no_img2pdf|native|groff gropdf|yes|OFF|left out of this build: img2pdf not found"
  # A plain system's groff-base: groff runs, but has no PDF output.
  "groff_base|native|groff img2pdf|yes|OFF|left out of this build: gropdf not found"
  "none|native||yes|OFF|left out of this build: groff, gropdf, img2pdf not found"
  "windows_all|Windows|groff gropdf img2pdf|yes|ON|"
  "windows_no_img2pdf|Windows|groff gropdf|no||cannot be typeset: img2pdf not found"
  "windows_groff_base|Windows|groff img2pdf|no||cannot be typeset: gropdf not found"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name system tools succeeds built words <<<"$entry"
  before=$failures
  # shellcheck disable=SC2086 # the tools are a list of words
  configure "$name" "$system" $tools
  flat=$(tr -s ' \n' '  ' <<<"$out")
  if [ "$succeeds" = yes ]; then
    [ "$rc" = 0 ] || { fail "$name: the configure failed ($rc): $out"; continue; }
    grep -q "manuals built: $built\$" <<<"$out" || fail "$name: manuals built is not $built: $out"
  else
    [ "$rc" != 0 ] || fail "$name: the configure went on without the manuals: $out"
  fi
  if [ -n "$words" ]; then
    case $flat in *"$words"*) ;; *) fail "$name: the output does not say '$words': $out" ;; esac
  else
    case $flat in *"not found"*) fail "$name: a tool is said to be missing: $out" ;; esac
  fi
  [ "$failures" != "$before" ] || echo "ok: $name"
done
[ "$failures" = 0 ] && echo "manual_tools_test: all cases passed"
exit $((failures > 0))
