#include "views/yt/yt_scale_copies.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/settings/settings_state.h"
#include "views/common/display_record.h"
#include "tests/views/yt/yt_fake_host.h"

namespace {

using yt_test::RecorderTest;

// Channel 0 on range 3 ("mV", signed) as the plot build leaves it.
class YtScaleCopyTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    saved_ = Settings().ScaleDefs;
    Settings().ScaleDefs = ScaleDefTable();
    for (int n = 0; n < 6; ++n) DisplayRecord(kWorkRecord + n) = ChannelDisplayRecord();
    ChannelScaleState& cs = ChannelScales().Channels[0];
    cs.AxisRange = 3;
    std::snprintf(cs.UnitText, sizeof cs.UnitText, "mV");
    std::snprintf(cs.AxisLowText, sizeof cs.AxisLowText, "-300");
    std::snprintf(cs.AxisHighText, sizeof cs.AxisHighText, "300");
  }
  void TearDown() override {
    Settings().ScaleDefs = saved_;
    RecorderTest::TearDown();
  }
  const FunctionEntry& Range3() { return ChannelModel().Functions[3]; }
  ChannelDisplayRecord& Copy(int n) { return DisplayRecord(kWorkRecord + n); }
  ScaleDefTable saved_;
};

// A manual scale stored by the dialog becomes the channel's user scale, and
// the next copy for the dialog opens on it; an automatic choice drops it.
TEST_F(YtScaleCopyTest, ManualScaleFromTheDialogBecomesTheUserScale) {
  ChannelDisplayRecord& own = DisplayRecord(0);
  const ChannelDisplayRecord before = own;
  own.Scale.UserScale = 1;
  own.Scale.ScaleLowMilli = -25000;
  own.Scale.ScaleHighMilli = 25000;
  own.Scale.ScaleLow = -25.0;
  own.Scale.ScaleHigh = 25.0;
  TakeYtUserScale(0);
  const ChannelScaleState& cs = ChannelScales().Channels[0];
  EXPECT_EQ(cs.UserScaleOn, 1);
  EXPECT_EQ(cs.UserScaleRange, 3);
  EXPECT_EQ(cs.UserMinMilli, -25000);
  EXPECT_EQ(cs.UserMaxMilli, 25000);
  EXPECT_DOUBLE_EQ(cs.UserMax, 25.0);
  ASSERT_EQ(PrepareYtScaleCopy(0), kScaleCopyInput);
  EXPECT_EQ(Copy(0).Scale.UserScale, 1);
  EXPECT_EQ(Copy(0).Scale.ScaleLowMilli, -25000);
  EXPECT_EQ(Copy(0).Scale.ScaleHighMilli, 25000);
  own.Scale.UserScale = 0;
  TakeYtUserScale(0);
  EXPECT_EQ(cs.UserScaleOn, 0);
  own = before;
}

TEST_F(YtScaleCopyTest, PanelCopyOfAnInputChannelTakesDefinitionAxisOrUserEnds) {
  ChannelScaleState& cs = ChannelScales().Channels[0];
  // Without a user scale and definition: the axis texts as whole units.
  ASSERT_EQ(PrepareYtScaleCopy(0), kScaleCopyInput);
  EXPECT_EQ(Copy(0).RangeIndex, -3);
  EXPECT_EQ(Copy(0).Scale.UserScale, 0);
  EXPECT_EQ(Copy(0).SignedRange, Range3().Signed);
  EXPECT_EQ(Copy(0).Scale.QuantityRow, Range3().Quantity);
  EXPECT_STREQ(Copy(0).Scale.UnitText, "mV");
  EXPECT_EQ(Copy(0).Scale.ScaleLowMilli, -300000);
  EXPECT_EQ(Copy(0).Scale.ScaleHighMilli, 300000);

  // A stored definition for the axis's quantity wins while no user scale is on.
  ScaleDefEntry& def = Settings().ScaleDefs.Entries[0];
  def.QuantityRow = Range3().Quantity;
  const int32_t milli[4] = {-50000, 150000, -40000, 140000};
  std::memcpy(def.Milli, milli, sizeof milli);
  std::snprintf(def.UnitText, sizeof def.UnitText, " V");
  ASSERT_EQ(PrepareYtScaleCopy(0), kScaleCopyInput);
  EXPECT_EQ(Copy(0).Scale.ScaleLowMilli, -50000);
  EXPECT_EQ(Copy(0).Scale.ScaleHighMilli, 150000);
  EXPECT_EQ(Copy(0).Scale.LimitLowMilli, -40000);
  EXPECT_EQ(Copy(0).Scale.LimitHighMilli, 140000);
  EXPECT_STREQ(Copy(0).Scale.UnitText, " V");

  // A user scale in force: its ends, also as the limits.
  cs.UserScaleOn = 1;
  cs.UserMinMilli = 200;
  cs.UserMaxMilli = 1000;
  ASSERT_EQ(PrepareYtScaleCopy(0), kScaleCopyInput);
  EXPECT_EQ(Copy(0).Scale.UserScale, 1);
  EXPECT_EQ(Copy(0).Scale.ScaleLowMilli, 200);
  EXPECT_EQ(Copy(0).Scale.ScaleHighMilli, 1000);
  EXPECT_EQ(Copy(0).Scale.LimitLowMilli, 200);
  EXPECT_EQ(Copy(0).Scale.LimitHighMilli, 1000);
  EXPECT_STREQ(Copy(0).Scale.UnitText, "mV");
}

