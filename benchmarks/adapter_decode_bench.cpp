// Decoding a full 128 KB adapter unit from its image file against reading
// the same bytes through the same 2,000-byte window; converting ten such
// units into one data file against reading their bytes the same way and
// writing a file of the output's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/datafile/mdf_format.h"
#include "core/model/channel_model.h"
#include "readout/adapter_decoder.h"
#include "readout/adapter_files.h"
#include "readout/akku_conversion.h"
#include "tests/readout/adapter_mda_builder.h"

namespace {

// A full unit: readings every 0.5 s with time stamps, mode blocks and page
// ends, written once into a temporary image file.
const std::string& FullUnitFile() {
  static std::string path;
  if (!path.empty()) return path;
  AdapterStreamEncoder enc(false, 0);
  AdapterStreamEncoder::Header h;
  h.rate = 3;
  enc.BlockHeader(h);
  enc.Stamp(8, 0, 0, 0);
  enc.Mode(2, false);
  std::mt19937 random(3);
  int value = 1000;
  for (int i = 0; enc.Nibbles().size() < 2 * 131000; ++i) {
    if (i % 40 == 0 && i) {
      const int half = 8 * 3600 * 2 + i;
      enc.Stamp(half / 7200 % 24, half / 120 % 60, half / 2 % 60, half % 2 * 8);
    }
    value += int(random() % 2001) - 1000;
    if (value > 30000 || value < -30000) value /= 2;
    enc.Value(value);
    if (enc.BytesToPageEnd() < 12) enc.PageEnd();
  }
  const std::vector<uint8_t> bytes = MdaFileOf(enc);
  path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/adapter_bench.MDA";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

int Stop(void*, int) { return -1; }

void BM_DecodeFullAdapterUnit(benchmark::State& state) {
  StdioImageFile file;
  if (!file.Open(FullUnitFile().c_str()) || AllocAkkuWindows() != 1) {
    state.SkipWithError("no image file");
    return;
  }
  ImageFileAccess* files[1] = {&file};
  static AkkuUnit slots[kSourceSlots];
  OpenAdapterImages(files, 1, nullptr, SourceSlots(), slots);
  const AdapterDecodeContext ctx{files, 1, slots, 0.05, true, &Stop, nullptr};
  int64_t samples = 0;
  for (auto _ : state) {
    int64_t n = 0;
    for (int r = StartBlockDecode(ctx, 0, 0); r > 0; r = DecodeNextSample(ctx, 0)) ++n;
    benchmark::DoNotOptimize(SourceSlots()[0].Mantissa);
    samples += n;
    state.counters["samples_per_unit"] = double(n);
  }
  state.counters["samples_per_s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFullAdapterUnit)->Unit(benchmark::kMillisecond);

// The same file read through a 2,000-byte window, every byte summed.
void BM_ReadFullAdapterUnit(benchmark::State& state) {
  StdioImageFile file;
  if (!file.Open(FullUnitFile().c_str())) {
    state.SkipWithError("no image file");
    return;
  }
  const int64_t size = file.Size();
  uint8_t window[kAkkuWindowSize];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int64_t at = 0; at < size; at += kAkkuWindowSize) {
      const int n = file.ReadSome(at, window, kAkkuWindowSize);
      for (int i = 0; i < n; ++i) sum += window[i];
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadFullAdapterUnit)->Unit(benchmark::kMillisecond);

// Ten units (the same memory in ten files) listed as the read-out dialog
// lists them.
bool ListTenUnits() {
  ChannelModel().Family = kFamilyA;
  ChannelModel().Digits = 5;
  SelectFunctionTables();
  if (AllocAkkuWindows() != 1) return false;
  ImageFileListState& list = ImageFileList();
  list = ImageFileListState{};
  for (int i = 0; i < kImageFileMax; ++i)
    std::snprintf(list.Path[list.Count++], kImagePathSize, "%s", FullUnitFile().c_str());
  struct View : RecordingListView {
    void ClearRows() override {}
    void AddLine(int, const char*) override {}
  } view;
  RecordingListOptions options;
  options.Family = kFamilyA;
  return FillRecordingList(view, options) == 1 && list.UnitCount == kSourceSlots;
}

int64_t g_outputBytes = 0;

void BM_ConvertTenAdapterUnits(benchmark::State& state) {
  if (!ListTenUnits()) {
    state.SkipWithError("units not listed");
    return;
  }
  ConversionChoice choices[kSourceSlots];
  for (ConversionChoice& c : choices) c = {1, 0};
  int64_t steps = 0;
  for (auto _ : state) {
    const int n = AkkuReadDataFile(nullptr, 0, choices);
    if (n <= 0) {
      state.SkipWithError("nothing converted");
      return;
    }
    steps += n;
    state.PauseTiming();
    if (FILE* f = std::fopen(Recording().fullPath, "rb")) {
      std::fseek(f, 0, SEEK_END);
      g_outputBytes = std::ftell(f);
      std::fclose(f);
    }
    std::remove(Recording().fullPath);
    state.ResumeTiming();
  }
  state.counters["steps_per_s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  state.counters["output_bytes"] = double(g_outputBytes);
}
BENCHMARK(BM_ConvertTenAdapterUnits)->Unit(benchmark::kMillisecond);

// The ten files read through the 2,000-byte window and a file of the
// conversion's output size written in pieces of the output buffer.
void BM_ReadTenUnitsAndWriteTheOutputSize(benchmark::State& state) {
  StdioImageFile file;
  if (!file.Open(FullUnitFile().c_str()) || g_outputBytes <= 0) {
    state.SkipWithError("run after the conversion");
    return;
  }
  const int64_t size = file.Size();
  uint8_t window[kAkkuWindowSize];
  static uint8_t piece[20000];
  const std::string out = FullUnitFile() + ".out";
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int unit = 0; unit < kSourceSlots; ++unit)
      for (int64_t at = 0; at < size; at += kAkkuWindowSize) {
        const int n = file.ReadSome(at, window, kAkkuWindowSize);
        for (int i = 0; i < n; ++i) sum += window[i];
      }
    piece[0] = uint8_t(sum);
    FILE* f = std::fopen(out.c_str(), "wb");
    for (int64_t left = g_outputBytes; left > 0; left -= int64_t(sizeof piece))
      std::fwrite(piece, 1, size_t(left < int64_t(sizeof piece) ? left : int64_t(sizeof piece)), f);
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  std::remove(out.c_str());
}
BENCHMARK(BM_ReadTenUnitsAndWriteTheOutputSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
