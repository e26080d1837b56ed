// The data-point conversion of a family K record of 10 data points x 100,000
// rows, against reading the same items through the item calls alone, both
// through an in-process driver that makes its items arithmetically. The
// folder is MDF_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "benchmarks/bench_recording.h"
#include "core/model/channel_model.h"
#include "readout/mem_convert.h"

namespace {

constexpr int kChannels = 10;
constexpr long kRows = 100000;

class ArithmeticDriver : public MemRecordDriver {
 public:
  int Family() override { return kMemFamilyK; }
  bool Has(const char*) override { return true; }
  MemHandle MemFileDir(const char*, MemDirEntry* entries, int selector, int32_t* count, int) override {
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
    if (next_ >= kRows * kChannels) return 0;
    const long row = next_ / kChannels;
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
    std::snprintf(out, 261, "%s/mem_bench_%.3s%d.tmp", bench_recording::Folder(), prefix, ++n_);
    return 1;
  }

 private:
  int n_ = 0;
};

class QuietMemUi : public MemRecordUi {
 public:
  int Message(void*, unsigned, int, const char*, const char*) override { return 1; }
  int MakeTempFileName(const char*, char*) override { return 0; }
};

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
    std::snprintf(out, 261, "%s/mem_bench_out_%.3s.tmp", bench_recording::Folder(), prefix);
    return 1;
  }
};

void Prepare() {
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
    MemHandle h = driver.MemFileDir("bench.MDV", &e, -1, &count, 0);
    int32_t code, remaining, flag;
    double time, value, duration, sum = 0;
    while (GetMemItemK(driver, h, 1, &code, &remaining, &time, &value, &flag, &duration)) sum += value;
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_ConvertMemData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemItemsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
