#include "views/yt/yt_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/formula/calc_channels.h"
#include "core/model/sample_text.h"
#include "core/settings/settings_state.h"
#include "views/common/channel_scales.h"

#include "tests/views/yt/yt_fake_host.h"

namespace {

using yt_test::RecorderTest;
using yt_test::Valid;

SampleValue Missing() {
  SampleValue s = {};
  s.State = kStateNoValue;
  s.Value = kNoValueNumber;
  return s;
}

SampleValue Empty() { return SampleValue{}; }

class YtPanelTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    YtPanel() = YtPanelState();
  }
  // Records with the given times and channel 0 values (all three fields).
  void Records(std::initializer_list<std::pair<double, SampleValue>> list) {
    host.records.clear();
    for (const auto& r : list) {
      yt_test::FakeRecord rec = {};
      rec.time = r.first;
      for (int s = 0; s < 3; ++s) rec.values[0][s] = r.second;
      host.records.push_back(rec);
    }
  }
  // Opens the records and puts the cursors on the first and last record.
  void OpenAll() {
    Open();
    ASSERT_EQ(YtState().PointCount, static_cast<int32_t>(host.records.size()));
    YtPanel().StatsFirstRecord = -1;  // as after the recorder's new layout
    RowCursor().Index = 0;
    YtState().SecondCursor = YtState().PointCount - 1;
  }
  double Mean() { return YtPanel().PanelStats[0][1].Value; }
};

TEST_F(YtPanelTest, LayoutFollowsTheFontAndWidensForALongHead) {
  YtPanelMetrics m = {4, 16, 60, 20, 10, 40, 12, 30, 150, 9};
  YtPanelColumns c;
  LayoutPanel(m, &c);
  EXPECT_EQ(c.RowTop, 19);
  EXPECT_EQ(c.RowHeight, 18);
  EXPECT_EQ(c.NumberX, 12);
  EXPECT_EQ(c.MarkX, 32);
  EXPECT_EQ(c.NamesEnd, 48);  // max(4 + 40, 32 + 10) + 4
  EXPECT_EQ(c.StatWidth, 64);
  EXPECT_EQ(c.StatPitch, 67);
  EXPECT_EQ(c.BoxX, 52);
  EXPECT_EQ(c.BoxY, 1);
  EXPECT_EQ(c.HeadX, 68);
  EXPECT_EQ(c.HeadWidth, 43);  // 48 + 67 - 68 - 4
  EXPECT_EQ(c.StatsEnd, 48 + 3 * 67);
  EXPECT_EQ(c.TimeLineWidth, 166);
  EXPECT_EQ(c.Col2X, c.StatsEnd + 2 + 64 + 2);
  EXPECT_EQ(c.Col2Width, 27 + 64);
  EXPECT_EQ(c.Col3X, c.Col2X + c.Col2Width + 3);

  m.statHead = 80;  // wider than the room beside the check box
  LayoutPanel(m, &c);
  EXPECT_EQ(c.HeadWidth, 80);
  EXPECT_EQ(c.StatPitch, 68 - 48 + 80 + 4);
  EXPECT_EQ(c.StatsEnd, 48 + 3 * c.StatPitch);
}

// A panel text stands whole in its cell and inside the window, or not at
// all: a cell from 100, 60 wide, in a panel 400 wide unless said otherwise.
TEST(YtPanelText, WholeInItsCellAndTheWindowOrLeftOut) {
  struct Case {
    const char* what;
    int textWidth;
    bool centred;
    int right, x;
  } cases[] = {
      {"left-aligned, two pixels in", 40, false, 400, 102},
      {"centred", 40, true, 400, 110},
      {"the window ends where the text does", 40, false, 142, 102},
      {"the window ends a pixel earlier: \"-182.\" is not drawn", 40, false, 141, -1},
      {"a centred text cut by the window's edge", 40, true, 149, -1},
      {"wider than its cell", 59, false, 400, -1},
      {"centred and wider than its cell", 61, true, 400, -1},
      {"just fits the cell", 58, false, 400, 102},
  };
  for (const Case& c : cases) EXPECT_EQ(PanelTextX(100, 60, c.textWidth, c.centred, c.right), c.x) << c.what;
}

