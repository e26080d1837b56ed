// One acquisition step with all ten input channels delivering readings at
// the fastest rate: a reading every 50 ms on each channel, a sample every
// 50 ms (the family's time grid) and a step every 0.4 s, as the timer runs
// it. The budget of a step is the 100 ms timer tick.
//
// BM_AcquireSamplesFrames* run the whole chain: the demonstration stream's
// adapter bytes (ten family I meters, a frame every 50 ms each) through the
// stream split, the receive rings, the frame collector, the decoder, the
// statistics, the sample queue, the live history and the publication.
// BM_AcquireSamplesTenChannels* hand the step ready readings, which shows
// the share of the step's own work.

#include <benchmark/benchmark.h>

#include <cmath>

#include "acquisition/acq_step.h"
#include "acquisition/demo_stream.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "tests/acquisition/demo_chain.h"

namespace {

constexpr double kStepSeconds = 0.4;
constexpr double kGrid = 0.05;
constexpr int kReadingsPerStep = 8;

class BenchHost : public AcqStepHost {
 public:
  double now = 100000.0;
  int view = kViewYtRecorder;
  int remaining[kInputChannels] = {};
  int counter = 0;

  double TimeNow() override { return now; }
  double SamplingInterval() override { return kGrid; }
  int ConnectionType() override { return 0; }
  int IsOnline() override { return 1; }
  int ViewMode() override { return view; }
  int RecordingRunning() override { return 0; }
  int RecordsWritten() override { return 0; }
  void ClearRecordsWritten() override {}
  int PollConnection(uint32_t* mask) override {
    *mask = 0;
    for (int& r : remaining) r = kReadingsPerStep;
    return 1;
  }
  void DropReceivedData() override {}
  int CollectReading(int channel, int pos) override {
    if (remaining[channel] == 0) return 0;
    --remaining[channel];
    const int m = 10000 + (++counter % 997);
    ReadingRec& r = ReadingHistory(channel)[pos];
    r.DecPos = 1;
    r.Coupling = 'D';
    r.Range = 2;
    r.Value = m * 0.1;
    r.State = kStateValid;
    r.Filter = 3;
    r.Mantissa = m;
    return 1;
  }
  void ResetRepeatState(int) override {}
  void RestartDisplayFilter(int) override {}
  void ClearLastDataTime(int) override {}
  void SetAdapterNoDataTime(double) override {}
  int CalcChannelCount() override { return 0; }
};

void RunSteps(benchmark::State& state, int view) {
  ChannelModel().Family = kFamilyA;
  M_Init();
  AllocChannelTable();
  InitAcquisition();
  ChannelModel().ActiveChannelMask = 0x3FF;
  for (int ch = 0; ch < kInputChannels; ++ch) {
    ChannelModel().DisplayDigits[ch] = ChannelModel().Digits;
  }
  BenchHost host;
  host.view = view;
  AcqStepHost* previous = SetAcqStepHost(&host);
  ResetAcquisition();
  for (int ch = 0; ch < kInputChannels; ++ch) ChannelModel().ReadingPeriod[ch] = kGrid;

  for (auto _ : state) {
    host.now += kStepSeconds;
    AcquireSamples();
    // ClearSampleState forgets the period; the decoder sets it with every reading.
    for (int ch = 0; ch < kInputChannels; ++ch) ChannelModel().ReadingPeriod[ch] = kGrid;
    benchmark::DoNotOptimize(ChannelModel().Channels->Published(0).ChangeWord);
  }
  state.counters["samples/step"] = benchmark::Counter(kStepSeconds / kGrid);

  SetAcqStepHost(previous);
  FreeAcquisition();
  FreeChannelTable();
}

void RunFrameSteps(benchmark::State& state, int view) {
  vt_test::DemoStreamHost host;
  host.now = 100000.0;
  host.view = view;
  int ok = 0;
  AcqStepHost* previous = vt_test::StartDemoChain(&host, &ok);
  if (!ok) state.SkipWithError("buffers not made");
  // The first steps start the channels.
  for (int k = 0; k < 5; ++k) vt_test::DemoChainStep(&host);

  int64_t readings = 0;
  int64_t steps = 0;
  for (int ch = 0; ch < kInputChannels; ++ch) readings -= AcqStep().ReadingCount[ch];
  for (auto _ : state) {
    vt_test::DemoChainStep(&host);
    benchmark::DoNotOptimize(ChannelModel().Channels->Published(0).ChangeWord);
    ++steps;
  }
  for (int ch = 0; ch < kInputChannels; ++ch) readings += AcqStep().ReadingCount[ch];
  state.counters["readings/step"] = benchmark::Counter(steps ? static_cast<double>(readings) / steps : 0.0);
  state.counters["samples/step"] = benchmark::Counter(kStepSeconds / kGrid);
  state.counters["data-loss"] = benchmark::Counter(AcqWarnings().DataLossWarning != 0);
  vt_test::EndDemoChain(previous);
}

void BM_AcquireSamplesFramesRecorder(benchmark::State& state) { RunFrameSteps(state, kViewYtRecorder); }
void BM_AcquireSamplesFramesChannelWindows(benchmark::State& state) { RunFrameSteps(state, kViewChannelWindows); }

BENCHMARK(BM_AcquireSamplesFramesRecorder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcquireSamplesFramesChannelWindows)->Unit(benchmark::kMicrosecond);

void BM_AcquireSamplesTenChannelsRecorder(benchmark::State& state) { RunSteps(state, kViewYtRecorder); }
void BM_AcquireSamplesTenChannelsChannelWindows(benchmark::State& state) { RunSteps(state, kViewChannelWindows); }

BENCHMARK(BM_AcquireSamplesTenChannelsRecorder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcquireSamplesTenChannelsChannelWindows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
