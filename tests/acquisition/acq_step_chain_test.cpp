// The acquisition step over the whole chain with one scripted clock: the
// demonstration stream's adapter bytes go through the stream split, the
// receive rings, the frame collector, the decoder, the statistics, the sample
// queue, the live history and the publication. Ten channels at the fastest
// rate allocate nothing (every operator new of this program is counted), and
// a meter that falls silent is flagged and its samples empty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/demo_stream.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "tests/acquisition/demo_chain.h"
#include "tests/acquisition/step_test_support.h"

// The address sanitizer owns the allocation functions of its builds; there
// the steps run without the count.
#if defined(__SANITIZE_ADDRESS__)
#define VT_COUNT_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_COUNT_NEW 0
#endif
#endif
#ifndef VT_COUNT_NEW
#define VT_COUNT_NEW 1
#endif

namespace {
long g_allocations = 0;
bool g_counting = false;
}  // namespace

#if VT_COUNT_NEW
// Counting forms of the global allocation functions (the array and nothrow
// forms end up here too).
void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// The pair is malloc and free underneath, which the compiler cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

constexpr double kStepSeconds = vt_test::kDemoChainStepSeconds;

// The demonstration stream through the adapter split: every channel's meter
// sends a frame every 50 ms, the fastest reading period of family I.
using DemoHost = vt_test::DemoStreamHost;

class AcqStepChainTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = vt_test::StartStepModel(&host);
    int ok = 0;
    vt_test::StartDemoChain(&host, &ok);
    ASSERT_EQ(ok, 1);
  }
  void TearDown() override {
    vt_test::EndDemoChain(previous_);
    ChannelModel().Family = kFamilyA;
    M_Init();
  }
  void Step() { vt_test::DemoChainStep(&host); }

  DemoHost host;
  AcqStepHost* previous_ = nullptr;
};

TEST_F(AcqStepChainTest, TenChannelsAtTheFastestRateAllocateNothing) {
  // The counting is in force in this program.
  g_counting = true;
  std::string* volatile probe = new std::string(100, 'x');
  g_counting = false;
  delete probe;
  if (VT_COUNT_NEW) {
    ASSERT_GE(g_allocations, 1);
  }

  for (int view : {kViewChannelWindows, kViewYtRecorder}) {
    host.view = view;
    for (int k = 0; k < 3; ++k) Step();
    g_allocations = 0;
    g_counting = true;
    for (int k = 0; k < 50; ++k) Step();
    g_counting = false;
    if (VT_COUNT_NEW) {
      EXPECT_EQ(g_allocations, 0) << "view " << view;
    }
  }
  // The frames did become readings and samples.
  for (int ch = 0; ch < kInputChannels; ++ch) {
    EXPECT_GT(AcqStep().ReadingCount[ch], 100 * 8 * 9 / 10) << ch;
    EXPECT_EQ(ChannelModel().Channels->Published(ch).Slots[kSlotLast].State, kStateValid) << ch;
  }
  EXPECT_GE(LiveSampleHistory().Times[kLiveHistoryLength - 1].Time, 0.0);
  // The readings keep pace with the samples: none pile up, none are lost.
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0u);
  for (int ch = 0; ch < kInputChannels; ++ch) EXPECT_LE(AcqStep().HeldReadings[ch], 3) << ch;
}

