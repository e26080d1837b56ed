// The logger's text export of a recording of 1,000,000 records of 10
// channels (family I, one column per channel), written to a file, against
// copying the recording's file as it is. The bytes/second counters give the
// text rate of the export and the copy rate of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/channel_model.h"
#include "views/logger/logger_export.h"
#include "views/logger/logger_host.h"
#include "views/logger/logger_view.h"
#include "views/common/view_data_host.h"

namespace {

// Both benchmarks run on one data file that EnsureOpenFile builds on first use and leaves open as
// the logger's data. It fills a small queue in BenchHost, has the recording writer drain it batch
// by batch, saves the result under g_saved and selects ten logger columns. The export then goes
// through the logger's record access into a text file, while the copy moves the saved file's raw
// bytes with stdio. Setup failures abort, because a rate from a partial recording would mean
// nothing.
constexpr int kRecords = 1000000;
// One less than the queue's 150 slots: a batch of 150 would bring the tail round to the head
// again, and a full queue would look like an empty one.
constexpr int kStep = 149;

const char* Folder() {
  const char* folder = std::getenv("MDF_BENCH_DIR");
  return folder ? folder : "/tmp";
}

char g_saved[261];  // a path as the save dialog hands it back

class BenchHost : public SettingsDataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 1;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    // Copies the whole 261-byte array, not just the string, so the caller's buffer must have room
    // for that much. EnsureOpenFile has to fill g_saved before anything is saved.
    std::memcpy(out, g_saved, sizeof g_saved);
    return 1;
  }
  double BegTime() override { return 1e9; }
  void SetBegTime(double) override {}
  int MakeTempFileName(const char* prefix, char* out) override {
    std::snprintf(out, 261, "%s/log_bench_%.3s.tmp", Folder(), prefix);
    // Creates the file empty, so the name already exists on disk when the caller gets it.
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
  // The slot is ignored: readings stay the same for the whole recording and only QueueTime differs
  // between slots.
  const SampleValue* QueueLine(int channel, int slot, int line) override { return &values[channel][line]; }
  int RingSizeSetting() override { return kRecords; }

  int head = 0, tail = 0;
  double times[150] = {};
  SampleValue values[10][3] = {};
};

void EnsureOpenFile() {
  static bool done = false;
  if (done) return;
  // snprintf returns the length it needed, so a result of 261 or more means the path was cut. The
  // name adds 20 characters, which leaves 240 for the folder.
  if (std::snprintf(g_saved, sizeof g_saved, "%s/log_bench_saved.mdf", Folder()) >=
      static_cast<int>(sizeof g_saved)) {
    std::fprintf(stderr, "the benchmark's folder name is too long\n");
    std::abort();
  }
  // Never deleted, as the data file code goes on using this host after the function returns.
  auto* h = new BenchHost;
  SetDataFileHost(h);
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  M_Init();
  AllocChannelTable();
  for (int c = 0; c < 10; ++c) {
    m.DisplayDigits[c] = 6;
    for (int l = 0; l < 3; ++l) {
      SampleValue& v = h->values[c][l];
      v.State = kStateValid;
      v.Range = c % 2 ? 4 : 3;
      v.DecPos = 2;
      std::snprintf(v.Text, sizeof v.Text, " %d%d.%d25", c, l, c);
      v.Mantissa = 1234;
    }
  }
  SetLiveMask(0x3FF);
  Recording() = RecordingInfo{};
  Recording().state = 2;
  // The writer is called with 0 to begin, then with the size of each batch, and with -1 to finish.
  // State 2 is set before the first call.
  if (WriteRecordingRecords(0) != 0) std::abort();
  long k = 0;
  while (k < kRecords) {
    // After 6,711 full batches 999,939 records are written, so the last batch has 61.
    const int n = kRecords - k < kStep ? static_cast<int>(kRecords - k) : kStep;
    for (int i = 0; i < n; ++i) {
      h->times[h->tail] = (k + i) * 0.01;
      // The first batch fills slots 0 to 148 and leaves the tail at 149; the second starts in slot
      // 149 and wraps to slot 0.
      h->tail = (h->tail + 1) % 150;
    }
    if (WriteRecordingRecords(n) != 0) std::abort();
    // Marks the batch as consumed; without this the next one would run over slots still counted as
    // queued.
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
  ProgramLogger();
  ViewChannelSlot columns[10];
  for (int c = 0; c < 10; ++c) columns[c] = {c, 1, 1};
  SetLoggerColumns(columns, 10, 0x3FF);
  done = true;
}

void BM_ExportTextFile(benchmark::State& state) {
  EnsureOpenFile();
  char path[300];
  std::snprintf(path, sizeof path, "%s/log_bench_export.txt", Folder());
  long bytes = 0;
  for (auto _ : state) {
    // Makes each run fetch its records afresh instead of profiting from those the previous run
    // left cached.
    DropRecordCache();
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    FileSink sink(f);
    if (WriteLoggerExport(0, kRecords, sink) != kExportDone) std::abort();
    // Taken before fclose, while the stream position still equals the number of bytes written.
    bytes = std::ftell(f);
    std::fclose(f);
  }
  // The size of the last run stands for each of them, since the same records give the same text.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["text_MB"] = bytes / 1e6;
  std::remove(path);
}
BENCHMARK(BM_ExportTextFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyRecordingFile(benchmark::State& state) {
  EnsureOpenFile();
  char path[300];
  std::snprintf(path, sizeof path, "%s/log_bench_copy.mdf", Folder());
  std::vector<char> buffer(1 << 16);
  long bytes = 0;
  for (auto _ : state) {
    FILE* in = std::fopen(g_saved, "rb");
    FILE* out = std::fopen(path, "wb");
    if (!in || !out) std::abort();
    // Restarted per run, because the total is multiplied by the iteration count below.
    bytes = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      if (std::fwrite(buffer.data(), 1, n, out) != n) std::abort();
      bytes += static_cast<long>(n);
    }
    std::fclose(in);
    std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["file_MB"] = bytes / 1e6;
  std::remove(path);
}
BENCHMARK(BM_CopyRecordingFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
