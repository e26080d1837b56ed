#include "views/print/cont_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/formula/calc_channels.h"
#include "core/model/reading_types.h"

namespace {

// A printer font where every character is 10 pixels wide; the pens read
// channel c's value from slot c of the state.
class FakeHost : public ContPrintHost {
 public:
  int TextWidth(const char* text) override { return 10 * static_cast<int>(strlen(text)); }
  void RequestStop() override { ++stops; }
  void ShowProgress() override { ++progress; }
  void CloseMeasurement() override { ++closes; }
  double NominalInterval() override { return 1; }
  int ReadRecord(int index, CalcState* state, double* time) override {
    if (index >= static_cast<int>(times.size())) return 0;
    *time = times[index];
    state->Slots[0].State = kStateValid;
    state->Slots[0].Value = index % 10;
    return 1;
  }
  int stops = 0, progress = 0, closes = 0;
  std::vector<double> times;
};

// A 600 dpi landscape page of 4800 x 3300 pixels, one pen on channel 0 with
// the scale 0..10 in band 0.
struct Fixture {
  FakeHost host;
  ContPrintEngine e;
  explicit Fixture(double speed, int width = 4800, int margin = 0) {
    e.Host = &host;
    e.Set.Speed = speed;
    e.Set.Options[kOptMarginEveryPage] = margin;
    e.Set.Pens[0].Channel = 0;
    e.Set.Pens[0].Low = 0;
    e.Set.Pens[0].High = 10;
    EXPECT_EQ(ContPrintBegin(e, width, 3300, 600, 600, 60), 1);
  }
  int Add(double t, int y = 100) {
    int32_t pos[kContPrintPens];
    for (int32_t& p : pos) p = -1;
    pos[0] = y;
    return ContPrnAddSample(e, nullptr, t, pos);
  }
};

}  // namespace

TEST(ContPrintTest, XStepAndMargin) {
  struct { int width, step; } cases[] = {{4800, 3}, {2000, 1}, {2001, 2}, {4000, 2}, {100, 1}};
  for (auto c : cases) EXPECT_EQ(ContXStep(c.width), c.step) << c.width;
  EXPECT_EQ(ContLeftMargin(10, 600), 160 + 75 + 24);
  EXPECT_EQ(ContLeftMargin(1, 20), 16 + 3 + 1);
}

TEST(ContPrintTest, SpeedUnitsFormatAndParse) {
  char table[kSpeedUnits][kSpeedUnitTextSize];
  BuildSpeedUnitTable(table, nullptr, "");
  EXPECT_STREQ(table[0], "mm/h");
  EXPECT_STREQ(table[1], "mm/min");
  EXPECT_STREQ(table[4], "mm/\xb5s");
  EXPECT_STREQ(table[6], "ns/mm");
  EXPECT_STREQ(table[11], "h/mm");

  char text[40];
  // 100000 mm/h is above 90000: shown in mm/min.
  EXPECT_EQ(FormatSpeed(text, sizeof text, 100000.0 / 3600, 0, '.'), 1);
  EXPECT_STREQ(text, "1666.7");
  EXPECT_EQ(FormatSpeed(text, sizeof text, 1000.0 / 3600, 0, ','), 0);
  EXPECT_STREQ(text, "1000,0");
  EXPECT_EQ(FormatSpeed(text, sizeof text, 0.5, 2, '.'), 2);
  EXPECT_STREQ(text, "0.5000");
  EXPECT_EQ(FormatSpeed(nullptr, 0, 1e10, 0, '.'), 4);  // only the unit: 10000 mm/µs
  for (int u = 0; u < kSpeedUnits; ++u) EXPECT_NEAR(SpeedFromUnit(SpeedToUnit(0.25, u), u), 0.25, 1e-12) << u;

  EXPECT_DOUBLE_EQ(ParseSpeedValue("30", 1, kContMaxLiveSpeed), 0.5);
  EXPECT_DOUBLE_EQ(ParseSpeedValue(" 1,5", 2, kContMaxLiveSpeed), 1.5);
  EXPECT_DOUBLE_EQ(ParseSpeedValue("2", 9, kContMaxLiveSpeed), 0.5);  // 2 s/mm
  EXPECT_DOUBLE_EQ(ParseSpeedValue("6", 2, kContMaxSpeed), 6);
  for (const char* bad : {"6", "", "abc", "nan", "1e16", "0", "-1", "1 2", "2.7e-6"})
    EXPECT_EQ(ParseSpeedValue(bad, 2, kContMaxLiveSpeed), 0) << bad;
  EXPECT_EQ(ParseSpeedValue("10000", 11, kContMaxSpeed), 0);  // 10000 h/mm is too slow
}

