// Converting the largest bus-meter memory into its work stream against
// decoding the same memory alone: the conversion's own share (times, the
// stream file) should stay small beside the decoding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "benchmarks/largest_meter_image.h"
#include "core/model/channel_model.h"
#include "readout/meter_decoder.h"
#include "readout/multi_device.h"

namespace {

using bench::LargestImage;

// The memory comes from the benchmark instead of a dump file; the streams
// are real temporary files.
class BenchHost : public MultiDeviceHost {
 public:
  bool LoadDumpEntry(const char*, int, std::vector<uint8_t>* block, uint8_t* header) override {
    *block = LargestImage();
    std::memset(header, 0, kDumpEntryHeaderBytes);
    return true;
  }
  std::unique_ptr<ScannerExports> BindScanner() override { return std::make_unique<NoScanner>(); }
  void LoadText(int, char* out, int size) override { std::snprintf(out, size, "B"); }

 private:
  struct NoScanner : ScannerExports {
    int Start(const uint8_t*, size_t, int32_t, uint8_t*, int) override { return -2; }
    void Select(int) override {}
    int Next(char*, double*, ScanWorkRecord*) override { return 4; }
    void Close() override {}
  };
};

void BM_ConvertLargestMeterImageToStreams(benchmark::State& state) {
  BenchHost host;
  SetMultiDeviceHost(&host);
  ChannelModel().Family = kFamilyI;
  SelectFunctionTables();
  SourceState& device = SourceSlots()[0];
  device = SourceState();
  device.Kind = kSourceBusDevice;
  device.SourceSubtype = kSubtypeBusMeter;
  device.ChosenRecording = 0;
  DeviceList().SelectionMask = 1;
  for (auto _ : state) {
    ConvertDevicesToStreams(nullptr, 0);
    if (ConvertDevicesToStreams(nullptr, 1) != 1) state.SkipWithError("nothing converted");
    ConvertDevicesToStreams(nullptr, 2);
  }
  SetMultiDeviceHost(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(LargestImage().size()));
}
BENCHMARK(BM_ConvertLargestMeterImageToStreams)->Unit(benchmark::kMillisecond);

// The reference: the same image decoded sample by sample, nothing written.
void BM_DecodeLargestMeterImageAlone(benchmark::State& state) {
  const std::vector<uint8_t>& image = LargestImage();
  for (auto _ : state) {
    MeterImageDecoder* d = nullptr;
    if (OpenImageDecoder(image.data(), image.size(), &d, 0) != 1) state.SkipWithError("no recording");
    SelectDecodedRecording(0, d);
    char text[kDecodedTextSize];
    double time;
    MeterSampleInfo info;
    while (NextDecodedSample(text, &time, &info, d) < kDecodeEnd) benchmark::DoNotOptimize(text);
    FreeMeterDecoder(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_DecodeLargestMeterImageAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
