// Throughput of the recorded-data file code on a recording of 1,000,000
// records of 10 channels (family I, 159 bytes a record): recording it,
// reading it back record by record, saving it, saving a part of the saved
// file (every record rewritten, with the part's statistics; also for a file
// whose readings change from record to record), and writing a
// dBASE table of all its records. Each reports bytes per second of the data file, to set
// against copying the same file with `cat` from the page cache (the two
// reference benchmarks do what `cat` does, in the same run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/model/channel_model.h"
#include "core/datafile/dbase_file.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/datafile/sample_codec.h"
#include "core/model/time_base.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kStep = 149;

const char* Folder() {
  const char* folder = std::getenv("MDF_BENCH_DIR");
  return folder ? folder : "/tmp";
}

class BenchHost : public SettingsDataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 1;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    std::snprintf(out, 261, "%s/%s", Folder(), saveName);
    return 1;
  }
  double BegTime() override { return 1e9; }
  void SetBegTime(double) override {}
  int MakeTempFileName(const char* prefix, char* out) override {
    std::snprintf(out, 261, "%s/mdf_bench_%.3s.tmp", Folder(), prefix);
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
  const SampleValue* QueueLine(int channel, int slot, int line) override {
    return changing ? &changingValues[slot][channel][line] : &values[channel][line];
  }
  const SampleValue* QueueLines(int channel, int slot) override {
    return changing ? changingValues[slot][channel] : values[channel];
  }
  // The same lines as a table, as the program's host gives its queue.
  bool QueueTable(SampleQueueTable* table) override {
    table->lines = reinterpret_cast<const char*>(changing ? &changingValues[0][0][0] : &values[0][0]);
    table->channelStride = sizeof values[0];
    table->slotStride = changing ? sizeof changingValues[0] : 0;
    return true;
  }
  int RingSizeSetting() override { return kRecords; }

  const char* saveName = "mdf_bench_saved.mdf";
  int head = 0, tail = 0;
  double times[150] = {};
  SampleValue values[10][3] = {};
  // Readings that differ from each queue slot to the next, for all channels
  // and lines, used instead of `values` while `changing` is set.
  bool changing = false;
  SampleValue changingValues[150][10][3] = {};
};

BenchHost& Host() {
  static BenchHost* host = [] {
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
        v.Range = 4;
        v.DecPos = 4;
        std::snprintf(v.Text, sizeof v.Text, " 0%d%d2.%d5", c, l, c);
        v.Mantissa = 1234;
        for (int q = 0; q < 150; ++q) {
          SampleValue& w = h->changingValues[q][c][l];
          w = v;
          const int count = (q * 7919 + c * 3301 + l * 997) % 300000;
          std::snprintf(w.Text, sizeof w.Text, "%c%04d.%02d", (q + c) % 3 == 0 ? '-' : ' ', count / 100,
                        count % 100);
          w.Mantissa = (q + c) % 3 == 0 ? -count : count;
        }
      }
    }
    SetLiveMask(0x3FF);
    return h;
  }();
  return *host;
}

// Records the whole recording into the temporary file.
void RecordAll() {
  BenchHost& h = Host();
  Recording() = RecordingInfo{};
  Recording().state = 2;
  if (WriteRecordingRecords(0) != 0) std::abort();
  long k = 0;
  while (k < kRecords) {
    const int n = kRecords - k < kStep ? static_cast<int>(kRecords - k) : kStep;
    for (int i = 0; i < n; ++i) {
      h.times[h.tail] = (k + i) * 0.01;
      h.tail = (h.tail + 1) % 150;
    }
    if (WriteRecordingRecords(n) != 0) std::abort();
    h.head = h.tail;
    k += n;
  }
  if (WriteRecordingRecords(-1) != 0) std::abort();
}

int64_t DataBytes() {
  return static_cast<int64_t>(kRecords + 1) * Recording().recordSize + Recording().headerLength;
}

void BM_RecordWrite(benchmark::State& state) {
  for (auto _ : state) {
    RecordAll();
    // Deleting the file is no part of recording (the copy reference leaves
    // its delete out of the timing too).
    state.PauseTiming();
    FileDelete(Recording().fullPath);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * DataBytes());
}
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Saves once; the read and export benchmarks use the saved file.
void EnsureSavedFile() {
  static bool done = false;
  if (done) return;
  RecordAll();
  if (SaveRecording(nullptr, 0) != kSaveDone) std::abort();
  Recording().state = 1;
  if (GetDataRecord(-1, RecordBuffer(), 0) != 0) std::abort();
  done = true;
}