TEST(ContPrintTest, PenPositionsAcrossTheBand) {
  // centre 500, half height 100, gap 24
  struct { int kind; double value, low, high; int y; } cases[] = {
      {1, 5, 0, 10, 500},  {1, 0, 0, 10, 600},  {1, 10, 0, 10, 400},   {1, 11, 0, 10, 376},
      {1, -1, 0, 10, 624}, {0, 5, 0, 10, -1},   {2, 1e37, 0, 10, 376}, {2, -1e37, 0, 10, 624},
      {1, 5, 3, 3, -1},    {1, NAN, 0, 10, -1}, {1, INFINITY, 0, 10, -1}, {1, 2.5, 10, 0, 450},
  };
  for (auto c : cases) EXPECT_EQ(PenY(c.kind, c.value, c.low, c.high, 500, 100, 24), c.y) << c.value;

  Fixture f(1);
  CalcState state = {};
  state.Slots[0].State = kStateValid;
  state.Slots[0].Value = 5;
  int32_t y[kContPrintPens];
  PenPositions(f.e, &state, y);
  EXPECT_EQ(y[0], f.e.BandCentre[0]);
  for (int p = 1; p < kContPrintPens; ++p) EXPECT_EQ(y[p], -1);
  state.Slots[0].State = kStateOverload;
  PenPositions(f.e, &state, y);
  EXPECT_EQ(y[0], f.e.BandCentre[0] - f.e.BandHalf[0] - 24);
}

TEST(ContPrintTest, BandsInUseAreNumberedInOrder) {
  FakeHost host;
  ContPrintEngine e;
  e.Host = &host;
  e.Set.Pens[0].Channel = 1;
  e.Set.Pens[0].Band = 5;
  e.Set.Pens[1].Channel = 2;
  e.Set.Pens[1].Band = 2;
  ASSERT_EQ(ContPrintBegin(e, 4800, 3360, 600, 600, 60), 1);
  EXPECT_EQ(e.BandCount, 2);
  const int pitch = (3360 - 60) / 2;
  EXPECT_EQ(e.BandCentre[1], 60 + pitch / 2);
  EXPECT_EQ(e.BandCentre[0], pitch + 60 + pitch / 2);
  EXPECT_EQ(e.BandHalf[0], (pitch - 180 - 48) / 2);
}

TEST(ContPrintTest, TimeToPaper) {
  // 25.4 mm/s at 600 dpi: 600 pixels per second; margin on every page.
  Fixture f(25.4, 4800, 1);
  const int m = f.e.Page.LeftMargin;
  EXPECT_NEAR(f.e.Page.PixPerSec, 600, 1e-6);
  EXPECT_EQ(XFromTime(f.e, 100), m);  // the first sample starts the page
  EXPECT_DOUBLE_EQ(f.e.Page.Start, 100);
  EXPECT_NEAR(f.e.Page.End, 100 + (4800.0 - m) / 600, 1e-9);
  EXPECT_EQ(XFromTime(f.e, 101) % 3, m % 3);  // cut to the x step of 3
  EXPECT_EQ(XFromTime(f.e, 101), 600 + m);
  // beyond the edge on the next page's scale
  EXPECT_EQ(XFromTime(f.e, f.e.Page.End + 1), 4800 + 600);
  // A gap of years stays a bounded position.
  const int far = XFromTime(f.e, 1e12);
  EXPECT_GT(far, 4800);
  EXPECT_LE(far, 1000000000 + 4800);
}

TEST(ContPrintTest, HugeSpeedDoesNotOverflow) {
  Fixture f(1e10);
  EXPECT_EQ(f.Add(0), 1);
  EXPECT_EQ(f.Add(1e-12), 0);  // 0.24 px: the same x
  EXPECT_EQ(f.Add(1e-9), 1);
  EXPECT_EQ(f.Add(1000), 1);
  EXPECT_GT(f.e.Ring.LastX, 0);
}

