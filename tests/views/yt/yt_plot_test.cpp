#include "views/yt/yt_plot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/views/yt/yt_fake_host.h"

namespace {

using yt_test::RecorderTest;
using yt_test::Valid;

class YtPlotTest : public RecorderTest {
 protected:
  // Top and bottom clip rows of the plot (PlotMidY 112, half height 100).
  static constexpr int kTop = 10, kBottom = 214;
};

TEST_F(YtPlotTest, WindowOfOneRecordHasTwoPoints) {
  host.Fill(1, 1.0, [](int) { return Valid(1); });
  InitRecorderTimeAxis(1);
  ASSERT_EQ(FindWindowRecords(), 1);
  EXPECT_EQ(YtState().WindowRecordCount, 2);
  EXPECT_EQ(YtState().PointCount, 2);
  BuildPointRecordMap();
  LayoutPointColumns();
  BuildYtPlot();  // record 1 does not exist: its point has no data
  EXPECT_EQ(YtBuffers().YtPointTime[1], kYtNoTime);
  EXPECT_EQ(RowCursor().LastIndex, 0);
}

TEST_F(YtPlotTest, ManyRecordsGiveFourHundredPointsAndMeanOnlyReadsThem) {
  host.Fill(6000, 1.0, [](int k) { return Valid(k % 100); });
  InitRecorderTimeAxis(1);
  SetTimeWindow(500, 5499);
  ASSERT_EQ(FindWindowRecords(), 1);
  EXPECT_EQ(host.viewPosition, 500);
  EXPECT_EQ(YtState().WindowRecordCount, 5000);
  EXPECT_EQ(YtState().PointCount, 400);
  BuildPointRecordMap();
  LayoutPointColumns();
  host.reads = 0;
  host.readSet.clear();
  BuildYtPlot();
  EXPECT_EQ(host.readSet.size(), 400u);
  EXPECT_EQ(host.reads, 400);
  // Minimum and maximum read every record in between.
  YtOptions().SubTraceMask = 7;
  host.readSet.clear();
  BuildYtPlot();
  EXPECT_EQ(host.readSet.size(), 5000u);
}

TEST_F(YtPlotTest, WindowSearchUsesTheCacheAndRefusesBackwardTimes) {
  host.Fill(100000, 0.5, [](int) { return Valid(1); });
  InitRecorderTimeAxis(1);
  SetTimeWindow(20000, 20049.5);
  host.reads = 0;
  ASSERT_EQ(FindWindowRecords(), 1);
  EXPECT_EQ(host.viewPosition, 40000);
  EXPECT_EQ(YtState().WindowRecordCount, 100);
  EXPECT_LT(host.reads, 60);
  const int cold = host.reads;
  host.reads = 0;
  ASSERT_EQ(FindWindowRecords(), 1);
  EXPECT_LT(host.reads, cold);  // the cached brackets narrow the search

  // The first record later than the last: the times run backwards.
  host.records[0].time = 1e9;
  ClearRecordTimeCache();
  EXPECT_EQ(FindWindowRecords(), 0);
}

TEST_F(YtPlotTest, WindowBetweenRecordsTakesTheRecordsAroundIt) {
  host.Fill(10, 10.0, [](int) { return Valid(1); });
  InitRecorderTimeAxis(1);
  SetTimeWindow(15, 35);
  ASSERT_EQ(FindWindowRecords(), 1);
  EXPECT_EQ(host.viewPosition, 1);  // at or just before the start
  EXPECT_EQ(YtState().WindowRecordCount, 4);  // records 1..4: 10 before the start, 40 after the end
}

// A value that needs three more decades than the scale had zeroes the rows
// before it.
TEST_F(YtPlotTest, DecadeRescaleOfEarlierRows) {
  host.Fill(4, 1.0, [](int k) { return Valid(k < 3 ? 1.0 + k : 2500.0); });
  Open();
  BuildYtPlot();
  const ChannelScaleState& cs = ChannelScales().Channels[0];
  // 2500 mV: three decades up, written as 3 V.
  EXPECT_EQ(cs.FullScale, 3);
  EXPECT_STREQ(cs.UnitText, " V");
  // Signed quantity: bipolar axis around the middle.
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisBipolar);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Row(p), 112) << p;
  EXPECT_EQ(Row(3), 112 - 83);
}