// Rows 13 high from 16 + 3, 15 apart: row t ends at 32 + 15 t.
TEST(YtPanelText, RowsStandWholeOrAreLeftOut) {
  YtPanelMetrics m = {};
  m.h = 13;
  YtPanelColumns c;
  LayoutPanel(m, &c);
  struct Case {
    int height, count, rows;
  } cases[] = {
      {31, 6, 0}, {32, 6, 1}, {46, 6, 1}, {47, 6, 2}, {7 * 13 + 20, 6, 6}, {500, 6, 6}, {500, 2, 2},
  };
  for (const Case& k : cases) EXPECT_EQ(PanelRowsShown(c, 13, k.height, k.count), k.rows) << k.height;
}

TEST_F(YtPanelTest, StatisticsOfOneValueAndOfAWeightedSeries) {
  Records({{0, Valid(1.5)}, {1, Empty()}});  // only the first record has a mean
  OpenAll();
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_DOUBLE_EQ(Mean(), 1.5);
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][0].Value, 1.5);
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][2].Value, 1.5);

  // 1 and 3 two seconds apart average to 2; uneven steps weigh by time.
  Records({{0, Valid(1)}, {2, Valid(3)}});
  OpenAll();
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_NEAR(Mean(), 2.0, 1e-9);
  Records({{0, Valid(1)}, {1, Valid(1)}, {10, Valid(4)}});
  OpenAll();
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_NEAR(Mean(), 23.5 / 10, 1e-9);  // not the plain mean 2
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][0].Value, 1);
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][2].Value, 4);
}

TEST_F(YtPanelTest, AGapSplitsTheMeanWithoutBridging) {
  // 0 and 2, then a record without a mean, then 10 and 10: the segments
  // give 1 over 1 s and 10 over 1 s; a bridge would add 12 over 2 s.
  for (const SampleValue& hole : {Missing(), Empty()}) {
    Records({{0, Valid(0)}, {1, Valid(2)}, {2, hole}, {3, Valid(10)}, {4, Valid(10)}});
    OpenAll();
    YtPanel().StatsFirstRecord = -1;
    ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
    EXPECT_NEAR(Mean(), 5.5, 1e-9) << hole.State;
  }
  // A record past the end of the data is a gap too.
  Records({{0, Valid(0)}, {1, Valid(2)}, {2, Valid(99)}, {3, Valid(10)}, {4, Valid(10)}});
  OpenAll();
  host.missing.insert(2);
  YtPanel().StatsFirstRecord = -1;
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_NEAR(Mean(), 5.5, 1e-9);
}

TEST_F(YtPanelTest, MinimumAndMaximumUseValidValuesOnly) {
  SampleValue over = Valid(kOverloadValue, 3, kStateOverload);
  Records({{0, Valid(2)}, {1, Missing()}, {2, over}, {3, Valid(-1)}});
  // A record with only a mean: its minimum and maximum are that mean.
  host.records[3].values[0][0] = host.records[3].values[0][2] = Empty();
  OpenAll();
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][0].Value, -1);
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][2].Value, 2);
}

TEST_F(YtPanelTest, StatisticsAreReadOnlyWhenTheRangeOrTheBoxChanges) {
  Records({{0, Valid(1)}, {1, Valid(2)}, {2, Valid(3)}});
  OpenAll();
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  host.reads = 0;
  EXPECT_EQ(UpdateCursorStats(1), kStatsCurrent);
  EXPECT_EQ(host.reads, 0);
  YtState().SecondCursor = 1;
  EXPECT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_EQ(YtPanel().StatsLastRecord, 1);
  EXPECT_EQ(UpdateCursorStats(0), kStatsCleared);
  EXPECT_EQ(YtPanel().StatsFirstRecord, -1);
  EXPECT_EQ(YtPanel().PanelStats[0][1].State, kStateEmpty);
  // The cursors in either order give the same range.
  RowCursor().Index = 2;
  YtState().SecondCursor = 0;
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_EQ(YtPanel().StatsFirstRecord, 0);
  EXPECT_EQ(YtPanel().StatsLastRecord, 2);
}

TEST_F(YtPanelTest, AReadErrorOrEscapeDropsTheStatisticsAndClosesTheData) {
  Records({{0, Valid(1)}, {1, Valid(2)}, {2, Valid(3)}});
  OpenAll();
  host.failing.insert(1);
  EXPECT_EQ(UpdateCursorStats(1), kStatsAborted);
  EXPECT_EQ(YtPanel().StatsFirstRecord, -1);
  EXPECT_EQ(host.closePosts, 1);
  host.failing.clear();
  EXPECT_EQ(UpdateCursorStats(1, [] { return true; }), kStatsAborted);
  EXPECT_EQ(host.closePosts, 2);
  EXPECT_EQ(YtPanel().StatsLastRecord, -1);
  // Not in file mode nothing is read.
  host.fileMode = 0;
  host.reads = 0;
  EXPECT_EQ(UpdateCursorStats(1), kStatsCurrent);
  EXPECT_EQ(host.reads, 0);
}