TEST(ContPrintTest, SamplesOnTheRing) {
  Fixture f(25.4);  // 600 px/s, first page with margin
  f.e.Playing = 1;
  ContPrintEngine& e = f.e;
  EXPECT_EQ(f.Add(0, 100), 1);
  EXPECT_EQ(f.Add(0.001, 100), 0);  // same x
  EXPECT_EQ(f.Add(1, 200), 1);
  EXPECT_EQ(RingCount(e.Ring), 2);
  // Time going backwards continues one nominal interval after the last.
  EXPECT_EQ(f.Add(0.5, 300), 1);
  EXPECT_DOUBLE_EQ(e.Page.LastSampleTime, 2);
  // Across the right edge: an extra entry at the edge, interpolated.
  const int before = RingCount(e.Ring);
  const double t = e.Page.End + 0.5;
  EXPECT_EQ(f.Add(t, 300), 1);
  EXPECT_EQ(RingCount(e.Ring), before + 2);
  EXPECT_EQ(e.Ring.X[RingPrevIndex(RingPrevIndex(e.Ring.Next))], 4800);
  EXPECT_EQ(e.Ring.Y[0][RingPrevIndex(RingPrevIndex(e.Ring.Next))], 300);
  EXPECT_EQ(e.Ring.Y[1][RingPrevIndex(e.Ring.Next)], -1);

  e.StopRequested = 1;
  EXPECT_EQ(f.Add(t + 10), -1);
  ContPrintEnd(e);
  EXPECT_EQ(f.Add(t + 20), -1);
  EXPECT_EQ(ContPrnAddSample(e, nullptr, 1, nullptr), -1);
}

TEST(ContPrintTest, NoPositionsRequestsTheStop) {
  Fixture f(1);
  EXPECT_EQ(ContPrnAddSample(f.e, nullptr, 1, nullptr), -1);
  EXPECT_EQ(f.host.stops, 1);
  EXPECT_EQ(f.e.StopRequested, 1);
}

TEST(ContPrintTest, FullRingRequestsTheStop) {
  Fixture f(1e10);  // every sample on its own x
  f.e.Playing = 1;
  int added = 0, r = 1;
  for (int i = 0; i < 5000 && r >= 0; ++i) {
    r = f.Add(i * 1e-9);
    if (r == 1) ++added;
  }
  EXPECT_EQ(r, -1);
  EXPECT_EQ(RingCount(f.e.Ring), kPaperRingSlots - 1);
  EXPECT_EQ(added, kPaperRingSlots - 2);  // and the entry at the right edge
  EXPECT_EQ(f.host.stops, 1);
}

TEST(ContPrintTest, PageChangeCarriesTracesAndGrid) {
  Fixture f(25.4);  // 600 px/s; page 1 has the margin, page 2 not
  ContPrintEngine& e = f.e;
  e.Playing = 1;
  const int m = e.Page.LeftMargin;
  for (int i = 0; i <= 9; ++i) f.Add(i, 100 + i);  // up to t = 9 (x 5400 + m)
  ASSERT_EQ(e.Page.Number, 1);
  const double end1 = e.Page.End;
  EXPECT_NEAR(end1, (4800.0 - m) / 600, 1e-9);
  int lastBelow = -1;
  for (int i = 0; i < e.Page.GridCount; ++i)
    if (e.Page.Grid[i].x < 4800) lastBelow = e.Page.Grid[i].x;
  const int lastX = e.Ring.LastX;
  ContPrnNextPage(e);
  EXPECT_EQ(e.Page.Number, 2);
  EXPECT_DOUBLE_EQ(e.Page.Start, end1);
  EXPECT_NEAR(e.Page.End, end1 + 8, 1e-9);  // no margin on page 2
  EXPECT_EQ(e.Ring.LastX, lastX - 4800);
  // The ring starts with the last entry at or before the old edge (the edge entry).
  EXPECT_EQ(e.Ring.X[e.Ring.First], 0);
  EXPECT_EQ(e.Page.GridBefore, lastBelow - 4800);
  // The grid of page 2 continues the times of page 1.
  EXPECT_GE(e.Page.Grid[0].time, end1 - 1e-7);
  EXPECT_EQ(e.Page.Grid[0].x, static_cast<int>(std::floor((e.Page.Grid[0].time - end1) * 600 + 0.5)));
}