TEST_F(YtPlotTest, SmallValuesScaleTheFullHeight) {
  // 0..2 mV on a 3 mV scale: a signed quantity, half a plot per full scale.
  host.Fill(3, 1.0, [](int k) { return Valid(k * 1.0); });
  Open();
  BuildYtPlot();
  EXPECT_EQ(ChannelScales().Channels[0].FullScale, 3);
  EXPECT_STREQ(ChannelScales().Channels[0].AxisHighText, "3");
  EXPECT_STREQ(ChannelScales().Channels[0].AxisLowText, "-3");
  EXPECT_EQ(Row(0), 112);
  EXPECT_NEAR(Row(2), 112 - 67, 1);
}

TEST_F(YtPlotTest, UnsignedQuantityIsUnipolar) {
  host.Fill(3, 1.0, [](int k) { return Valid(k * 1.0, 1); });
  Open();
  BuildYtPlot();
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisUnipolar);
  EXPECT_STREQ(ChannelScales().Channels[0].AxisLowText, "0");
  EXPECT_EQ(Row(0), 212);
}

TEST_F(YtPlotTest, OverloadsAreClippedByTheQuantitySign) {
  host.Fill(3, 1.0, [](int k) {
    return k == 0 ? Valid(-kOverloadValue, 3, kStateOverload) : Valid(1.0, k == 1 ? 1 : 3, kStateOverload);
  });
  Open();
  BuildYtPlot();
  EXPECT_EQ(Row(0), kBottom);  // signed and negative: below the lower border
  EXPECT_EQ(Row(2), kTop);
  EXPECT_EQ(YtBuffers().YtOverload[0][0][1], 1);
}

TEST_F(YtPlotTest, UserScaleClipsOutsideValues) {
  ChannelScaleState& cs = ChannelScales().Channels[0];
  cs.UserScaleOn = 1;
  cs.UserScaleRange = 3;
  cs.UserMin = 0;
  cs.UserMax = 10;
  cs.UserMinMilli = 0;
  cs.UserMaxMilli = 10000;
  const double values[] = {12, -1, 5};
  host.Fill(3, 1.0, [&](int k) { return Valid(values[k]); });
  Open();
  BuildYtPlot();
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisUser);
  EXPECT_EQ(cs.FullScale, -1);
  EXPECT_EQ(Row(0), kTop);
  EXPECT_EQ(Row(1), kBottom);
  EXPECT_EQ(Row(2), 112);
  EXPECT_STREQ(cs.AxisHighText, "10");
}

TEST_F(YtPlotTest, NoValuesGiveNoRows) {
  host.Fill(5, 1.0, [](int) { return Valid(0, 0, kStateNoValue); });
  Open();
  BuildYtPlot();
  for (int p = 0; p < 5; ++p) EXPECT_EQ(Row(p), kYtNoRow);
  EXPECT_EQ(ChannelScales().Channels[0].FullScale, 0);
  EXPECT_EQ(RowCursor().LastIndex, 4);
}

TEST_F(YtPlotTest, FirstPointBeforeTheWindowIsInterpolated) {
  host.Fill(20, 1.0, [](int k) { return Valid(k * 0.1); });
  InitRecorderTimeAxis(1);
  SetTimeWindow(2.5, 10);
  ASSERT_EQ(FindWindowRecords(), 1);
  BuildPointRecordMap();
  LayoutPointColumns();
  BuildYtPlot();
  const RecorderBuffers& b = YtBuffers();
  EXPECT_EQ(b.YtPointTime[0], kYtEdgeTime);
  EXPECT_EQ(b.YtPoints[0][1][0].x, YtState().PlotLeft + 1);
  EXPECT_NE(Row(0), kYtNoRow);
  EXPECT_GE(Row(0), Row(1));  // between the rows of 0.2 and 0.3
  // One-trace mode: no row instead.
  YtOptions().OneTraceIndex = 0;
  BuildYtPlot();
  EXPECT_EQ(Row(0), kYtNoRow);
}

