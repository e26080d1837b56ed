// The whole live chain of family I at its fastest rate, for the chain tests
// and the step benchmark: the demonstration adapter stream as the line, split
// into the receive rings, collected into frames, decoded and stepped. The
// clock is the host's; the caller moves it one step at a time.
#pragma once

#include <cstdint>

#include "acquisition/acq_step.h"
#include "acquisition/demo_stream.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"

namespace vt_test {

constexpr double kDemoChainStepSeconds = 0.4;

class DemoStreamHost : public AcqStepHost {
 public:
  double now = 20000.0;
  int view = kViewChannelWindows;
  uint32_t silent = 0;  // channels whose bytes the line loses

  double TimeNow() override { return now; }
  double interval = 0.05;
  double SamplingInterval() override { return interval; }
  int ConnectionType() override { return 0; }
  int IsOnline() override { return 1; }
  int ViewMode() override { return view; }
  int RecordingRunning() override { return 0; }
  int RecordsWritten() override { return 0; }
  void ClearRecordsWritten() override {}
  int PollConnection(uint32_t* mask) override {
    *mask = 0;
    uint8_t b;
    while (DemoAdapterStream(&b)) *mask |= DistrCommByte(b);
    for (int ch = 0; ch < kInputChannels; ++ch)
      if (silent & (1u << ch)) ResetRxRing(ch);
    return 1;
  }
  void DropReceivedData() override {}
  void SetAdapterNoDataTime(double) override {}
  int CalcChannelCount() override { return 0; }
};

// Family I with all ten channels on the adapter, the buffers made and the
// host in place; gives the host it replaced (0 when a buffer was not made).
inline AcqStepHost* StartDemoChain(DemoStreamHost* host, int* ok) {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  M_Init();
  SetLinkMode(kLinkModeAdapter);
  *ok = AllocChannelTable() == 1 && InitAcquisition() == 1 && AllocRxRings() == 1;
  ResetAllRxRings();
  ResetFrameCollect();
  AdapterStreamState().DirectStream = 0;
  for (int c = 0; c < kInputChannels; ++c) m.ChannelSourceMap[kMapFamilyI][c] = 4 * c;
  m.ActiveChannelMask = 0x3FF;
  InitDemoChannels();
  AcqStepHost* previous = SetAcqStepHost(host);
  Now() = host->now;
  AcqStep() = AcqStepState();
  ResetAcquisition();
  // The measurement begins on the next whole second; the stream starts there.
  host->now = AcqStep().LastTime;
  Now() = host->now;
  return previous;
}

inline void DemoChainStep(DemoStreamHost* host) {
  host->now += kDemoChainStepSeconds;
  Now() = host->now;
  AcquireSamples();
}

inline void EndDemoChain(AcqStepHost* previous) {
  SetAcqStepHost(previous);
  FreeRxRings();
  FreeAcquisition();
  FreeChannelTable();
}

}  // namespace vt_test