TEST(ContPrintTest, GridLevelSubdivisionsAndDots) {
  // 600 px/s: the label "00:00:00.5" (100 px) + 120 + 24 px is 0.41 s: level 17 (0.5 s).
  Fixture f(25.4);
  f.Add(0.3);
  const ContPrintPage& p = f.e.Page;
  EXPECT_EQ(p.GridLevel, 17);
  EXPECT_DOUBLE_EQ(p.Grid[0].time, 0.5);
  EXPECT_EQ(p.Grid[0].x, 120 + p.LeftMargin);
  EXPECT_EQ(p.Grid[1].x, 420 + p.LeftMargin);
  EXPECT_EQ(p.GridBefore, 2 * p.Grid[0].x - p.Grid[1].x);
  EXPECT_GE(p.Grid[p.GridCount - 1].x, 4800);
  EXPECT_LT(p.Grid[p.GridCount - 2].x, 4800);
  // 0.5 s: finer entry 0.25 gives 2 sub-divisions of 150 px; dots: 0.25 / 0.05
  // = 5 gives 30 px < 120 px, 0.25 / 0.1 = 2.5 -> 2 gives 75 px, 0.25 / 0.2 ->
  // 1 gives 150 px: the first that qualifies.
  EXPECT_EQ(p.SubCount, 2);
  EXPECT_NEAR(p.SubSpacing, 150, 1e-6);
  EXPECT_EQ(p.DotCount, 1);

  // The 0.05 s grid's finer entry is 0.0205: two sub-divisions.
  Fixture g(2540);  // 60000 px/s: label "0.05" needs 184 px = 3 ms -> level 11 (5 ms)
  g.Add(0);
  EXPECT_EQ(g.e.Page.GridLevel, 11);
  g.e.Page.GridLevel = 14;
  g.e.Page.GridCount = 0;
  BuildTimeGrid(g.e);
  EXPECT_EQ(g.e.Page.SubCount * g.e.Page.DotCount >= 1, true);
  EXPECT_DOUBLE_EQ(kContSubStepTable[18], 0.0205);
}

TEST(ContPrintTest, NoQualifyingDotsMakeTheSubdivisionsDots) {
  // 60 px/s: the label "00:00:05" (80 px) + 144 px needs 3.7 s: grid 5 s
  // (300 px), finer 2.5 -> 2 sub-divisions of 150 px; dots need 120 px:
  // 2.5 / 0.5 (30 px) and 2.5 / 1 (50 px) are too close, 2.5 / 2 rounds to 1
  // (150 px) qualifies.
  Fixture f(2.54);
  f.Add(0);
  EXPECT_EQ(f.e.Page.GridLevel, 20);
  EXPECT_EQ(f.e.Page.SubCount, 2);
  EXPECT_EQ(f.e.Page.DotCount, 1);
  // 30 px/s: the label "00:00:05" needs 7.5 s, so 10 s (300 px); finer 5
  // gives sub-divisions of 150 px, and no dot spacing reaches 120 px
  // (1, 2 and 2.5 s give 30, 50 and 75 px): the two sub-divisions become dots.
  Fixture g(1.27);
  g.Add(0);
  ASSERT_EQ(g.e.Page.GridLevel, 21);
  EXPECT_EQ(g.e.Page.SubCount, 1);
  EXPECT_EQ(g.e.Page.DotCount, 2);
  EXPECT_NEAR(g.e.Page.SubSpacing, 300, 1e-6);
}

