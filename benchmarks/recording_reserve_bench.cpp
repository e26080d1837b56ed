// The cost of taking a recording's room on the disk when it starts, for the
// largest recording the settings allow: 10,000,000 records (the largest
// "size") of the 6 channels of family I (99 bytes a record), a file of
// 990,000,256 bytes. Set against writing a file of the same size plainly in
// 1 MiB blocks, in the same run. The reservation is the system's allocation
// where it has one (here), else the same bytes written as zeros, which costs
// what the plain write costs. MDF_BENCH_DIR chooses the folder (/tmp).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "benchmarks/bench_recording.h"
#include "common/file_helpers.h"

namespace {

constexpr int kRecords = 10000000;

// The view benchmarks' host, with the largest ring.
class ReserveHost : public bench_recording::BenchHost {
 public:
  int RingSizeSetting() override { return kRecords; }
};

const char* Folder() { return bench_recording::Folder(); }

void Setup() {
  static ReserveHost* host = [] {
    auto* h = new ReserveHost;
    SetDataFileHost(h);
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    M_Init();
    AllocChannelTable();
    SetLiveMask(0x3F);
    return h;
  }();
  (void)host;
}

int64_t FileBytes() {
  return static_cast<int64_t>(kRecords + 1) * Recording().recordSize + Recording().headerLength;
}

// The start of the recording: the temporary file made and its ring taken.
void BM_ReserveLargestRecording(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    Recording() = RecordingInfo{};
    Recording().state = 2;
    if (WriteRecordingRecords(0) != 0) std::abort();
    state.PauseTiming();
    if (FileBytes() != 990000256) std::abort();
    FileDelete(Recording().fullPath);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_ReserveLargestRecording)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The yardstick: a new file of the same size written in 1 MiB blocks.
void BM_PlainWriteReference(benchmark::State& state) {
  const int64_t size = 990000256;
  const std::string path = std::string(Folder()) + "/reserve_bench_plain.tmp";
  std::vector<char> block(1 << 20, 0);
  for (auto _ : state) {
    FileHandle f = FileOpenWrite(path.c_str(), nullptr, 1);
    if (f == kNoFile) std::abort();
    for (int64_t left = size; left > 0;) {
      const int n = left < static_cast<int64_t>(block.size()) ? static_cast<int>(left) : static_cast<int>(block.size());
      if (FileWrite(f, block.data(), n) != n) std::abort();
      left -= n;
    }
    FileClose(f);
    state.PauseTiming();
    FileDelete(path.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PlainWriteReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