TEST_F(YtPanelTest, ARecordWithoutTimeDropsTheMeans) {
  Records({{0, Valid(1)}, {1, Valid(5)}, {2, Valid(3)}});
  OpenAll();
  host.records[1].time = -1;
  ASSERT_EQ(UpdateCursorStats(1), kStatsComputed);
  EXPECT_EQ(YtPanel().PanelStats[0][1].State, kStateEmpty);
  EXPECT_DOUBLE_EQ(YtPanel().PanelStats[0][2].Value, 5);
}

TEST_F(YtPanelTest, SeekIgnoresEntriesWithoutValue) {
  // A missing reading carries 1.2e37: it must not win the maximum.
  Records({{0, Valid(1)}, {1, Missing()}, {2, Valid(7)}, {3, Valid(2)}});
  OpenAll();
  int32_t point = -1;
  ASSERT_EQ(SeekExtreme(1, 0, &point), kSeekMoved);
  EXPECT_EQ(point, 2);
  ASSERT_EQ(SeekExtreme(0, 0, &point), kSeekMoved);
  EXPECT_EQ(point, 0);
  // An overload is a reading beyond the range and may be the extreme.
  host.records[3].values[0][2] = Valid(kOverloadValue, 3, kStateOverload);
  ASSERT_EQ(SeekExtreme(1, 0, &point), kSeekMoved);
  EXPECT_EQ(point, 3);
  // Nothing but missing values: a beep.
  Records({{0, Missing()}, {1, Missing()}});
  OpenAll();
  EXPECT_EQ(SeekExtreme(1, 0, &point), kSeekBeep);
}

TEST_F(YtPanelTest, SeekPicksTheEarlierOfEqualExtremesAndRefusesBadCases) {
  Records({{0, Valid(1)}, {1, Valid(5)}, {2, Valid(3)}, {3, Valid(5)}});
  OpenAll();
  int32_t point = -1;
  ASSERT_EQ(SeekExtreme(1, 0, &point), kSeekMoved);
  EXPECT_EQ(point, 1);
  host.failing.insert(2);
  EXPECT_EQ(SeekExtreme(1, 0, &point), kSeekBeep);
  host.failing.clear();
  YtState().SecondCursor = 0;  // both cursors on one point
  EXPECT_EQ(SeekExtreme(1, 0, &point), kSeekNotApplicable);
  YtState().SecondCursor = 3;
  EXPECT_EQ(SeekExtreme(1, 12, &point), kSeekNotApplicable);  // no calculated channel
}

TEST_F(YtPanelTest, SeekBetweenPointsRebuildsWithTheExtremeOnAPoint) {
  host.Fill(6000, 1.0, [](int k) { return Valid(k == 3333 ? 50 : k % 10); });
  InitRecorderTimeAxis(1);
  SetTimeWindow(0, 5999);
  ASSERT_EQ(FindWindowRecords(), 1);
  BuildPointRecordMap();
  LayoutPointColumns();
  BuildYtPlot();
  RowCursor().Index = 0;
  YtState().SecondCursor = YtState().PointCount - 1;
  for (int p = 0; p < YtState().PointCount; ++p) ASSERT_NE(YtBuffers().YtPointRecord[p], 3333);
  int32_t point = -1;
  ASSERT_EQ(SeekExtreme(1, 0, &point), kSeekRebuilt);
  EXPECT_EQ(host.viewPosition + YtBuffers().YtPointRecord[point], 3333);
  EXPECT_EQ(RowCursor().Index, point);
  EXPECT_EQ(YtState().SecondCursor, point);
  EXPECT_EQ(YtBuffers().YtValues[point][0][1], 50);
}

