#include "views/yt/yt_paint_rules.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/formula/calc_channels.h"
#include "core/settings/settings_state.h"
#include "tests/views/yt/yt_fake_host.h"

namespace {

using yt_test::RecorderTest;

// The plot of the fixture: PlotLeft 50, PlotRight 451 (400 pixels wide),
// rows 12 (top) to 212 (bottom).
class YtPaintRulesTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ClearPoints();
  }
  void ClearPoints() {
    RecorderBuffers& b = YtBuffers();
    for (int t = 0; t < kYtMaxTraces; ++t)
      for (int sv = 0; sv < kYtSubValues; ++sv)
        for (int p = 0; p < kYtPointSlots; ++p) b.YtPoints[t][sv][p] = {0, kYtNoRow};
    std::memset(b.YtOverload, 0, sizeof b.YtOverload);
    std::memset(b.YtGap, 0, sizeof b.YtGap);
  }
  // Point p of trace t at column x with minimum, mean and maximum rows.
  void Put(int t, int p, int32_t x, int32_t lo, int32_t mean, int32_t hi) {
    RecorderBuffers& b = YtBuffers();
    const int32_t rows[3] = {lo, mean, hi};
    for (int sv = 0; sv < 3; ++sv) b.YtPoints[t][sv][p] = {x, rows[sv]};
  }
  static std::vector<std::pair<int, int>> Xy(const std::vector<YtPoint>& poly) {
    std::vector<std::pair<int, int>> out;
    for (const YtPoint& p : poly) out.push_back({p.x, p.y});
    return out;
  }
};

TEST_F(YtPaintRulesTest, ReferenceLinesOfScaledChannelsInsideThePlot) {
  struct Case {
    double r;
    int expected;  // row, -1 none
  } cases[] = {
      {0.25, 162}, {0.5, 112}, {0.999, 13},  // just below the top border
      {0.001, -1},                          // trunc(0.2) = 0: on the bottom border
      {0.0, -1},   {1.0, -1},  {-0.5, -1},  {1.5, -1},
  };
  for (const Case& c : cases) {
    ChannelScales().Channels[0].FullScale = 3;
    ChannelScales().Channels[0].ScalePoints[0] = c.r;
    ChannelScales().Channels[0].ScalePoints[1] = 0;
    const std::vector<YtReferenceLine> lines = YtReferenceLines(1u);
    if (c.expected < 0) {
      EXPECT_TRUE(lines.empty()) << c.r;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.r;
    EXPECT_EQ(lines[0].y, c.expected) << c.r;
    EXPECT_EQ(lines[0].channel, 0);
    EXPECT_EQ(lines[0].left, 50);
    EXPECT_EQ(lines[0].right, 456);
  }
}

TEST_F(YtPaintRulesTest, ReferenceLinesNeedAScaleDefinitionAndAScale) {
  YtTraces().Slots[1] = {4, 1, 1};
  YtState().TraceCount = 2;
  for (int c : {0, 4}) {
    ChannelScales().Channels[c].FullScale = 3;
    ChannelScales().Channels[c].ScalePoints[0] = 0.25;
    ChannelScales().Channels[c].ScalePoints[1] = 0.75;
  }
  // Both channels scaled: two lines each, in trace order.
  std::vector<YtReferenceLine> lines = YtReferenceLines((1u << 0) | (1u << 4));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].y, 162);
  EXPECT_EQ(lines[1].y, 62);
  EXPECT_EQ(lines[2].trace, 1);
  EXPECT_EQ(lines[2].channel, 4);
  // Channel 4 has no scale definition; channel 0 has no scale yet.
  lines = YtReferenceLines(1u << 0);
  EXPECT_EQ(lines.size(), 2u);
  ChannelScales().Channels[0].FullScale = 0;
  EXPECT_TRUE(YtReferenceLines(1u << 0).empty());
}

