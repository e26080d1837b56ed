// Decoding the largest bus-meter memory (4064 blocks of 128 bytes) against a
// plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "benchmarks/largest_meter_image.h"
#include "readout/meter_decoder.h"

namespace {

using bench::LargestImage;

// Each decoding pass opens a decoder on the shared image, selects its first recording, pulls
// samples until the return code reaches kDecodeEnd and frees the decoder again. The second
// benchmark only sums the same bytes, and as both report bytes by image size, their rates compare
// directly.
void BM_DecodeLargestMeterImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargestImage();
  int64_t samples = 0;
  for (auto _ : state) {
    MeterImageDecoder* d = nullptr;
    // Opening lies inside the timed loop, so the rate covers a whole readout and not just the
    // sample calls.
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
  // The total over all passes, which the library divides by the elapsed time; samples_per_image
  // keeps the count of a single pass.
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
    // Without a use of the sum the compiler could remove the read being measured.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ReadLargestMeterImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