TEST(ContPrintTest, LiveBacklogHalvesTheSpeed) {
  Fixture f(5);  // live: 118 px/s
  ContPrintEngine& e = f.e;
  f.Add(0);
  const double end = e.Page.End;
  // Two pages of backlog in one sample: the speed halves until it fits.
  EXPECT_EQ(f.Add(end + 2 * 4800 / e.Page.NextPixPerSec), 1);
  EXPECT_LT(e.Speed, 5);
  EXPECT_EQ(e.Page.SpeedChanged, 1);
  EXPECT_LE(e.Ring.LastX - 4800, 4320);
  EXPECT_NEAR(e.Page.NextPixPerSec, 600 * e.Speed * kInchPerMm, 1e-9);
  EXPECT_EQ(f.host.closes, 0);
  // The next page starts with a new grid and the mark.
  ContPrnNextPage(e);
  EXPECT_EQ(e.Page.SpeedChangedMark, 1);
  EXPECT_EQ(e.Page.SpeedChanged, 0);

  // Ever larger jumps: the speed never drops below the slowest, then 1004.
  double t = e.Page.LastSampleTime;
  for (int i = 0; i < 40 && f.host.closes == 0; ++i) {
    t += 1e9;
    f.Add(t);
    EXPECT_GE(e.Speed, kContMinSpeed);
  }
  EXPECT_GT(f.host.closes, 0);
  EXPECT_LT(e.Speed, kContMinHalvedSpeed);
}

TEST(ContPrintTest, RecordingFeedFillsOnePageAndPullsBackGaps) {
  Fixture f(25.4);  // 600 px/s: a page is about 7.6 s
  ContPrintEngine& e = f.e;
  e.Playing = 1;
  // times: regular, one going backwards, a jump of ten days, then more
  for (int i = 0; i < 5; ++i) f.host.times.push_back(i);
  f.host.times.push_back(1);
  f.host.times.push_back(10 * 86400);
  e.LastRecord = static_cast<int>(f.host.times.size()) - 1;
  FeedFromRecording(e);
  EXPECT_EQ(e.NextRecord, 6);  // the jump is not consumed: pulled back twice
  EXPECT_GE(e.Ring.LastX, 4800);
  EXPECT_LE(e.Ring.LastX, 4800 + 2400);
  EXPECT_DOUBLE_EQ(e.Ring.X[RingPrevIndex(RingPrevIndex(RingPrevIndex(e.Ring.Next)))], 5 * 600 + e.Page.LeftMargin);
  EXPECT_EQ(e.StopRequested, 0);
  for (int page = 0; page < 3; ++page) {
    ContPrnNextPage(e);
    FeedFromRecording(e);
    EXPECT_LE(e.Ring.LastX, 4800 + 2400);  // each step stays within a page and a half
  }
}

TEST(ContPrintTest, RecordingFeedRequestsTheStopAtTheEnd) {
  Fixture f(25.4);
  ContPrintEngine& e = f.e;
  e.Playing = 1;
  for (int i = 0; i < 20; ++i) f.host.times.push_back(i);
  f.host.times.push_back(60);  // a gap of 40 s: pulled back half a page at a time
  for (int i = 61; i < 70; ++i) f.host.times.push_back(i);
  e.LastRecord = static_cast<int>(f.host.times.size()) - 1;
  int pages = 1;
  FeedFromRecording(e);
  for (; pages < 100 && !e.StopRequested; ++pages) {
    ContPrnNextPage(e);
    FeedFromRecording(e);
  }
  EXPECT_EQ(e.StopRequested, 1);
  EXPECT_EQ(f.host.stops, 1);
  EXPECT_EQ(e.NextRecord, e.LastRecord + 1);
  // page 1 holds 7.57 s, every later page 8 s: t = 69 lies on page 9
  EXPECT_EQ(pages, 9);
  EXPECT_EQ(e.Page.Number, 9);
}

namespace {

// Records of an open recording behind the calculated channels' data access:
// record n holds n V on channel 1 at time 2 n.
class FakeRecording : public CalcChannelsHost {
 public:
  int ReadRecord(long n) override {
    current = n;
    return n < 10 ? 1 : -1;
  }
  double RecordTime() override { return 2.0 * current; }
  int DecodeMainValue(int n, SampleValue* out) override {
    if (n != 1) return -1;
    out->State = kStateValid;
    out->Value = static_cast<double>(current);
    return 0;
  }
  long current = 0;
};

class RecordingHost : public FakeHost {
 public:
  int ReadRecord(int index, CalcState* state, double* time) override {
    return ContPrintHost::ReadRecord(index, state, time);
  }
  uint32_t RecordedMask() override { return 0x2; }
};

}  // namespace