TEST_F(YtPaintRulesTest, TimeShiftDragPicksTheNearestInputTraceAndWholeIntervals) {
  YtRecorderState& s = YtState();
  s.WindowStart = 0;
  s.WindowEnd = 40;  // 0.1 s per pixel
  s.SampleInterval = 1.0;
  s.PointCount = 40;
  YtTraces().Slots[1] = {1, 1, 1};
  YtTraces().Slots[2] = {kInputChannels, 1, 1};  // a calculated channel is never dragged
  s.TraceCount = 3;
  for (int p = 0; p < 40; ++p) {
    Put(0, p, 51 + p * 10, 150, 150, 150);
    Put(1, p, 51 + p * 10, 60, 60, 60);
    Put(2, p, 51 + p * 10, 100, 100, 100);
  }
  s.BandMode = 2;
  s.BandStart = 100;
  s.BandAnchorY = 95;  // nearest to the calculated trace, then to trace 1
  struct Case {
    int end;
    double seconds;
    int offset;
  } cases[] = {
      {124, 2.0, 20},    // 2.4 intervals: two whole intervals
      {76, -2.0, -20},   // right to left
      {108, 0.0, 0},     // not above one interval
      {100, 0.0, 0},     // no length
  };
  for (const Case& c : cases) {
    s.BandEnd = c.end;
    s.ShiftPreselect = -1;
    const YtShiftDrag d = YtTimeShiftDrag();
    EXPECT_EQ(d.trace, 1) << c.end;
    EXPECT_EQ(d.channel, 1) << c.end;
    EXPECT_EQ(s.ShiftPreselect, 1) << c.end;
    EXPECT_DOUBLE_EQ(d.seconds, c.seconds) << c.end;
    EXPECT_EQ(d.offset, c.offset) << c.end;
  }
  // More than 30 days is refused.
  s.WindowEnd = 50 * 86400.0;
  s.BandEnd = 400;
  EXPECT_EQ(YtTimeShiftDrag().offset, 0);
  // Another mode, or no band, drags nothing.
  s.BandMode = 0;
  EXPECT_EQ(YtTimeShiftDrag().trace, -1);
  s.BandMode = 2;
  s.BandStart = -1;
  EXPECT_EQ(YtTimeShiftDrag().trace, -1);
}

TEST_F(YtPaintRulesTest, EnvelopeRunEndingAtAWideStepGetsAConnector) {
  YtRecorderState& s = YtState();
  s.PointCount = 5;
  // Columns 100, 104, 108, 140, 144: the wide step is (144 - 100) / 5 x 2 = 16.
  struct Case {
    const char* name;
    int32_t nextLo, nextHi;
    int32_t a;  // height the connector reaches at the next column
  } cases[] = {
      {"next band above", 50, 40, 50},
      {"next band below", 180, 170, 170},
      {"next band across", 130, 70, 100},
  };
  for (const Case& c : cases) {
    Put(0, 0, 100, 120, 110, 90);
    Put(0, 1, 104, 118, 108, 92);
    Put(0, 2, 108, 116, 100, 94);
    Put(0, 3, 140, c.nextLo, (c.nextLo + c.nextHi) / 2, c.nextHi);
    Put(0, 4, 144, c.nextLo, (c.nextLo + c.nextHi) / 2, c.nextHi);
    EXPECT_EQ(YtWideStep(), 16);
    const auto polys = YtEnvelopePolygons(0, false);
    ASSERT_EQ(polys.size(), 2u) << c.name;
    const std::vector<std::pair<int, int>> expected = {
        {100, 90}, {104, 92}, {108, 94},                     // maxima forward
        {108, 100}, {140, c.a}, {140, c.a}, {108, 100},      // connector
        {108, 116}, {104, 118}, {100, 120},                  // minima backward
    };
    EXPECT_EQ(Xy(polys[0]), expected) << c.name;
    EXPECT_EQ(polys[1].size(), 4u) << c.name;  // the last run has no connector
  }
}

TEST_F(YtPaintRulesTest, EnvelopeRunsBreakAtGapsOverloadsAndMissingRows) {
  YtRecorderState& s = YtState();
  s.PointCount = 6;
  for (int p = 0; p < 6; ++p) Put(0, p, 100 + p * 4, 120, 110, 100);
  YtBuffers().YtGap[2][0][0] = 1;        // breaks before point 2
  YtBuffers().YtOverload[4][0][2] = 1;   // point 4 a run of its own (families I and R)
  YtBuffers().YtPoints[0][0][4].y = 130;
  const auto polys = YtEnvelopePolygons(0, true);
  ASSERT_EQ(polys.size(), 4u);
  EXPECT_EQ(polys[0].size(), 4u);  // points 0, 1
  EXPECT_EQ(polys[1].size(), 4u);  // points 2, 3
  // The overloaded maximum stands for the point: both rows 100, a short
  // slanted stroke half the column distance (2 pixels) wide.
  EXPECT_EQ(Xy(polys[2]), (std::vector<std::pair<int, int>>{{116, 100}, {118, 100}}));
  EXPECT_EQ(YtBuffers().YtPoints[0][0][4].y, 100);
  // The last point alone measures its stroke back to the previous column.
  EXPECT_EQ(Xy(polys[3]), (std::vector<std::pair<int, int>>{{120, 100}, {122, 120}}));

  // Without the overload rule the overloaded point joins its neighbours; a
  // missing maximum row breaks the run and is left out.
  ClearPoints();
  s.PointCount = 5;
  for (int p = 0; p < 5; ++p) Put(0, p, 100 + p * 4, 120, 110, 100);
  YtBuffers().YtOverload[1][0][2] = 1;
  YtBuffers().YtPoints[0][2][3].y = kYtNoRow;
  const auto plain = YtEnvelopePolygons(0, false, 7);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].size(), 6u);
  EXPECT_EQ(plain[0][0].x, 107);  // moved by the drag offset
  EXPECT_EQ(plain[1].size(), 2u);
}

