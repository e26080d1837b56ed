// The data-point conversion of a family K record of 10 data points x 100,000
// rows, and the event conversion of 32 records of 2,000 events with curves,
// each against reading the same items through the item calls alone, all
// through in-process drivers that make their items arithmetically. The
// folder is MDF_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "benchmarks/bench_recording.h"
#include "core/model/channel_model.h"
#include "readout/mem_convert.h"

namespace {

// Two pairs of benchmarks set a conversion beside a bare read of the same items, so the difference
// is what the conversion itself costs. The drivers keep a read position that MemFileDir rewinds
// and GetMemItem advances, which allows one pass at a time. Before a conversion the readout state
// is reset, given a path, filled through the driver and marked with the selected items. The
// converted file is found through Recording().fullPath and deleted outside the timing.
constexpr int kChannels = 10;
constexpr long kRows = 100000;

// Computes each item from its running index, so the driver needs no storage and adds little to the
// measured time. The handle it gives out is the driver itself, which is why FreeHandle has nothing
// to release.
class ArithmeticDriver : public MemRecordDriver {
 public:
  int Family() override { return kMemFamilyK; }
  bool Has(const char*) override { return true; }
  MemHandle MemFileDir(const char*, MemDirEntry* entries, int selector, int32_t* count, int) override {
    // A negative selector asks for the directory, here a single record with ten items coded 10 to
    // 19. Other selectors leave the entries untouched and only rewind.
    if (selector < 0) {
      MemDirEntry& e = entries[0];
      std::memset(&e, 0, sizeof e);
      e.ItemCount = kChannels;
      for (int k = 0; k < kChannels; ++k) e.Items[k] = 10 + k;
      e.HasData = 1;
      e.RecordHeader[kMemDirIntervalCode] = 6;  // 1 s
      if (count) *count = 1;
    }
    next_ = 0;
    return this;
  }
  void FreeHandle(MemHandle) override {}
  int GetMemItem(MemHandle, int, int32_t* code, int32_t* remaining, double* time, double* value,
                 int32_t* flag, double*, int) override {
    // Zero ends the pass, after 1,000,000 items.
    if (next_ >= kRows * kChannels) return 0;
    const long row = next_ / kChannels;
    // Items run through the channels of a row before the next row starts. Index 23 is row 2,
    // channel 3: code 13, time 1e8 + 99,998 and value 200 + 1 + 3 = 204.
    const int k = static_cast<int>(next_ % kChannels);
    ++next_;
    *code = 10 + k;
    *remaining = 0;
    *time = 1e8 + static_cast<double>(kRows - row);  // newest first
    *value = 200 + (row % 97) * 0.5 + k;
    *flag = 2;
    return 1;
  }
  int GetMemItemO(MemHandle, int, double*, double*, int32_t*) override { return 0; }
  int GetDpName(int, char* description, int, char* shortName, int) override {
    std::strcpy(description, "point");
    std::strcpy(shortName, "P");
    return 1;
  }
  int GetFftData(const char*, int, double*, double*, double*) override { return 0; }
  int MonitorFft(int, double*, int32_t*) override { return 0; }

 private:
  long next_ = 0;
};

class BenchUi : public SpectrumUi {
 public:
  void RemoveWaitCursor() override {}
  void CloseImageFiles(int) override {}
  void FileMessage(int id, const char* name) override { std::fprintf(stderr, "message %d %s\n", id, name); }
  void LoadText(int, char* out, int size) override { std::snprintf(out, size, "x"); }
  int MakeTempFileName(const char* prefix, char* out) override {
    // The counter keeps names apart when one prefix is asked for repeatedly, so several temporary
    // files can exist side by side.
    std::snprintf(out, 261, "%s/mem_bench_%.3s%d.tmp", bench_recording::Folder(), prefix, ++n_);
    return 1;
  }