TEST_F(YtPlotTest, EqualTimesAreSpreadByTheTypeResolution) {
  host.Fill(6, 1.0, [](int) { return Valid(1); });
  host.records[3].time = 2.0;
  host.records[4].time = 2.0;
  Open();
  BuildYtPlot();
  const RecorderBuffers& b = YtBuffers();
  EXPECT_NEAR(b.YtPointTime[3], 2.05, 1e-9);
  EXPECT_NEAR(b.YtPointTime[4], 2.10, 1e-9);
  EXPECT_LE(b.YtPoints[0][1][2].x, b.YtPoints[0][1][3].x);
}

TEST_F(YtPlotTest, ReadErrorBetweenPointsClosesTheDataAndGoesOn) {
  host.Fill(2000, 1.0, [](int k) { return Valid(k % 10); });
  YtOptions().SubTraceMask = 7;
  InitRecorderTimeAxis(1);
  SetTimeWindow(0, 1999);
  ASSERT_EQ(FindWindowRecords(), 1);
  BuildPointRecordMap();
  LayoutPointColumns();
  host.failing = {999, 1000};  // between the points on records 997 and 1002
  BuildYtPlot();
  EXPECT_EQ(host.closePosts, 1);
  EXPECT_EQ(RowCursor().LastIndex, 399);
  EXPECT_EQ(ChannelScales().Channels[0].FullScale, 30);
}

// The point's own record fails: the build ends before the scaling, and the
// raw rows it left must not be drawn.
TEST_F(YtPlotTest, ReadErrorOnAPointClearsTheRows) {
  host.Fill(10, 1.0, [](int k) { return Valid(1000.0 + k); });
  Open();
  host.failing = {5};
  BuildYtPlot();
  EXPECT_EQ(host.closePosts, 1);
  for (int p = 0; p < 10; ++p)
    for (int sv = 0; sv < 3; ++sv) EXPECT_EQ(Row(p, sv), kYtNoRow) << p;
  EXPECT_EQ(RowCursor().LastIndex, -1);
}

TEST_F(YtPlotTest, GapsMarkMissingValuesBetweenPoints) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k % 7); });
  host.records[502].values[0][0] = Valid(0, 0, kStateNoValue);  // between points 200 and 201
  YtOptions().SubTraceMask = 7;
  InitRecorderTimeAxis(1);
  SetTimeWindow(0, 999);
  ASSERT_EQ(FindWindowRecords(), 1);
  BuildPointRecordMap();
  LayoutPointColumns();
  BuildYtPlot();
  int gaps = 0;
  for (int p = 0; p < 400; ++p) gaps += YtBuffers().YtGap[p][0][0];
  EXPECT_EQ(gaps, 1);
  EXPECT_EQ(YtBuffers().YtGap[201][0][0], 1);
  // Point 1 (record 3) takes its minimum and maximum over records 1 to 3.
  EXPECT_EQ(YtBuffers().YtPointRecord[1], 3);
  EXPECT_EQ(YtBuffers().YtValues[1][0][0], 1.0);
  EXPECT_EQ(YtBuffers().YtValues[1][0][2], 3.0);
}

TEST_F(YtPlotTest, TriggerRecordGetsItsPoint) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k % 5); });
  host.trigger = 333;
  InitRecorderTimeAxis(1);
  SetTimeWindow(0, 999);
  ASSERT_EQ(FindWindowRecords(), 1);
  BuildPointRecordMap();
  LayoutPointColumns();
  BuildYtPlot();
  ASSERT_GE(YtState().TriggerPoint, 0);
  EXPECT_EQ(YtBuffers().YtPointRecord[YtState().TriggerPoint], 333);
}

TEST_F(YtPlotTest, ScaleSnapshotNoticesChanges) {
  host.Fill(3, 1.0, [](int k) { return Valid(k); });
  Open();
  BuildYtPlot();
  EXPECT_TRUE(RefreshScaleSnapshot());
  EXPECT_FALSE(RefreshScaleSnapshot());
  host.Fill(3, 1.0, [](int k) { return Valid(k * 100.0); });
  BuildYtPlot();
  EXPECT_TRUE(RefreshScaleSnapshot());
}

TEST_F(YtPlotTest, RecordTimeCacheDropsTheOldest) {
  ClearRecordTimeCache();
  for (int i = 0; i < 1005; ++i) CacheRecordTime(i, i);
  EXPECT_EQ(RecordTimeCacheCount(), 1000);
}

}  // namespace
