// The X-Y point build with N = 1000 over a recording of 1,000,000 records of
// 10 channels (family I) with three slots, one of them calculated, against
// reading and decoding the same records with the data-file access alone. The
// window starts in the middle of the file; records that show the same as the
// point before add no point, so the build reads on until it has N points, and
// the read runs over the records the build read. The record cache is dropped
// before every run of either.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "benchmarks/bench_recording.h"
#include "core/datafile/sample_codec.h"
#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "core/settings/settings_state.h"
#include "views/common/view_data_host.h"
#include "views/common/view_state.h"
#include "views/xy/xy_points.h"

namespace {

constexpr int32_t kPoints = 1000;
constexpr int32_t kFirst = bench_recording::kRecords / 2;

void EnsureOpenFile() {
  static bool done = false;
  if (done) return;
  bench_recording::OpenRecording();
  ProgramRecorderHost().fileMode = 1;
  ProgramRecorderHost().programState = 1;
  // #A = CH1 + CH2, shown as Y2.
  if (AllocCalcTokens(1) != 1) std::abort();
  CompiledToken tokens[kMaxFormulaTokens];
  const int count = CompileFormula(nullptr, "CH1+CH2", tokens);
  if (count <= 0 || PutCalcDefinition(0, "SUM", "CH1+CH2", "V", tokens, count) != 0) std::abort();
  Settings().XyRecorder.PointCount = kPoints;
  if (AllocXyRecBuffers() != 1) std::abort();
  XyState() = XyRecState();
  XySlotList& slots = XyShownSlots();
  slots = XySlotList();
  slots.Slots[0] = {0, 1, 1};
  slots.Slots[1] = {1, 1, 1};
  slots.Slots[2] = {kInputChannels, 1, 1};
  slots.Count = 3;
  done = true;
}

void BM_BuildXyPoints(benchmark::State& state) {
  EnsureOpenFile();
  for (auto _ : state) {
    DropRecordCache();
    ViewPosition() = kFirst;
    ResetXyRecorder();
    BuildXyRecPoints();
  }
  if (XyState().Head == XyState().Tail) state.SkipWithError("no points built");
  state.counters["records"] = XyState().LastRecordRead - kFirst + 1;
}
BENCHMARK(BM_BuildXyPoints)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The records the build read, and their two input channels' mean values
// decoded.
void BM_ReadAndDecodeWindow(benchmark::State& state) {
  EnsureOpenFile();
  ViewPosition() = kFirst;
  ResetXyRecorder();
  BuildXyRecPoints();
  const int32_t last = XyState().LastRecordRead;
  state.counters["records"] = last - kFirst + 1;
  ProgramYtHost& host = ProgramRecorderHost();
  SampleValue v[2];
  for (auto _ : state) {
    DropRecordCache();
    double sum = 0;
    for (int32_t n = kFirst; n <= last; ++n) {
      if (host.ReadRecord(n) != 1) std::abort();
      host.RecordValue(0, 1, &v[0]);
      host.RecordValue(1, 1, &v[1]);
      sum += v[0].Mantissa + v[1].Mantissa;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadAndDecodeWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