// Channel 3 falls silent at 4 s: with a known reading period it is slow after
// 1.5 s, the step that finds the flag still repeats the last interval, the
// later samples are empty, and after the adapter's 4 s it is named in the
// no-data warning. The others go on.
TEST_F(AcqStepChainTest, ASilentMeterIsFlaggedAndItsSamplesEmpty) {
  host.view = kViewYtRecorder;
  for (int k = 0; k < 10; ++k) Step();
  ASSERT_GT(ChannelModel().ReadingPeriod[3], 0.0);
  host.silent = 1u << 3;
  const double quiet = host.now;
  int slowAt = -1, emptyAt = -1;
  for (int k = 0; k < 14; ++k) {
    Step();
    const bool slow = (AcqWarnings().SlowDataMask >> 3) & 1;
    if (slow && slowAt < 0) slowAt = k;
    const int last = QueuePrev(LiveQueue().Tail);
    const SampleValue& s = LiveQueue().Slots[3][last].Line[kLineSample];
    if (s.State == kStateEmpty && emptyAt < 0) emptyAt = k;
    EXPECT_EQ(LiveQueue().Slots[2][last].Line[kLineSample].State, kStateValid) << k;
  }
  // Slow at the first step more than 1.5 s after the last reading (which
  // came up to one step before the silence began).
  EXPECT_GE(slowAt, 3);
  EXPECT_LE(slowAt, 4);
  EXPECT_EQ(emptyAt, slowAt + 1);
  EXPECT_EQ(AcqWarnings().SlowDataMask, 1u << 3);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF000u | (1u << 3));
  EXPECT_GT(host.now - quiet, 4.0);
  // The meter comes back: both marks clear with its first reading.
  host.silent = 0;
  Step();
  Step();
  EXPECT_EQ(AcqWarnings().SlowDataMask, 0u);
  EXPECT_EQ(AcqWarnings().NoDataWarning & 0x0FFF, 0u);
}

// Family A in demonstration mode, the way the program runs it: the session
// opens no port, the step's own poll takes the demonstration stream through
// the adapter split, and the channels keep family A's sources (channel n on
// item n, so channels 0 to 3 are inputs 0 to 3 of device 0). Every meter the
// stream sends reaches its own channel, for as long as the measurement runs.
class DemoLinks : public DefaultLinksHost {
 public:
  double* now = nullptr;
  double TimeNow() override { return *now; }
  int DemoAdapterByte() override {
    uint8_t b;
    return DemoAdapterStream(&b) ? b : -1;
  }
  void ResetAcquisitionWarnings() override { ClearAcquisitionWarnings(); }
};

// The program's poll (PollAdapterStream); channels in `silent` lose their
// bytes on the way.
class FamilyADemoHost : public vt_test::DemoStreamHost {
 public:
  int PollConnection(uint32_t* mask) override {
    const int result = AcqStepHost::PollConnection(mask);
    for (int ch = 0; ch < kInputChannels; ++ch)
      if (silent & (1u << ch)) ResetRxRing(ch);
    return result;
  }
};

class FamilyADemoTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = vt_test::StartStepModel(&host);
    int ok = 0;
    vt_test::StartDemoChain(&host, &ok);
    ASSERT_EQ(ok, 1);
    links.demoMode = 1;
    links.now = &host.now;
    previousLinks_ = SetLinksHost(&links);
    ChannelModel().Family = kFamilyA;
    M_Init();
    for (int c = 0; c < kInputChannels; ++c) ChannelModel().ChannelSourceMap[kMapFamilyI][c] = c;
    ChannelModel().ActiveChannelMask = 0x3F;
    NormaliseActiveMask();
    ASSERT_EQ(ChannelModel().ActiveChannelMask, 0x3Fu);
    ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
    ResetAllRxRings();
    ResetDemoStream();
    ResetFrameCollect();
    AcqStep() = AcqStepState();
    ResetAcquisition();
  }
  void TearDown() override {
    SetCommSession(nullptr, kSessionClose);
    SetLinksHost(previousLinks_);
    vt_test::EndDemoChain(previous_);
    ChannelModel().Family = kFamilyA;
    M_Init();
  }
  void Step() { vt_test::DemoChainStep(&host); }

  FamilyADemoHost host;
  DemoLinks links;
  AcqStepHost* previous_ = nullptr;
  LinksHost* previousLinks_ = nullptr;
};

