// Throughput of the LHA extractor's -lh5- decoder on a 10 MB package (text,
// record-like binary data and incompressible bytes, as an installer's files
// are), against copying the same bytes in the same 8 KB pieces in the same
// run. Each reports the bytes of unpacked data per second; the goal for the
// decoder is 20 MB/s at least. A third benchmark adds the member's CRC and
// the archive's headers (the whole extraction into memory), which also shows
// that the decoded bytes are right: the CRC must match.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/update/lha_extract.h"
#include "tools/lha_pack/lha_writer.h"

namespace {

constexpr size_t kPackageBytes = 10 * 1000 * 1000;

std::vector<uint8_t> PackageData() {
  std::mt19937 rng(11);
  static const char* words[] = {"Measurement ", "channel ", "range ", "voltage ", "\r\n", "0.000 ", "setup ",
                                "VELTD_I.DLL ", "MULTIENG.DLS "};
  std::vector<uint8_t> data;
  data.reserve(kPackageBytes);
  while (data.size() < kPackageBytes) {
    switch ((data.size() / 65536) % 3) {
      case 0:  // text
        for (const char* w = words[rng() % 9]; *w; ++w) data.push_back(static_cast<uint8_t>(*w));
        break;
      case 1: {  // records of a program's tables: mostly equal, a few bytes vary
        uint8_t record[24] = {0x4D, 0x5A, 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0};
        record[16] = static_cast<uint8_t>(rng());
        record[20] = static_cast<uint8_t>(rng() & 7);
        data.insert(data.end(), record, record + sizeof record);
        break;
      }
      default: data.push_back(static_cast<uint8_t>(rng())); break;
    }
  }
  data.resize(kPackageBytes);
  return data;
}

struct Package {
  std::vector<uint8_t> data = PackageData();
  std::vector<uint8_t> packed = Lh5Compress(data.data(), data.size());
  std::vector<uint8_t> archive = LhaPackArchive({LhaPackMember{"setup.bin", data}});
};
const Package& ThePackage() {
  static const Package package;
  return package;
}

class NullOutput : public LhaOutput {
 public:
  int Create(const char*) override { return 1; }
  int Write(const void* data, int n) override {
    benchmark::DoNotOptimize(data);
    written += n;
    return 1;
  }
  void Close() override {}
  void SetTime(uint16_t, uint16_t) override {}
  void Remove() override {}
  long written = 0;
};

void BM_DecodeLh5(benchmark::State& state) {
  const Package& p = ThePackage();
  static uint8_t window[kLhaWindowSize];
  for (auto _ : state) {
    LhaMemoryInput in(p.packed.data(), p.packed.size());
    StartLh5(in, static_cast<uint32_t>(p.packed.size()));
    for (size_t left = p.data.size(); left > 0;) {
      const int piece = left < kLhaWindowSize ? static_cast<int>(left) : kLhaWindowSize;
      if (DecodeLh5(piece, window) != piece) state.SkipWithError("decoding failed");
      benchmark::DoNotOptimize(window);
      left -= static_cast<size_t>(piece);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.data.size()));
  state.counters["packed_bytes"] = static_cast<double>(p.packed.size());
}

// The reference: the same bytes copied through the same 8 KB buffer.
void BM_CopySameBytes(benchmark::State& state) {
  const Package& p = ThePackage();
  static uint8_t window[kLhaWindowSize];
  for (auto _ : state) {
    for (size_t at = 0; at < p.data.size(); at += kLhaWindowSize) {
      const size_t piece = std::min(static_cast<size_t>(kLhaWindowSize), p.data.size() - at);
      memcpy(window, p.data.data() + at, piece);
      benchmark::DoNotOptimize(window);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.data.size()));
}

void BM_ExtractArchiveInMemory(benchmark::State& state) {
  const Package& p = ThePackage();
  for (auto _ : state) {
    LhaMemoryInput in(p.archive.data(), p.archive.size());
    NullOutput out;
    if (ExtractArchiveFrom(in, out) != 1) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(out.written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.data.size()));
}

BENCHMARK(BM_DecodeLh5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractArchiveInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
