// Decoding the largest bus-meter memory (4064 blocks of 128 bytes) against a
// plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "readout/meter_decoder.h"

namespace {

constexpr size_t kBlocks = 4064;
constexpr size_t kImageBytes = 8 + kBlocks * 128;

// A memory full of one recording: 1 s voltage samples stored as one-code
// differences, with a time group now and then, as a meter writes them.
const std::vector<uint8_t>& LargestImage() {
  static std::vector<uint8_t> image;
  if (!image.empty()) return image;
  std::vector<uint8_t> codes;
  auto group = [&codes](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) codes.push_back(static_cast<uint8_t>((v >> (4 * i)) & 15));
  };
  codes.push_back(15);
  codes.push_back(7);
  group(1, 3);   // recording code
  group(1, 2);   // type 1
  group(10, 2);  // 1 s
  group(0, 1);   // shift
  group(4, 2);
  group(2, 1);
  group(25, 2);
  group(0x36F, 4);  // range 3, range info 0
  codes.push_back(14);
  group(0x12345670, 7);  // time group, one omitted digit
  group(0x1E8480, 6);    // absolute value 500000 (register 1000000)
  const size_t total = (kImageBytes - 8) * 2;
  uint32_t n = 0;
  while (codes.size() + 4 < total) {
    if (++n % 256 == 0) {
      codes.push_back(14);  // time group of one digit
      codes.push_back(static_cast<uint8_t>(n / 256 % 10));
    }
    codes.push_back(static_cast<uint8_t>(n * 5 % 8));  // small differences up and down
  }
  image.assign(kImageBytes, 0);
  const int32_t last = static_cast<int32_t>(codes.size()) - 1;
  std::memcpy(image.data(), &last, 4);
  for (size_t i = 0; i < codes.size(); ++i)
    image[8 + i / 2] |= static_cast<uint8_t>(codes[i] << ((i & 1) * 4));
  return image;
}

void BM_DecodeLargestMeterImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargestImage();
  int64_t samples = 0;
  for (auto _ : state) {
    MeterImageDecoder* d = nullptr;
    const int count = OpenImageDecoder(image.data(), image.size(), &d, 0);
    if (count != 1) state.SkipWithError("the image holds no recording");
    SelectDecodedRecording(0, d);
    char text[kDecodedTextSize];
    double time;
    MeterSampleInfo info;
    int64_t n = 0;
    while (NextDecodedSample(text, &time, &info, d) < kDecodeEnd) ++n;
    benchmark::DoNotOptimize(text);
    FreeMeterDecoder(d);
    samples += n;
    state.counters["samples_per_image"] = static_cast<double>(n);
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_DecodeLargestMeterImage)->Unit(benchmark::kMillisecond);

// The same bytes, only read: every byte summed.
void BM_ReadLargestMeterImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargestImage();
  for (auto _ : state) {
    uint64_t sum = std::accumulate(image.begin(), image.end(), uint64_t{0});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ReadLargestMeterImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