TEST_F(FamilyADemoTest, EveryChannelDeliversWithoutWarning) {
  // 16 s: four times the adapter's no-data time.
  for (int k = 0; k < 40; ++k) {
    Step();
    ASSERT_EQ(AcqWarnings().NoDataWarning, 0u) << "step " << k;
    ASSERT_EQ(AcqWarnings().SlowDataMask, 0u) << "step " << k;
  }
  for (int ch = 0; ch < 6; ++ch) {
    EXPECT_GT(AcqStep().ReadingCount[ch], 40 * 8 * 9 / 10) << ch;
    EXPECT_EQ(ChannelModel().Channels->Published(ch).Slots[kSlotLast].State, kStateValid) << ch;
  }
  for (int ch = 6; ch < kInputChannels; ++ch) EXPECT_EQ(AcqStep().ReadingCount[ch], 0) << ch;
  // Each channel shows its own meter: meters 0 and 4 measure a current,
  // meter 1 a voltage.
  ChannelTable& t = *ChannelModel().Channels;
  EXPECT_EQ(UnitKey(t.Published(4).Slots[kSlotLast].Range), UnitKey(t.Published(0).Slots[kSlotLast].Range));
  EXPECT_NE(UnitKey(t.Published(4).Slots[kSlotLast].Range), UnitKey(t.Published(1).Slots[kSlotLast].Range));
  for (int c = 0; c < kInputChannels; ++c) EXPECT_EQ(ChannelModel().ChannelSourceMap[kMapFamilyI][c], c);
}

// A meter that really stops is still named, and only that one: slow after
// 1.5 s, in the no-data warning after the adapter's 4 s, both cleared when
// it sends again.
TEST_F(FamilyADemoTest, AChannelThatStopsIsStillWarned) {
  for (int k = 0; k < 10; ++k) Step();
  ASSERT_EQ(AcqWarnings().NoDataWarning, 0u);
  host.silent = 1u << 2;
  // The last reading came with the step before the silence.
  for (int k = 0; k < 9; ++k) {
    Step();
    EXPECT_EQ(AcqWarnings().NoDataWarning, 0u) << k;
  }
  Step();
  Step();
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF000u | (1u << 2));
  EXPECT_EQ(AcqWarnings().SlowDataMask, 1u << 2);
  host.silent = 0;
  Step();
  Step();
  EXPECT_EQ(AcqWarnings().NoDataWarning & kWarnChannelBits, 0u);
  EXPECT_EQ(AcqWarnings().SlowDataMask, 0u);
}

// The demonstration meters send every 0.05 s, eight times as often as the
// 0.4 s their function table gives. At every sampling interval the step takes
// all of it without a data-loss warning, and once the meters have started
// every sample of every channel carries a value.
TEST_F(FamilyADemoTest, FastMetersLoseNothingAtAnyInterval) {
  for (double interval : {0.05, 1.0, 10.0}) {
    SCOPED_TRACE(interval);
    host.interval = interval;
    // A new measurement on a new stream.
    ResetAllRxRings();
    ResetDemoStream();
    ResetFrameCollect();
    AcqStep() = AcqStepState();
    ResetAcquisition();
    const double begin = AcqStep().LastTime;
    double seen = 0.0;  // newest sample time checked
    int samples = 0;
    const int steps = static_cast<int>(65.0 / vt_test::kDemoChainStepSeconds);
    for (int k = 0; k < steps; ++k) {
      Step();
      ASSERT_EQ(AcqWarnings().DataLossWarning, 0u) << "step " << k;
      for (int ch = 0; ch < 6; ++ch)
        ASSERT_LT(AcqStep().HeldReadings[ch], 40) << "step " << k << " channel " << ch;
      double newest = seen;
      for (int e = 0; e < kLiveHistoryLength && LiveSampleHistory().Times[e].Time >= 0; ++e) {
        const double t = LiveSampleHistory().Times[e].Time;
        if (t <= seen + 1e-9) continue;
        ++samples;
        if (t > newest) newest = t;
        if (t < 1.0) continue;  // the meters start within the first second
        for (int ch = 0; ch < 6; ++ch)
          ASSERT_EQ(LiveSampleHistory().Values[ch][e][kLineSample].State, kStateValid)
              << "sample at " << t << " s, channel " << ch;
      }
      seen = newest;
    }
    // One sample per interval, none missing.
    EXPECT_NEAR(samples, static_cast<int>((host.now - begin) / interval + 1e-6), 1);
  }
}

}  // namespace