TEST_F(YtPanelTest, CursorCellsAndTimeLine) {
  Records({{0, Valid(1.25)}, {1, Valid(2)}, {2, Valid(3.5)}});
  OpenAll();
  BuildYtPlot();
  char cells[3][kPanelTextSize];
  FormatCursorCells(0, 1, 1, cells);
  EXPECT_STREQ(cells[0], "");
  EXPECT_STREQ(cells[2], "");
  EXPECT_NE(std::string(cells[1]).find("2.000"), std::string::npos) << cells[1];
  EXPECT_NE(std::string(cells[1]).find("mV"), std::string::npos) << cells[1];
  FormatCursorCells(0, 0, 2, cells);
  EXPECT_NE(std::string(cells[0]).find("1.250"), std::string::npos) << cells[0];
  EXPECT_NE(std::string(cells[1]).find("3.500"), std::string::npos) << cells[1];
  EXPECT_NE(std::string(cells[2]).find("2.250"), std::string::npos) << cells[2];

  char line[80];
  RowCursor().Index = 0;
  YtState().SecondCursor = 2;
  FormatCursorTimeLine(line, sizeof line);
  EXPECT_EQ(std::string(line).substr(0, 3), " \xAB ");
  EXPECT_NE(std::string(line).find("(-"), std::string::npos) << line;
  RowCursor().Index = 2;
  YtState().SecondCursor = 2;
  FormatCursorTimeLine(line, sizeof line);
  EXPECT_EQ(std::string(line).substr(0, 3), "   ");
  EXPECT_EQ(std::string(line).find('('), std::string::npos) << line;

  char stat[kPanelTextSize];
  FormatPanelStat(0, SampleValue{}, stat, sizeof stat);
  EXPECT_STREQ(stat, ". . .");
  PanelChannelLabel(12, stat, sizeof stat);
  EXPECT_STREQ(stat, "#C");
  PanelChannelLabel(9, stat, sizeof stat);
  EXPECT_STREQ(stat, "10");
}

// The value at the level line of the one-trace mode, in the one trace's axis.
TEST_F(YtPanelTest, LevelTextReadsTheLevelOnTheTracesAxis) {
  const int savedPrefixes = CalcSiPrefixes();
  SetCalcSiPrefixes(1);
  YtRecorderState& s = YtState();
  ChannelScaleState& in = ChannelScales().Channels[0];
  ChannelScaleState& calc = ChannelScales().Channels[kInputChannels];
  in.AxisRange = 3;  // "mV" DC, signed
  in.FullScale = 3;
  std::snprintf(in.UnitText, sizeof in.UnitText, "mV");
  std::snprintf(in.AxisLowText, sizeof in.AxisLowText, "-3");
  std::snprintf(in.AxisHighText, sizeof in.AxisHighText, "3");
  calc.FullScale = 3;
  std::snprintf(calc.UnitText, sizeof calc.UnitText, "V");
  std::snprintf(calc.AxisLowText, sizeof calc.AxisLowText, "0");
  std::snprintf(calc.AxisHighText, sizeof calc.AxisHighText, "3E6");
  struct Case {
    const char* what;
    int oneTrace, channel, level, userScale, range;
    const char* expected;
  } cases[] = {
      {"three quarters of -3..3", 0, 0, 7500, 0, 3, "1.500 mV"},
      {"bottom of -3..3", 0, 0, 0, 0, 3, "-3.000 mV"},
      {"the user scale -25..25", 0, 0, 6000, 1, 3, "05.00 mV"},  // two integer digits for 25
      {"negative on an unsigned function", 0, 0, 2500, 0, 1, ""},
      {"all traces shown", -1, 0, 7500, 0, 3, ""},
      {"calculated, exponent as prefix", 0, kInputChannels, 5000, 0, 3, " 1.500000 M"},
  };
  for (const Case& c : cases) {
    YtOptions().OneTraceIndex = c.oneTrace;
    YtTraces().Slots[0].Channel = c.channel;
    s.LevelPos = c.level;
    in.UserScaleOn = c.userScale;
    in.UserMinMilli = -25000;
    in.UserMaxMilli = 25000;
    in.AxisRange = c.range;
    std::snprintf(s.LevelText, sizeof s.LevelText, "stale");
    FormatLevelText();
    EXPECT_STREQ(s.LevelText, c.expected) << c.what;
  }
  // No axis yet, or axis texts that are no numbers: no text.
  YtOptions().OneTraceIndex = 0;
  calc.FullScale = 0;
  FormatLevelText();
  EXPECT_STREQ(s.LevelText, "");
  calc.FullScale = 3;
  std::snprintf(calc.AxisHighText, sizeof calc.AxisHighText, "x");
  FormatLevelText();
  EXPECT_STREQ(s.LevelText, "");
  SetCalcSiPrefixes(savedPrefixes);
}

