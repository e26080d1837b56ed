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

#include "acquisition/acq_step.h"
#include "acquisition/demo_stream.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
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
    EXPECT_GT(AcqStep.ReadingCount[ch], 100 * 8 * 9 / 10) << ch;
    EXPECT_EQ(ChannelModel().Channels->Published(ch).Slots[kSlotLast].State, kStateValid) << ch;
  }
  EXPECT_GE(LiveSampleHistory().Times[kLiveHistoryLength - 1].Time, 0.0);
  // The readings keep pace with the samples: none pile up, none are lost.
  EXPECT_EQ(AcqWarnings.DataLossWarning, 0u);
  for (int ch = 0; ch < kInputChannels; ++ch) EXPECT_LE(AcqStep.HeldReadings[ch], 3) << ch;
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
    const bool slow = (AcqWarnings.SlowDataMask >> 3) & 1;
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
  EXPECT_EQ(AcqWarnings.SlowDataMask, 1u << 3);
  EXPECT_EQ(AcqWarnings.NoDataWarning, 0xF000u | (1u << 3));
  EXPECT_GT(host.now - quiet, 4.0);
  // The meter comes back: both marks clear with its first reading.
  host.silent = 0;
  Step();
  Step();
  EXPECT_EQ(AcqWarnings.SlowDataMask, 0u);
  EXPECT_EQ(AcqWarnings.NoDataWarning & 0x0FFF, 0u);
}

}  // namespace
