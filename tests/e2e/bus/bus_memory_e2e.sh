#!/usr/bin/env bash
# End-to-end checks of the memory readouts under Wine: the program's port
# layer and protocols (bus_memory_fixture.exe) read simulated instruments on
# a pty mapped to COM6, and the files they write are compared byte by byte
# with the ones built from the simulators' memories.
# Usage: bus_memory_e2e.sh CHECK BIN_DIR OUTPUT_DIR PTYCOM_DIR
#   dump        two bus meters with memory-adapter units: AllK75toFile writes
#               both entries, the units' page streams at 38400 baud
#   dump_stall  the second meter's unit falls silent in its first page
#               stream: 1001 (one entry written, then a failure) within a
#               bounded time, and the file ends after the first entry
#   line        a model 74C meter at address 2 and a model 73 meter at
#               address 10 (line address 15): their text images
#   line_stall  the 74C meter falls silent in the middle of its memory: no
#               image, result 0, within a bounded time
#   akku        two adapter units spoken to directly, whose blocks fail at
#               38400 baud: clocks set, records and memories read at 19200
#   akku_stall  the second unit falls silent in the middle of a block: the
#               first unit's memory is whole, the second's read fails
#   clocks      two bus meters' clocks set at once to the PC's time with
#               their stamps, and read back
#   clocks_refused  the second meter is in a state that forbids setting the
#               clock: no clock is set at all
#   clear       the second memory meter of the mask cleared, the first kept
#   adapter     the family I driver's adapter callback on two units: both
#               found, then both clocks set (time, date and clock control
#               written)
#   sendmode    each meter's send mode off while never on (its unit's speed
#               left alone), on (the unit's speed saved and set plain) and
#               off (the saved speed given back)
set -u
check=$1
bin=$2
out=$3
ptycom=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
source "$here/../e2e_lib.sh"
work=$(check_temp -d "bus_memory_${check}_XXXX")
trap 'rm -rf "$work"' EXIT
cp "$bin/bus_memory_fixture.exe" "$work/"
cd "$work" || exit 1
export WINEDEBUG=${WINEDEBUG:--all}
failures=0
# The value of KEY=... on the first output line that has it (after FILTER).
field() { grep -- "${2:-$1=}" "$out/$check.out" | head -1 | tr ' ' '\n' | sed -n "s/^$1=//p"; }
run() {  # simulator device, fixture arguments...
  local sim=$1 device=$2
  shift 2
  rm -f "$out/$check.state" "$out/$check.log"
  python3 "$ptycom/$sim" --com COM6 --device "$device" --log "$out/$check.log" -- \
    wine bus_memory_fixture.exe "$@" 2>/dev/null | tr -d '\r' >"$out/$check.out"
  local rc=${PIPESTATUS[0]}
  cat "$out/$check.out"
  expect_eq "fixture ran" "$rc" 0
}
mcheck() { python3 "$here/memory_check.py" "$@" || failures=$((failures + 1)); }
# A silent unit or meter holds the read-out SECONDS at most, as the fixture
# timed the read-out itself (the start of Wine, of the simulator and of the
# fixture is no part of it). The ms field is the one of the first output
# line that has FILTER.
held_at_most() {  # seconds what filter
  local ms
  ms=$(field ms "$3")
  if [ -n "$ms" ] && [ "$ms" -lt $(($1 * 1000)) ]; then echo "ok: $2 held the read-out $ms ms"; else
    fail "$2 held the read-out ${ms:-?} ms, more than $1 s"
  fi
}