TEST(ContPrintTest, FeedReadsTheOpenRecording) {
  FakeRecording recording;
  CalcChannelsHost* old = SetCalcChannelsHost(&recording);
  RecordingHost host;
  ContPrintEngine e;
  e.Host = &host;
  e.Set.Speed = 25.4;
  e.Set.Pens[0].Channel = 1;
  e.Set.Pens[0].High = 10;
  e.Set.Pens[1].Channel = 0;  // not recorded: no value
  e.Set.Pens[1].High = 10;
  ASSERT_EQ(ContPrintBegin(e, 4800, 3300, 600, 600, 60), 1);
  e.Playing = 1;
  e.LastRecord = 3;
  FeedFromRecording(e);
  SetCalcChannelsHost(old);
  ASSERT_EQ(RingCount(e.Ring), 4);
  const int c = e.BandCentre[0], h = e.BandHalf[0];
  for (int i = 0; i < 4; ++i) {
    const int k = (e.Ring.First + i) % kPaperRingSlots;
    EXPECT_EQ(e.Ring.X[k], e.Page.LeftMargin + i * 1200);  // 2 s apart at 600 px/s
    EXPECT_EQ(e.Ring.Y[0][k], c + h - static_cast<int>(i / 10.0 * 2 * h));
    EXPECT_EQ(e.Ring.Y[1][k], -1);
  }
  EXPECT_EQ(e.StopRequested, 1);  // all four records fed
}

TEST(ContPrintTest, ReadErrorClosesTheMeasurement) {
  Fixture f(1);
  f.e.Playing = 1;
  f.e.LastRecord = 3;  // no records behind the host
  FeedFromRecording(f.e);
  EXPECT_EQ(f.host.closes, 1);
}

TEST(ContPrintTest, DialogRules) {
  // rows: same channel and band twice, same channel in two bands, none, absent
  ContPenRow rows[kContPrintPens] = {{1, 0, 1}, {1, 0, 1}, {1, 3, 1}, {-1, 0, 1}, {2, 0, 0},
                                     {1, 9, 1}, {11, 4, 1}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
  int accepted[kContPrintPens];
  ASSERT_EQ(AcceptPenRows(rows, accepted), 3);
  EXPECT_EQ(accepted[0], 0);
  EXPECT_EQ(accepted[1], 2);
  EXPECT_EQ(accepted[2], 6);  // row 5's band 9 counts as band 0: a duplicate of row 0

  ContPrintPen pens[kContPrintPens];
  pens[0].Channel = 1, pens[0].Band = 5;
  pens[1].Channel = 2, pens[1].Band = 2;
  pens[2].Channel = 3, pens[2].Band = 5;
  pens[3].Band = 4;  // no channel: emptied
  strcpy(pens[3].ScaleStart, "x");
  RenumberBands(pens);
  EXPECT_EQ(pens[0].Band, 1);
  EXPECT_EQ(pens[1].Band, 0);
  EXPECT_EQ(pens[2].Band, 1);
  EXPECT_EQ(pens[3].Band, 0);
  EXPECT_STREQ(pens[3].ScaleStart, "");

  EXPECT_DOUBLE_EQ(ProposedInterval(0.5, 1), 5);       // 2.5 mm at 0.5 mm/s
  EXPECT_DOUBLE_EQ(ProposedInterval(1.0 / 60, 1), 150);
  EXPECT_DOUBLE_EQ(ProposedInterval(5, 0.1), 0.5);
  struct { const char* in; const char* out; } texts[] = {
      {"2.2k", "2.2E3"}, {"  470 n", "470E-9"}, {"10", "10"}, {"-5m ", "-5E-3"}, {"k", "k"},
      {"123456789012345k", "123456789012345k"}, {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrs"},
  };
  char out[32];
  for (auto t : texts) {
    PrefixedScaleText(t.in, out, sizeof out);
    EXPECT_STREQ(out, t.out) << t.in;
  }
  EXPECT_DOUBLE_EQ(ProposedInterval(100, 0.1), 0.1);  // at least one step
  EXPECT_DOUBLE_EQ(ProposedInterval(kContMinSpeed, 1), 3600);
}
