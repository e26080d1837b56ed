// The Y-t plot build on a recording of 1,000,000 records of 10 channels
// (family I), against reading the same records with the data-file access
// alone: a 400-point window over the whole file with the mean trace (400
// records) and with the minimum and maximum traces (every record), and one
// zoom step (the window search, the point map and the build). Every record
// holds readings different from the record before. BM_ReadAllRecords, the
// records one by one through GetDataRecord as every reader of the program
// gets them, is the measure the build is held to.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/channel_model.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kStep = 149;

const char* Folder() {
  const char* folder = std::getenv("MDF_BENCH_DIR");
  return folder ? folder : "/tmp";
}

class BenchHost : public DataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 1;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    std::snprintf(out, 261, "%s/yt_bench_saved.mdf", Folder());
    return 1;
  }
  double BegTime() override { return 1e9; }
  void SetBegTime(double) override {}
  int MakeTempFileName(const char* prefix, char* out) override {
    std::snprintf(out, 261, "%s/yt_bench_%.3s.tmp", Folder(), prefix);
    FileClose(FileOpenWrite(out, nullptr, 1));
    return 1;
  }
  int WriteFileSettings(const char* path) override {
    FileHandle f = FileOpenWrite(path, nullptr, 1);
    if (f == kNoFile) return -1;
    FileClose(f);
    return 0;
  }
  int QueueHead() override { return head; }
  int QueueTail() override { return tail; }
  void SetQueueTail(int t) override { tail = t; }
  double QueueTime(int slot) override { return times[slot]; }
  const SampleValue* QueueLine(int channel, int slot, int line) override { return &values[slot][channel][line]; }
  int RingSizeSetting() override { return kRecords; }

  int head = 0, tail = 0;
  double times[150] = {};
  SampleValue values[150][10][3] = {};
};

// Records and saves the file once, opens it and lays the recorder out over
// the whole file with six traces.
void EnsureOpenFile() {
  static bool done = false;
  if (done) return;
  auto* h = new BenchHost;
  SetDataFileHost(h);
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  M_Init();
  AllocChannelTable();
  for (int c = 0; c < 10; ++c) m.DisplayDigits[c] = 6;
  SetLiveMask(0x3FF);
  Recording() = RecordingInfo{};
  Recording().state = 2;
  if (WriteRecordingRecords(0) != 0) std::abort();
  long k = 0;
  while (k < kRecords) {
    const int n = kRecords - k < kStep ? static_cast<int>(kRecords - k) : kStep;
    for (int i = 0; i < n; ++i) {
      h->times[h->tail] = (k + i) * 0.01;
      // Every record holds new readings, as a live signal gives them, so no
      // record repeats the one before it.
      for (int c = 0; c < 10; ++c)
        for (int l = 0; l < 3; ++l) {
          SampleValue& v = h->values[h->tail][c][l];
          const int x = static_cast<int>(((k + i) * 7 + c * 13 + l * 5) % 1000000);
          v.State = kStateValid;
          v.Range = 4;
          v.DecPos = 4;
          std::snprintf(v.Text, sizeof v.Text, " %04d.%02d", x / 100 % 10000, x % 100);
          v.Mantissa = x;
        }
      h->tail = (h->tail + 1) % 150;
    }
    if (WriteRecordingRecords(n) != 0) std::abort();
    h->head = h->tail;
    k += n;
  }
  if (WriteRecordingRecords(-1) != 0) std::abort();
  if (SaveRecording(nullptr, 0) != kSaveDone) std::abort();
  Recording().state = 1;
  SetFileMask(0x3FF);
  if (GetDataRecord(-1, RecordBuffer(), 0) != 0) std::abort();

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