 private:
  int n_ = 0;
};

// Answers messages with 1 without printing them and offers no temporary files; it serves only the
// loading of the directory.
class QuietMemUi : public MemRecordUi {
 public:
  int Message(void*, unsigned, int, const char*, const char*) override { return 1; }
  int MakeTempFileName(const char*, char*) override { return 0; }
};

// Puts the readout into the state a conversion starts from. The order matters: the reset comes
// before the path and file count that loading uses, and the selection comes last because it marks
// items of the loaded directory.
void ListAndSelect(ArithmeticDriver& driver) {
  ResetMemReadout();
  std::snprintf(MemReadout().Path[0], kMemPathSize, "bench.MDV");
  MemReadout().MemFileCount = 1;
  QuietMemUi memUi;
  LoadAllMemFiles(driver, memUi, nullptr);
  for (int k = 0; k < kChannels; ++k) MemReadout().Dir[0].ItemSelected[k] = 1;
}

class Host : public bench_recording::BenchHost {
 public:
  int MakeTempFileName(const char* prefix, char* out) override {
    // Has no counter, unlike BenchUi, so a prefix gives the same path in each run and the folder
    // does not fill up.
    std::snprintf(out, 261, "%s/mem_bench_out_%.3s.tmp", bench_recording::Folder(), prefix);
    return 1;
  }
};

void Prepare() {
  // Static because SetDataFileHost is given its address, which must stay valid after Prepare
  // returns.
  static Host host;
  SetDataFileHost(&host);
  ChannelModel().Family = kFamilyK;
  M_Init();
}

void BM_ConvertMemData(benchmark::State& state) {
  Prepare();
  ArithmeticDriver driver;
  BenchUi ui;
  for (auto _ : state) {
    state.PauseTiming();
    // Repeated for each run so that every conversion starts from a fresh readout state; listing is
    // not part of the measured work.
    ListAndSelect(driver);
    state.ResumeTiming();
    if (ConvertMemData(driver, ui) != 1) state.SkipWithError("conversion failed");
    state.PauseTiming();
    FileDelete(Recording().fullPath);
    state.ResumeTiming();
  }
}

void BM_ReadMemItemsAlone(benchmark::State& state) {
  Prepare();
  ArithmeticDriver driver;
  for (auto _ : state) {
    MemDirEntry e{};
    int32_t count = 0;
    // This one call both lists the record and rewinds the driver, so the loop below starts at the
    // first item.
    MemHandle h = driver.MemFileDir("bench.MDV", &e, -1, &count, 0);
    int32_t code, remaining, flag;
    double time, value, duration, sum = 0;
    while (GetMemItemK(driver, h, 1, &code, &remaining, &time, &value, &flag, &duration)) sum += value;
    // Keeps the sum in use; otherwise the compiler could drop the work that leads to it.
    benchmark::DoNotOptimize(sum);
  }
}

// 32 records of 2,000 events each, newest first; every fifth event is
// covered by three curves (two voltages and a current) of 50 samples, which
// fills the record's 1,200 curve groups.
constexpr int kEventRecords = 32;
// A fifth of these, 400 events, times three curves gives the 1,200 groups. With 50 samples a
// curve, a record delivers 60,000 curve items and 2,000 event items.
constexpr int kEventsPerRecord = 2000;

class EventDriver : public MemRecordDriver {
 public:
  // Builds the item list once, outside the timing, and all 32 records replay it. Indices run
  // downwards to give newest first, and an event's curve samples go in ahead of the event itself.
  EventDriver() {
    for (int i = kEventsPerRecord - 1; i >= 0; --i) {
      const double t = 1e9 + i * 10.0;
      if (i % 5 == 0)
        for (int c = 2; c >= 0; --c)
          for (int s = 49; s >= 0; --s)
            items_.push_back(MemItem{c == 2 ? 44 : 40 + c, s, t - 0.1 + s * 0.01, 230.0 + (s % 7) - c, 0, 0});
      // Event 1995 becomes code 31 with value 145 at 1e9 + 19,950. Remaining is -1 for an event,
      // whereas curve samples count down from 49 to 0.
      items_.push_back(MemItem{30 + i % 2, -1, t, 100.0 + i % 50, 0, 0});
    }
  }
  int Family() override { return kMemFamilyK; }
  bool Has(const char*) override { return true; }
  MemHandle MemFileDir(const char*, MemDirEntry* entries, int selector, int32_t* count, int) override {
    if (selector < 0) {
      for (int r = 0; r < kEventRecords; ++r) {
        MemDirEntry& e = entries[r];
        std::memset(&e, 0, sizeof e);
        e.ItemCount = 1;
        e.Items[0] = 1;
        e.HasEvents = 1;
        e.RecordIndex = r;
        e.RecordHeader[kMemDirRecordNumber] = static_cast<uint8_t>(r + 1);
      }
      if (count) *count = kEventRecords;
    }
    // Remembered so that GetMemItem can shift times by a millisecond per record: record 3 returns
    // the shared items 0.003 later, which keeps equal events of different records apart.
    record_ = selector < 0 ? 0 : selector;
    next_ = 0;
    return this;
  }
  void FreeHandle(MemHandle) override {}
  int GetMemItem(MemHandle, int kind, int32_t* code, int32_t* remaining, double* time, double* value,
                 int32_t* flag, double* duration, int) override {
    // Only kind 0, the events, yields items; other kinds end at once.
    if (kind != 0 || next_ >= items_.size()) return 0;
    const MemItem& m = items_[next_++];
    *code = m.Code;
    *remaining = m.Remaining;
    *time = m.Time + record_ * 0.001;
    *value = m.Value;
    *flag = 0;
    *duration = 0;
    return 1;
  }
  int GetMemItemO(MemHandle, int, double*, double*, int32_t*) override { return 0; }
  int GetDpName(int, char* description, int, char* shortName, int) override {
    std::strcpy(description, "event");
    std::strcpy(shortName, "EV");
    return 1;
  }
  int GetFftData(const char*, int, double*, double*, double*) override { return 0; }
  int MonitorFft(int, double*, int32_t*) override { return 0; }

