#!/usr/bin/env bash
# The test tree's LHA writer against an independent decoder: Debian's lhasa
# lists, tests (CRC) and extracts what lha_pack writes, byte for byte: every
# method, block size, an extended header and matches at the window's end.
# Usage: lha_pack_lhasa.sh LHA_PACK
set -u
pack=$1
command -v lhasa >/dev/null || { echo "FAIL: lhasa is not installed (scripts/install-deps.sh)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/lha_pack_lhasa_XXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir in
: >in/empty.bin
printf 'A' >in/one.bin
head -c 70000 /dev/urandom >in/random.bin
head -c 100000 /dev/zero >in/zeros.bin
python3 - <<'PY'
import random
random.seed(3)
words = ["voltage ", "current ", "range ", "ohm ", "hold\r\n", "12.345 ", "OL "]
open("in/text.txt", "w").write("".join(random.choice(words) for _ in range(60000)))
unit = bytes(random.getrandbits(8) for _ in range(8192))
open("in/window.bin", "wb").write(unit * 5)  # matches exactly 8,192 bytes back
PY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # NAME [lha_pack arguments]
  local name=$1
  shift
  rm -rf out && mkdir out
  "$pack" "$name.lzh" "$@" >/dev/null || { fail "$name: lha_pack $*"; return; }
  lhasa l "$name.lzh" >"$name.list" 2>&1 || fail "$name: lhasa cannot list it: $(cat "$name.list")"
  lhasa t "$name.lzh" >"$name.test" 2>&1 || fail "$name: lhasa test failed: $(tr '\r' '\n' <"$name.test" | tail -3)"
  (cd out && lhasa xq "../$name.lzh") >/dev/null 2>&1 || fail "$name: lhasa cannot extract it"
  local f
  for f in "$@"; do
    case $f in in/*) cmp -s "$f" "out/${f#in/}" || fail "$name: ${f#in/} differs after lhasa" ;; esac
  done
  [ "$failures" = 0 ] && echo "ok: $name"
}
all=(in/empty.bin in/one.bin in/random.bin in/zeros.bin in/text.txt in/window.bin)
check lh5 "${all[@]}"
check stored -0 "${all[@]}"
check blocks-of-100 -b 100 "${all[@]}"
check blocks-of-1 -b 1 in/one.bin in/text.txt
check extended -x in/text.txt -0 -x in/random.bin in/window.bin
[ "$failures" = 0 ] || exit 1
echo "all lhasa checks passed"