// One-trace bars rise from the plot middle (bipolar), the common zero of
// user-scale axes (-10..30: a quarter up), else the bottom (112 +- 100).
TEST_F(YtPaintRulesTest, BarBaseLineFollowsTheSharedZero) {
  ChannelScaleStateTable& t = ChannelScales();
  ChannelScaleState& cs = t.Channels[0];
  cs.FullScale = -1;
  cs.AxisStyle = kAxisUser;
  cs.UserMinMilli = -10000;
  cs.UserMaxMilli = 30000;
  t.SharedAxisStyle = kAxisUser;
  EXPECT_EQ(YtBarBaseLine(), 162);
  EXPECT_EQ(YtCommonZeroY(), 162);
  cs.UserMinMilli = 10000;  // 10..30: the zero lies below the plot
  EXPECT_EQ(YtCommonZeroY(), -1);
  EXPECT_EQ(YtBarBaseLine(), 212);
  t.SharedAxisStyle = kAxisBipolar;
  EXPECT_EQ(YtBarBaseLine(), 112);
  t.SharedAxisStyle = kAxisUnipolar;
  EXPECT_EQ(YtBarBaseLine(), 212);
}

// "T" sits 5 pixels below the mean row, above it once that passes the plot
// middle (row 112), not only near the bottom.
TEST_F(YtPaintRulesTest, TriggerMarkGoesAboveBelowThePlotMiddle) {
  EXPECT_EQ(YtTriggerTextY(50, 14), 55);
  EXPECT_EQ(YtTriggerTextY(107, 14), 112);
  EXPECT_EQ(YtTriggerTextY(108, 14), 108 - 24);
  EXPECT_EQ(YtTriggerTextY(150, 14), 126);
}

// The value-scale rows: a calculated axis shows its exponent as a prefix, a
// channel on the linearisation pseudo-function the table's unit.
TEST_F(YtPaintRulesTest, ScaleRowsShowPrefixesAndTableUnits) {
  const int savedPrefixes = CalcSiPrefixes();
  SetCalcSiPrefixes(1);
  YtTraces().Slots[1] = {kInputChannels, 1, 1};
  YtState().TraceCount = 2;
  ChannelScaleState& in = ChannelScales().Channels[0];
  ChannelScaleState& calc = ChannelScales().Channels[kInputChannels];
  std::snprintf(calc.AxisHighText, sizeof calc.AxisHighText, "3E6   ");
  std::snprintf(calc.AxisLowText, sizeof calc.AxisLowText, "-3E6");
  std::snprintf(calc.UnitText, sizeof calc.UnitText, "V");
  std::snprintf(in.AxisHighText, sizeof in.AxisHighText, "30");
  std::snprintf(in.UnitText, sizeof in.UnitText, "mV");
  in.AxisRange = 3;
  char number[kYtAxisTextSize], unit[24];
  YtScaleRowTexts(1, 0, number, sizeof number, unit, sizeof unit);
  EXPECT_STREQ(number, "3");
  EXPECT_STREQ(unit, "MV");
  YtScaleRowTexts(1, 1, number, sizeof number, unit, sizeof unit);
  EXPECT_STREQ(number, "-3");
  YtScaleRowTexts(0, 0, number, sizeof number, unit, sizeof unit);
  EXPECT_STREQ(number, "30");
  EXPECT_STREQ(unit, "mV");
  std::snprintf(Settings().Luts.Entries[0].Label, sizeof Settings().Luts.Entries[0].Label, "bar");
  in.AxisRange = FunctionEntryCount() - 1;
  YtScaleRowTexts(0, 0, number, sizeof number, unit, sizeof unit);
  EXPECT_STREQ(unit, "bar");
  Settings().Luts.Entries[0].Label[0] = 0;
  SetCalcSiPrefixes(0);
  YtScaleRowTexts(1, 0, number, sizeof number, unit, sizeof unit);
  EXPECT_STREQ(number, "3E6");
  EXPECT_STREQ(unit, "V");
  SetCalcSiPrefixes(savedPrefixes);
}

}  // namespace