case $check in
  dump|dump_stall)
    export VT_BUS_METERS=1,2 VT_AKKU_STATE="$out/$check.state"
    # Meter 1 sends 48 pages; the unit of meter 2 stalls in its third.
    [ "$check" = dump_stall ] && export VT_AKKU_FAULT=stall VT_AKKU_STALL_ADDRESS=2 VT_AKKU_STALL_PAGE=51
    run akku_devices.py busakku dump COM6 BUS.K75
    if [ "$check" = dump ]; then
      expect_eq "entries written" "$(field result)" 2
      expect_eq "both meters taken off the mask" "$(field mask result)" FFFC
      expect_eq "the directory finds both entries" "$(field addresses entries)" 1,2
      mcheck dump "$out/$check.state" BUS.K75 1 2
    else
      expect_eq "failure after one entry" "$(field result)" 1001
      expect_eq "the directory finds the whole entry" "$(field addresses entries)" 1
      mcheck dump "$out/$check.state" BUS.K75 1
      held_at_most 60 "the silent unit" result=
    fi
    cp BUS.K75 "$out/$check.K75" 2>/dev/null
    ;;
  line|line_stall)
    export VT_LINE_METERS=2:74C,10:73 VT_LINE_STATE="$out/$check.state"
    if [ "$check" = line ]; then
      run line_devices.py linemeter line COM6 IMAGE 2 10
      expect_eq "74C image read" "$(field result 'address=2')" 1
      expect_eq "73 image read" "$(field result 'address=10')" 1
      mcheck line "$out/$check.state" IMAGE 2 10
      cp IMAGE.2 IMAGE.10 "$out/" 2>/dev/null
    else
      export VT_LINE_FAULT=stall VT_LINE_STALL_CHUNK=5
      run line_devices.py linemeter line COM6 IMAGE 2
      expect_eq "memory read fails" "$(field result 'address=2')" 0
      expect_eq "no image" "$(field length 'address=2')" 0
      [ -e IMAGE.2 ] && fail "an image was written"
      held_at_most 30 "the silent meter" address=2
    fi
    ;;
  akku|akku_stall)
    export VT_AKKU_UNITS=1,2 VT_AKKU_BLOCKS=6 VT_AKKU_STATE="$out/$check.state"
    if [ "$check" = akku ]; then
      export VT_AKKU_FAULT=slow38400
      run akku_devices.py akku akku COM6 UNITS.BIN
      expect_eq "units found" "$(field detect)" 3
      expect_eq "both clocks set" "$(field clocks)" 3
      expect_eq "unit 1 read whole" "$(field blocks 'unit=1 blocks')" 6
      expect_eq "unit 2 read whole" "$(field blocks 'unit=2 blocks')" 6
      expect_eq "blocks at 19200 baud after the fallback" "$(field speed 'unit=2 blocks')" 1
      mcheck akku "$out/$check.state" UNITS.BIN 1 2
      cp UNITS.BIN "$out/$check.BIN" 2>/dev/null
    else
      export VT_AKKU_FAULT=stall VT_AKKU_STALL_ADDRESS=2 VT_AKKU_STALL_PAGE=9
      run akku_devices.py akku akku COM6 UNITS.BIN
      expect_eq "unit 1 read whole" "$(field blocks 'unit=1 blocks')" 6
      expect_eq "unit 2 read fails" "$(field failed 'unit=2 blocks')" 1
      expect_eq "unit 2 blocks before the silence" "$(field blocks 'unit=2 blocks')" 2
      # The cut block fails at 38400 baud; the fresh block command for
      # 19200 baud goes unanswered: 100 + "no 14-byte answer".
      expect_eq "unit 2 error code" "$(field error 'unit=2 blocks')" 110
      held_at_most 30 "the silent unit" result=
    fi
    ;;
  clocks|clocks_refused)
    export VT_BUS_METERS=1,2 VT_AKKU_STATE="$out/$check.state"
    [ "$check" = clocks_refused ] && export VT_AKKU_METER_STATE=2:22
    run akku_devices.py busakku clocks COM6 1 2
    if [ "$check" = clocks ]; then
      expect_eq "clocks set" "$(field set)" 0
      expect_eq "clocks read with their stamps" "$(field read)" 2
      mcheck clocks "$out/$check.state" "$out/$check.out" 1 2
    else
      expect_eq "setting refused" "$(field set)" 1
      # Time, date and stamp are parameters 0, 1 and 16 (the latch of the
      # read-back, parameter 3, goes out as ever).
      expect_eq "no clock written" "$(python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))["meters"]
print(sum(w in (0, 1, 16) for m in s.values() for w in m.get("writes", [])), [m["set_counter"] for m in s.values()])' \
        "$out/$check.state")" "0 [8, 8]"
    fi
    ;;
  clear)
    export VT_BUS_METERS=1,2 VT_AKKU_STATE="$out/$check.state"
    # Mask bit 1: the second memory meter found, the one at address 2.
    run akku_devices.py busakku clear COM6 2 1 2
    expect_eq "one meter cleared" "$(field result)" 1
    expect_eq "meter 1 keeps its memory" "$(field blocks 'address=1 ')" 48
    expect_eq "meter 2 is empty" "$(field blocks 'address=2 ')" 0
    ;;
  sendmode)
    export VT_BUS_METERS=1,2 VT_AKKU_STATE="$out/$check.state"
    run akku_devices.py busakku sendmode COM6 1 2
    for a in 1 2; do
      expect_eq "meter $a off before on" "$(field first_off "address=$a first_off")" 1
      expect_eq "meter $a on" "$(field on "address=$a on=")" 1
      expect_eq "meter $a off" "$(field off "address=$a off=")" 1
    done
    expect_eq "all on" "$(field all_on)" 1
    # The unit's speed and mode as written: plain while sending, then the
    # saved 9600 baud in mode 1 again; nothing before anything was saved.
    expect_eq "units' speed writes" "$(python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))["meters"]
print(" ".join("%s:%s" % (a, m["unit_speed_writes"]) for a, m in sorted(s.items())) + " sending=%d" % sum(m["sending"] for m in s.values()))' "$out/$check.state")" \
      "1:[[0, 0], [0, 1]] 2:[[0, 0], [0, 1]] sending=0"
    ;;
  adapter)
    export VT_AKKU_UNITS=1,2 VT_AKKU_STATE="$out/$check.state"
    run akku_devices.py akku adapter COM6
    expect_eq "units found" "$(field detect)" 1
    expect_eq "clocks set" "$(field clocks)" 1
    # Each unit took the time (no longer the simulator's 12:34:56), the date
    # with its flag 7 and the clock control with its closing 7.
    expect_eq "units' clocks" "$(python3 -c 'import json,sys; s=json.load(open(sys.argv[1]))
print(" ".join("%s:%d%d%d" % (u["number"], u["params"]["0"] != [0, 0, 6, 5, 4, 3, 2, 1], u["params"]["1"][1] == 7,
                                 u["params"]["14"][7] == 7) for u in s["units"].values()))' "$out/$check.state")" "1:111 2:111"
    ;;
  *) fail "unknown check $check" ;;
esac
verdict "all $check checks passed"