void BM_SaveRecording(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RecordAll();
    state.ResumeTiming();
    if (SaveRecording(nullptr, 0) != kSaveDone) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * DataBytes());
}
BENCHMARK(BM_SaveRecording)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ReadRecords(benchmark::State& state) {
  EnsureSavedFile();
  static uint8_t record[kMaxRecordBytes];
  for (auto _ : state) {
    DropRecordCache();
    double sum = 0;
    for (int n = 0; n < kRecords; ++n) {
      if (GetDataRecord(n, record, 1) != 1) std::abort();
      sum += record[Recording().fieldOffsets[9] + 2];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * DataBytes());
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A part of the saved file under a new name: all records but the first, so
// that each record is read through the record source and written again, and
// the format record gets the part's statistics. The saved file is the open
// data again after each run (outside the timing).
void BM_SavePart(benchmark::State& state) {
  EnsureSavedFile();
  BenchHost& h = Host();
  const RecordingInfo saved = Recording();
  const std::string part = std::string(Folder()) + "/mdf_bench_part.mdf";
  constexpr int32_t kPart = kRecords - 1;
  for (auto _ : state) {
    h.saveName = "mdf_bench_part.mdf";
    if (SaveDataAs(nullptr, 0, 1, kPart) != kSaveDone) std::abort();
    state.PauseTiming();
    h.saveName = "mdf_bench_saved.mdf";
    RecordSource(-1, 0, 0, 0);
    Recording() = saved;
    DropRecordCache();
    if (GetDataRecord(-1, RecordBuffer(), 0) != 0) std::abort();
    FileDelete(part.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * ((kPart + 1) * MdfGroupBytes() + Recording().headerLength));
}
BENCHMARK(BM_SavePart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same with readings that change from each record to the next on every
// channel (the saved file's readings stay the same throughout): a file of
// such records is recorded and saved once, then a part of it is saved as
// above. The saved file of the other benchmarks is the open data again
// afterwards.
void BM_SavePartChanging(benchmark::State& state) {
  EnsureSavedFile();
  BenchHost& h = Host();
  const RecordingInfo steady = Recording();
  static const RecordingInfo changing = [&h] {
    h.changing = true;
    RecordAll();
    h.saveName = "mdf_bench_changing.mdf";
    if (SaveRecording(nullptr, 0) != kSaveDone) std::abort();
    h.changing = false;
    Recording().state = 1;
    return Recording();
  }();
  const std::string part = std::string(Folder()) + "/mdf_bench_part.mdf";
  constexpr int32_t kPart = kRecords - 1;
  auto open = [](const RecordingInfo& data) {
    RecordSource(-1, 0, 0, 0);
    Recording() = data;
    DropRecordCache();
    if (GetDataRecord(-1, RecordBuffer(), 0) != 0) std::abort();
  };
  open(changing);
  for (auto _ : state) {
    h.saveName = "mdf_bench_part.mdf";
    if (SaveDataAs(nullptr, 0, 1, kPart) != kSaveDone) std::abort();
    state.PauseTiming();
    open(changing);
    FileDelete(part.c_str());
    state.ResumeTiming();
  }
  h.saveName = "mdf_bench_saved.mdf";
  open(steady);
  state.SetBytesProcessed(state.iterations() * ((kPart + 1) * MdfGroupBytes() + Recording().headerLength));
}
BENCHMARK(BM_SavePartChanging)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The yardsticks: the saved file read in 128 KiB blocks and thrown away, as
// `cat file > /dev/null` does from the page cache, and copied into a new
// file, as `cat file > copy` does. Measured in the same run, under the same
// load of the machine.
void BM_CatReference(benchmark::State& state) {
  EnsureSavedFile();
  static uint8_t block[1 << 17];
  int64_t bytes = 0;
  for (auto _ : state) {
    FileHandle f = FileOpenRead(Recording().fullPath, nullptr);
    if (f == kNoFile) std::abort();
    int got;
    while ((got = FileRead(f, block, sizeof block)) > 0) bytes += got;
    FileClose(f);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CatReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CatCopyReference(benchmark::State& state) {
  EnsureSavedFile();
  static uint8_t block[1 << 17];
  const std::string copy = std::string(Folder()) + "/mdf_bench_copy.tmp";
  int64_t bytes = 0;
  for (auto _ : state) {
    FileHandle f = FileOpenRead(Recording().fullPath, nullptr);
    FileHandle out = FileOpenWrite(copy.c_str(), nullptr, 1);
    if (f == kNoFile || out == kNoFile) std::abort();
    int got;
    while ((got = FileRead(f, block, sizeof block)) > 0) {
      if (FileWrite(out, block, got) != got) std::abort();
      bytes += got;
    }
    FileClose(f);
    FileClose(out);
    state.PauseTiming();
    FileDelete(copy.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CatCopyReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A dBASE table of every record, written record by record as the recording
// export writes its 100 records: the recording table's 22 fields, the time
// as date and clock text, and value and unit of each channel.
void BM_DbaseTable(benchmark::State& state) {
  EnsureSavedFile();
  static uint8_t record[kMaxRecordBytes];
  const std::string path = std::string(Folder()) + "/mdf_bench.dbf";
  int64_t tableBytes = 0;
  for (auto _ : state) {
    // The table of the run before is deleted outside the timing, as the copy
    // reference deletes its copy: creating the table over it would time
    // throwing away its 351 MB too.
    state.PauseTiming();
    FileDelete(path.c_str());
    state.ResumeTiming();
    DropRecordCache();
    if (DbfOpen(path.c_str(), 0) != 1 || !DbfAddRecordingFields()) std::abort();
    for (int n = 0; n < kRecords; ++n) {
      if (GetDataRecord(n, record, 1) != 1) std::abort();
      if (!DbfAppendRecordingRecord(record, n == 0 ? "BENCH001" : "")) std::abort();
    }
    if (!DbfClose()) std::abort();
    tableBytes =
        33 + kDbfRecordingFields * 32 + static_cast<int64_t>(kRecords) * kDbfRecordingRecordLength + 1;
  }
  state.SetBytesProcessed(state.iterations() * DataBytes());
  state.counters["table_MB"] = static_cast<double>(tableBytes) / 1e6;
}
BENCHMARK(BM_DbaseTable)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
