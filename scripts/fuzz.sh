#!/usr/bin/env bash
# Builds the libFuzzer targets (the readout's decoders and adapter image files, the family I scanner
# decoder, the family K memory data file, the family O dump file, the
# update's LHA extractor and release index) with clang
# (-fsanitize=fuzzer,address) and runs each for a bounded time. Not part of CI.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: no fuzzing (apt-get install clang)" >&2
  exit 0
fi
out="$root/build/fuzz"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
# The libraries with coverage instrumentation, then one program per target.
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVT_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" >/dev/null
cmake --build "$out" -j3 --target vt_readout vt_family_i vt_family_k vt_family_o lha_pack
libs=("$out/readout/libvt_readout.a" "$out/acquisition/libvt_acquisition.a" "$out/core/libvt_core.a" "$out/common/libvt_common.a")
targets=(METER_IMAGE TEXT_IMAGE VALUE_TEXT ADAPTER_IMAGE)
for t in "${targets[@]}"; do
  name=$(echo "$t" | tr 'A-Z' 'a-z')
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer $san -DFUZZ_$t -I"$root" "$root/fuzz/readout_fuzz.cpp" \
    "${libs[@]}" -lpthread -o "$out/fuzz_$name"
done
# The family I driver's scanner memory decoder.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer $san -I"$root" "$root/fuzz/scan_fuzz.cpp" \
  "$out/drivers/family_i/portable/libvt_family_i.a" -o "$out/fuzz_scan_image"
targets+=(SCAN_IMAGE)
# The family K memory data file: whole files and single loaded records.
for t in MDV_FILE RECORD; do
  name=$(echo "$t" | tr 'A-Z' 'a-z')
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer $san -DFUZZ_$t -I"$root" "$root/fuzz/family_k_fuzz.cpp" \
    "$out/drivers/family_k/libvt_family_k.a" "$out/common/libvt_common.a" -o "$out/fuzz_$name"
  targets+=("$t")
done
# The family O dump file: whole files (directory, blocks, items) and single
# loaded blocks.
for t in MDN_FILE MDN_BLOCK; do
  name=$(echo "$t" | tr 'A-Z' 'a-z')
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer $san -DFUZZ_$t -I"$root" "$root/fuzz/family_o_fuzz.cpp" \
    "$out/drivers/libvt_family_o.a" "$out/common/libvt_common.a" -o "$out/fuzz_$name"
  targets+=("$t")
done
# The update: the LHA extractor on an archive in memory, the release index.
for t in LHA_ARCHIVE UPDATE_INDEX; do
  name=$(echo "$t" | tr 'A-Z' 'a-z')
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer $san -DFUZZ_$t -I"$root" "$root/fuzz/update_fuzz.cpp" \
    "$out/core/libvt_core.a" "$out/common/libvt_common.a" -o "$out/fuzz_$name"
  targets+=("$t")
done
status=0
for t in "${targets[@]}"; do
  name=$(echo "$t" | tr 'A-Z' 'a-z')
  corpus="$out/corpus_$name"
  mkdir -p "$corpus"
  # Seeds: a text memory of a line-protocol meter and of a logger.
  if [ "$name" = text_image ]; then
    printf '\001RECK73:\r\nSE: 0.5\r\nVDC\r\n01.02.24 10:00:00 1.000\r\n01.02.24 10:00:01,5 OL\r\nTEMP F %32s\r\n' S \
      >"$corpus/seed_line_meter"
    printf '\001RECVMV:\r\nREC: LOG1\r\nSE: 1\r\nVACDC\r\n01.02.24 10:00:00 3 230.1\r\nS:\r\nM: IDC\r\n' \
      >"$corpus/seed_logger"
  fi
  if [ "$name" = scan_image ]; then
    # A recording of two channels from the test tree's encoder.
    printf '\x43\x00\x00\x80\x7F\x01\xB0\xE1\xC0\x00\x10\x50\x1A\x10\x10\x10\x40\x00\x00\x18\x0E\x00\x00\x0A\x6F\x04\xD0\x07\x00\x1F\x14\xF8\x46\xF0\x0B\x00\x00\x5B' \
      >"$corpus/seed_recording"
  fi
  if [ "$name" = mdv_file ] || [ "$name" = record ]; then
    # The memory data file of the test tree's two simulated loggers, and its
    # first record as loaded.
    gen="$root/tests/win/family_k/logger_memory.py"
    python3 "$gen" config "$out/famk_config.json"
    python3 "$gen" golden "$corpus/seed_file" "$out/famk_config.json"
    [ "$name" = mdv_file ] || { python3 - "$corpus/seed_file" >"$corpus/seed_record" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
length = struct.unpack_from("<I", data, 10)[0]
record = bytearray(data[14:14 + length])
record[199] = 6
sys.stdout.buffer.write(record)
PY
      rm "$corpus/seed_file"; }
  fi
  if [ "$name" = mdn_file ] || [ "$name" = mdn_block ]; then
    # The dump file of the memory test's meters 2 and 9 (worked out from their
    # banks), or its first block as loaded.
    python3 "$root/tests/win/family_o/k76_memory.py" golden "$corpus/seed_file" 2 9
    [ "$name" = mdn_file ] || { python3 - "$corpus/seed_file" >"$corpus/seed_block" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offsets = list(struct.unpack_from("<17i", data, 14))
block = bytearray(struct.pack("<hi", 1, 0)) + struct.pack("<i", offsets[0])
block += struct.pack("<16i", *[o - offsets[0] for o in offsets[1:]]) + data[offsets[0]:offsets[16]]
sys.stdout.buffer.write(bytes(block))
PY
      rm "$corpus/seed_file"; }
  fi
  if [ "$name" = lha_archive ]; then
    # Archives of the test tree's writer: both methods, small blocks, an
    # extended header, matches at the window's end.
    seeds=$(mktemp -d)
    printf 'Veltrano 6.23\r\nrelease notes\r\n' >"$seeds/readme.txt"
    head -c 3000 /dev/urandom >"$seeds/random.bin"
    for i in 1 2 3 4 5 6 7 8; do cat "$seeds/readme.txt"; done >"$seeds/text.txt"
    "$out/bin/lha_pack" "$corpus/seed_lh5" "$seeds/readme.txt" -x "$seeds/text.txt" >/dev/null
    "$out/bin/lha_pack" "$corpus/seed_mixed" -b 7 "$seeds/text.txt" -0 "$seeds/random.bin" >/dev/null
    "$out/bin/lha_pack" "$corpus/seed_random" "$seeds/random.bin" >/dev/null
    rm -rf "$seeds"
  fi
  if [ "$name" = update_index ]; then
    printf '; releases\r\nhttp://h/dl/ZV1S622.ZIP\r\nhttp://h/dl/ZV1S623.ZIP\r\nhttp://h/dl/zv1s700.zip\n\0ZV1S2001.ZIP\n' \
      >"$corpus/seed_index"
  fi
  if [ "$name" = value_text ]; then
    printf '\002\000-12.345E-3' >"$corpus/seed_value"
    printf '\046\002OL' >"$corpus/seed_overload"
  fi
  echo "== fuzz_$name, ${seconds}s"
  (cd "$out" && "./fuzz_$name" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$corpus") >"$out/fuzz_$name.log" 2>&1 || status=1
  grep -E "^stat::number_of_executed_units|^stat::new_units_added|ERROR|SUMMARY" "$out/fuzz_$name.log" || true
done
exit $status