// An overloaded point shows the overload text; a point on the linearisation
// pseudo-function shows the channel's table unit.
TEST_F(YtPanelTest, CursorCellsOfAnOverloadAndOfATableChannel) {
  Records({{0, Valid(1.25)}, {1, Valid(2)}, {2, Valid(3.5)}});
  OpenAll();
  BuildYtPlot();
  RecorderBuffers& b = YtBuffers();
  char cells[3][kPanelTextSize];
  b.YtValues[2][0][1] = kOverloadValue;
  FormatCursorCells(0, 0, 2, cells);
  SampleValue over = {};
  over.State = kStateOverload;
  over.Range = b.YtRanges[2][0][1];
  FormatSampleValue(over, ChannelModel().Digits);
  std::string overload = over.Text;
  while (!overload.empty() && overload[0] == ' ') overload.erase(0, 1);
  ASSERT_FALSE(overload.empty());
  EXPECT_NE(std::string(cells[1]).find(overload), std::string::npos) << cells[1];
  EXPECT_STREQ(cells[2], "") << "an overload has no difference";
  EXPECT_NE(std::string(cells[0]).find("1.250"), std::string::npos) << cells[0];

  std::snprintf(Settings().Luts.Entries[0].Label, sizeof Settings().Luts.Entries[0].Label, "bar");
  b.YtValues[2][0][1] = 3.5;
  b.YtRanges[2][0][1] = FunctionEntryCount() - 1;
  FormatCursorCells(0, 0, 2, cells);
  EXPECT_NE(std::string(cells[1]).find("bar"), std::string::npos) << cells[1];
  EXPECT_EQ(std::string(cells[1]).find("LUT"), std::string::npos) << cells[1];
  Settings().Luts.Entries[0].Label[0] = 0;
}

// A calculated trace's right cursor cell carries the channel's unit behind
// the prefix letter, or behind the number and a blank when the SI prefixes
// are off (the exponent then stays in the number): never run into the
// number, never twice. The other cells hold the number alone.
class CalcUnitHost : public yt_test::FakeHost, public YtCalcSource {
 public:
  YtCalcSource* Calc() override { return this; }
  int Count() override { return 1; }
  int32_t InputMask(int) override { return 1; }
  int StateAtRecord(int32_t) override { return 1; }
  void ClearSlots() override {}
  void SetInput(int, const SampleValue&) override {}
  void SetDt(double) override {}
  void Evaluate(int, SampleValue* out) override { *out = SampleValue{}; }
  const char* Unit(int) override { return unit; }
  const char* unit = "V";
};

TEST_F(YtPanelTest, CalculatedCursorCellsShowTheUnitOnce) {
  Records({{0, Valid(1)}, {1, Valid(2)}});
  OpenAll();
  BuildYtPlot();
  CalcUnitHost calcHost;
  SetYtRecorderHost(&calcHost);
  YtTraces().Slots[0].Channel = kInputChannels;
  const int savedPrefixes = CalcSiPrefixes();
  struct Case {
    int prefixes;
    double left, right;
    const char* unit;
    const char* cells[3];
  } cases[] = {
      {1, 0.5, 0.62759, "V", {" 500.0000 m", " 627.5900 mV", " 127.5900 m"}},
      {0, 0.5, 0.62759, "V", {" 500.0000E-3", " 627.5900E-3 V", " 127.5900E-3"}},
      {1, 1.0, 1500.0, "W", {" 1.000000", " 1.500000 kW", " 1.499000 k"}},
      {0, 1.0, 1500.0, "W", {" 1.000000", " 1.500000E3 W", " 1.499000E3"}},
      {1, 2.0, 2.5, "V", {" 2.000000", " 2.500000 V", " 500.0000 m"}},
      {0, -2.0, -2.5, "", {"-2.000000", "-2.500000", "-500.0000E-3"}},
  };
  RecorderBuffers& b = YtBuffers();
  for (const Case& c : cases) {
    SetCalcSiPrefixes(c.prefixes);
    calcHost.unit = c.unit;
    b.YtValues[0][0][1] = c.left;
    b.YtValues[1][0][1] = c.right;
    char cells[3][kPanelTextSize];
    FormatCursorCells(0, 0, 1, cells);
    for (int k = 0; k < 3; ++k)
      EXPECT_STREQ(cells[k], c.cells[k]) << "cell " << k << " of " << c.right << " prefixes " << c.prefixes;
  }
  // One point: only the right cell, with its unit.
  SetCalcSiPrefixes(0);
  calcHost.unit = "V";
  b.YtValues[1][0][1] = 0.62759;
  char cells[3][kPanelTextSize];
  FormatCursorCells(0, 1, 1, cells);
  EXPECT_STREQ(cells[0], "");
  EXPECT_STREQ(cells[1], " 627.5900E-3 V");
  EXPECT_STREQ(cells[2], "");
  SetCalcSiPrefixes(savedPrefixes);
  SetYtRecorderHost(&host);
}

}  // namespace
