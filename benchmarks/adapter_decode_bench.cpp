// Decoding a full 128 KB adapter unit from its image file against reading
// the same bytes through the same 2,000-byte window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "readout/adapter_decoder.h"
#include "tests/readout/adapter_mda_builder.h"

namespace {

// A full unit: readings every 0.5 s with time stamps, mode blocks and page
// ends, written once into a temporary image file.
const std::string& FullUnitFile() {
  static std::string path;
  if (!path.empty()) return path;
  AdapterStreamEncoder enc(false, 0);
  AdapterStreamEncoder::Header h;
  h.rate = 3;
  enc.BlockHeader(h);
  enc.Stamp(8, 0, 0, 0);
  enc.Mode(2, false);
  std::mt19937 random(3);
  int value = 1000;
  for (int i = 0; enc.Nibbles().size() < 2 * 131000; ++i) {
    if (i % 40 == 0 && i) {
      const int half = 8 * 3600 * 2 + i;
      enc.Stamp(half / 7200 % 24, half / 120 % 60, half / 2 % 60, half % 2 * 8);
    }
    value += int(random() % 2001) - 1000;
    if (value > 30000 || value < -30000) value /= 2;
    enc.Value(value);
    if (enc.BytesToPageEnd() < 12) enc.PageEnd();
  }
  const std::vector<uint8_t> bytes = MdaFileOf(enc);
  path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/adapter_bench.MDA";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

int Stop(void*, int) { return -1; }

void BM_DecodeFullAdapterUnit(benchmark::State& state) {
  StdioImageFile file;
  if (!file.Open(FullUnitFile().c_str()) || AllocAkkuWindows() != 1) {
    state.SkipWithError("no image file");
    return;
  }
  ImageFileAccess* files[1] = {&file};
  static AkkuUnit slots[kSourceSlots];
  OpenAdapterImages(files, 1, nullptr, SourceSlots(), slots);
  const AdapterDecodeContext ctx{files, 1, slots, 0.05, true, &Stop, nullptr};
  int64_t samples = 0;
  for (auto _ : state) {
    int64_t n = 0;
    for (int r = StartBlockDecode(ctx, 0, 0); r > 0; r = DecodeNextSample(ctx, 0)) ++n;
    benchmark::DoNotOptimize(SourceSlots()[0].Mantissa);
    samples += n;
    state.counters["samples_per_unit"] = double(n);
  }
  state.counters["samples_per_s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFullAdapterUnit)->Unit(benchmark::kMillisecond);

// The same file read through a 2,000-byte window, every byte summed.
void BM_ReadFullAdapterUnit(benchmark::State& state) {
  StdioImageFile file;
  if (!file.Open(FullUnitFile().c_str())) {
    state.SkipWithError("no image file");
    return;
  }
  const int64_t size = file.Size();
  uint8_t window[kAkkuWindowSize];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int64_t at = 0; at < size; at += kAkkuWindowSize) {
      const int n = file.ReadSome(at, window, kAkkuWindowSize);
      for (int i = 0; i < n; ++i) sum += window[i];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadFullAdapterUnit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