 private:
  std::vector<MemItem> items_;
  size_t next_ = 0;
  int record_ = 0;
};

// Full files are dropped, so that every event is converted.
class DropFullFilesUi : public BenchUi {
 public:
  int Question3(int) override { return 7; }
};

void BM_ConvertMemEvents(benchmark::State& state) {
  Prepare();
  EventDriver driver;
  DropFullFilesUi ui;
  for (auto _ : state) {
    state.PauseTiming();
    ResetMemReadout();
    std::snprintf(MemReadout().Path[0], kMemPathSize, "bench.MDV");
    MemReadout().MemFileCount = 1;
    QuietMemUi memUi;
    LoadAllMemFiles(driver, memUi, nullptr);
    // Each record lists a single item, so selecting index 0 selects the whole record.
    for (int r = 0; r < kEventRecords; ++r) MemReadout().Dir[r].ItemSelected[0] = 1;
    state.ResumeTiming();
    if (ConvertMemEvents(driver, ui) != 1) state.SkipWithError("conversion failed");
    state.PauseTiming();
    FileDelete(Recording().fullPath);
    state.ResumeTiming();
  }
}

void BM_ReadEventItemsAlone(benchmark::State& state) {
  Prepare();
  EventDriver driver;
  for (auto _ : state) {
    MemDirEntry e[kEventRecords];
    int32_t count = 0;
    driver.MemFileDir("bench.MDV", e, -1, &count, 0);
    double sum = 0;
    for (int r = 0; r < kEventRecords; ++r) {
      // Selects record r and rewinds the shared list; without it the second record would find the
      // list used up.
      MemHandle h = driver.MemFileDir("bench.MDV", &e[r], r, nullptr, 0);
      int32_t code, remaining, flag;
      double time, value, duration;
      while (GetMemItemK(driver, h, 0, &code, &remaining, &time, &value, &flag, &duration)) sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

// No iteration count is fixed here, so the library chooses how often to repeat each benchmark.
BENCHMARK(BM_ConvertMemEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEventItemsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMemData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemItemsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
