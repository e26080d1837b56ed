// The Y-t plot build on a recording of 1,000,000 records of 10 channels
// (family I), against reading the same records with the data-file access
// alone: a 400-point window over the whole file with the mean trace (400
// records) and with the minimum and maximum traces (every record), and one
// zoom step (the window search, the point map and the build). Every record
// holds readings different from the record before. BM_ReadAllRecords, the
// records one by one through GetDataRecord as every reader of the program
// gets them, is the measure the build is held to.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "benchmarks/bench_recording.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"

namespace {

using bench_recording::kRecords;

// Opens the recording once and lays the recorder out over the whole file
// with six traces.
void EnsureOpenFile() {
  static bool done = false;
  if (done) return;
  bench_recording::OpenRecording();
  ProgramRecorderHost().fileMode = 1;
  ProgramRecorderHost().programState = 1;
  if (!AllocRecorderBuffers()) std::abort();
  ResetRecorder();
  YtRecorderState& s = YtState();
  s.PlotLeft = 60;
  s.PlotRight = 461;
  s.PlotMidY = 200;
  s.PlotHalfHeight = 180;
  s.TraceCount = 6;
  for (int t = 0; t < 6; ++t) YtTraces().Slots[t] = {t, 1, 1};
  InitRecorderTimeAxis(1);
  done = true;
}

void WholeWindow() {
  SetTimeWindow(YtState().FirstTime, YtState().LastTime);
  if (FindWindowRecords() != 1) std::abort();
  BuildPointRecordMap();
  LayoutPointColumns();
}

void BM_BuildMeanTrace(benchmark::State& state) {
  EnsureOpenFile();
  YtOptions().SubTraceMask = 2;
  WholeWindow();
  for (auto _ : state) {
    DropRecordCache();
    BuildYtPlot();
  }
}
BENCHMARK(BM_BuildMeanTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPointRecords(benchmark::State& state) {
  EnsureOpenFile();
  WholeWindow();
  static uint8_t record[kMaxRecordBytes];
  for (auto _ : state) {
    DropRecordCache();
    double sum = 0;
    for (int p = 0; p < YtState().PointCount; ++p) {
      if (GetDataRecord(ViewPosition() + YtBuffers().YtPointRecord[p], record, 1) != 1) std::abort();
      sum += record[Recording().fieldOffsets[5] + 2];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadPointRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildMinMaxTraces(benchmark::State& state) {
  EnsureOpenFile();
  YtOptions().SubTraceMask = 7;
  WholeWindow();
  for (auto _ : state) {
    DropRecordCache();
    BuildYtPlot();
  }
  YtOptions().SubTraceMask = 2;
}
BENCHMARK(BM_BuildMinMaxTraces)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadAllRecords(benchmark::State& state) {
  EnsureOpenFile();
  static uint8_t record[kMaxRecordBytes];
  for (auto _ : state) {
    DropRecordCache();
    double sum = 0;
    for (int n = 0; n < kRecords; ++n) {
      if (GetDataRecord(n, record, 1) != 1) std::abort();
      sum += record[Recording().fieldOffsets[5] + 2];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadAllRecords)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same records as runs straight from the record cache, as the plot
// build's minimum and maximum read them: the cost of the reads alone,
// without the copy of every record.
void BM_ReadAllRecordRuns(benchmark::State& state) {
  EnsureOpenFile();
  for (auto _ : state) {
    DropRecordCache();
    double sum = 0;
    const int size = Recording().recordSize;
    for (int n = 0; n < kRecords;) {
      int32_t count = kRecords - n;
      const uint8_t* run = GetDataRecordRun(n, &count);
      if (count <= 0) std::abort();
      for (int i = 0; i < count; ++i) sum += run[i * size + Recording().fieldOffsets[5] + 2];
      n += count;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadAllRecordRuns)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One zoom step in and out again on the whole file: the window search, the
// point map and the build, as the recorder does after a zoom command.
void BM_ZoomStep(benchmark::State& state) {
  EnsureOpenFile();
  YtOptions().SubTraceMask = 2;
  WholeWindow();
  int command = kZoomIn2;
  for (auto _ : state) {
    if (!ZoomCommand(command)) command = command == kZoomIn2 ? kZoomOut2 : kZoomIn2, ZoomCommand(command);
    if (FindWindowRecords() != 1) std::abort();
    BuildPointRecordMap();
    LayoutPointColumns();
    BuildYtPlot();
    command = command == kZoomIn2 ? kZoomOut2 : kZoomIn2;
  }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