TEST_F(YtScaleCopyTest, PanelCopyOfACalculatedChannel) {
  const int ch = kInputChannels + 2;
  ChannelScaleState& cs = ChannelScales().Channels[ch];
  cs.UserMin = -2.5;
  cs.UserMax = 7.5;
  // No axis yet: no dialog.
  EXPECT_EQ(PrepareYtScaleCopy(ch), kScaleCopyNone);
  cs.AxisRange = ChannelModel().FunctionCount;
  ASSERT_EQ(PrepareYtScaleCopy(ch), kScaleCopyCalc);
  EXPECT_EQ(Copy(0).RangeIndex, -ChannelModel().FunctionCount);
  EXPECT_DOUBLE_EQ(Copy(0).Scale.ScaleLow, -2.5);
  EXPECT_DOUBLE_EQ(Copy(0).Scale.ScaleHigh, 7.5);
  // A stored calculated-channel definition: its texts, a comma as the point,
  // an unreadable end as 0.
  ScaleDefEntry& def = Settings().ScaleDefs.Entries[ch];
  def.QuantityRow = ChannelModel().FunctionCount;
  std::snprintf(def.Texts[0], sizeof def.Texts[0], "1,25");
  std::snprintf(def.Texts[1], sizeof def.Texts[1], "abc");
  ASSERT_EQ(PrepareYtScaleCopy(ch), kScaleCopyCalc);
  EXPECT_DOUBLE_EQ(Copy(0).Scale.ScaleLow, 1.25);
  EXPECT_DOUBLE_EQ(Copy(0).Scale.ScaleHigh, 0);
}

TEST_F(YtScaleCopyTest, ChannelsWithoutAxisOrOutOfRangeGetNoCopy) {
  ChannelScales().Channels[1].AxisRange = 0;
  EXPECT_EQ(PrepareYtScaleCopy(1), kScaleCopyNone);
  EXPECT_EQ(PrepareYtScaleCopy(-1), kScaleCopyNone);
  EXPECT_EQ(PrepareYtScaleCopy(kChannelCount), kScaleCopyNone);
  // An input channel whose axis is the calculated-channel marker is no range.
  ChannelScales().Channels[1].AxisRange = ChannelModel().FunctionCount;
  EXPECT_EQ(PrepareYtScaleCopy(1), kScaleCopyNone);
}

TEST_F(YtScaleCopyTest, ValueZoomPreparesOneCopyPerTraceWithAnAxis) {
  // Traces: channel 0 (user scale 200..1000), channel 1 without axis,
  // calculated channel A (-10..10), channel 2 (axis -12.345..23.456 V, so
  // the zoom over the whole plot widens it).
  YtTraces().Slots[1] = {1, 1, 1};
  YtTraces().Slots[2] = {kInputChannels, 1, 1};
  YtTraces().Slots[3] = {2, 1, 1};
  YtState().TraceCount = 4;
  ChannelScaleState& c0 = ChannelScales().Channels[0];
  c0.UserScaleOn = 1;
  c0.UserMinMilli = 200;
  c0.UserMaxMilli = 1000;
  ChannelScaleState& ca = ChannelScales().Channels[kInputChannels];
  ca.AxisRange = ChannelModel().FunctionCount;
  ca.UserMin = -10;
  ca.UserMax = 10;
  ChannelScaleState& c2 = ChannelScales().Channels[2];
  c2 = c0;
  c2.UserMinMilli = -12345;
  c2.UserMaxMilli = 23456;

  int32_t channels[6] = {};
  // The upper half of the 200-pixel plot.
  ASSERT_EQ(PrepareValueZoomCopies(0, 100, channels), 3);
  EXPECT_EQ(channels[0], 0);
  EXPECT_EQ(channels[1], kInputChannels);
  EXPECT_EQ(channels[2], 2);
  EXPECT_EQ(Copy(0).Scale.ScaleLowMilli, 600);
  EXPECT_EQ(Copy(0).Scale.ScaleHighMilli, 1000);
  EXPECT_EQ(Copy(0).RangeIndex, -3);
  EXPECT_EQ(Copy(0).Scale.QuantityRow, Range3().Quantity);
  EXPECT_DOUBLE_EQ(Copy(1).Scale.ScaleLow, 0);
  EXPECT_DOUBLE_EQ(Copy(1).Scale.ScaleHigh, 10);
  EXPECT_EQ(Copy(1).RangeIndex, -ChannelModel().FunctionCount);

  // The whole height keeps the ends but rounds them outward.
  ASSERT_EQ(PrepareValueZoomCopies(0, 200, channels), 3);
  EXPECT_EQ(Copy(2).Scale.ScaleLowMilli, -13000);
  EXPECT_EQ(Copy(2).Scale.ScaleHighMilli, 24000);
}

TEST_F(YtScaleCopyTest, ValueZoomSkipsEqualEndsAndAnUnsignedZeroBecomesSymmetric) {
  ChannelScaleState& c0 = ChannelScales().Channels[0];
  int32_t channels[6] = {};
  // Equal ends: no copy, so no dialog.
  std::snprintf(c0.AxisLowText, sizeof c0.AxisLowText, "5");
  std::snprintf(c0.AxisHighText, sizeof c0.AxisHighText, "5");
  EXPECT_EQ(PrepareValueZoomCopies(0, 100, channels), 0);
  // An axis 0..300 of a signed range: a high of 0 would become -low; the
  // low stays 0 and the upper half is 150..300.
  std::snprintf(c0.AxisLowText, sizeof c0.AxisLowText, "0");
  std::snprintf(c0.AxisHighText, sizeof c0.AxisHighText, "300");
  ASSERT_EQ(PrepareValueZoomCopies(0, 100, channels), 1);
  EXPECT_EQ(Copy(0).Scale.ScaleLowMilli, 150000);
  EXPECT_EQ(Copy(0).Scale.ScaleHighMilli, 300000);
}

}  // namespace
