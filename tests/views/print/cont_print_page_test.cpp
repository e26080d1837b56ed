#include "views/print/cont_print_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

void Ms(char* out, long ms) { snprintf(out, 12, "%ld", ms); }

ContPrintPen Pen(double low, double high, int ticks, int offset, int major, int medium) {
  ContPrintPen p;
  p.Channel = 0;
  p.Low = low;
  p.High = high;
  p.Ticks[kPenTickCount] = ticks;
  p.Ticks[kPenTickOffset] = offset;
  p.Ticks[kPenMajorStep] = major;
  p.Ticks[kPenMediumStep] = medium;
  return p;
}

}  // namespace

TEST(ContPrintPageTest, OnePenScale) {
  // 0..10 V with 21 ticks, major every 10, medium every 5: band 100..300.
  ContPrintPen a = Pen(0, 10, 21, 0, 10, 5);
  const ContPrintPen* pens[] = {&a};
  static ContBandScale s;
  BuildBandScale(pens, 1, 100, 300, &s, Ms);
  ASSERT_EQ(s.TickCount, 21);
  EXPECT_EQ(s.Ticks[0].y, 300);
  EXPECT_EQ(s.Ticks[20].y, 100);
  EXPECT_EQ(s.Ticks[10].Class, kContTickMajor);
  EXPECT_EQ(s.Ticks[5].Class, kContTickMedium);
  EXPECT_EQ(s.Ticks[1].Class, kContTickMinor);
  // 3 major + 2 medium ticks: the medium ones are division lines too.
  EXPECT_EQ(s.DivisionCount, 5);
  ASSERT_EQ(s.LabelCount, 3);
  EXPECT_STREQ(s.Labels[0].Text, "0");
  EXPECT_STREQ(s.Labels[1].Text, "5000");
  EXPECT_STREQ(s.Labels[2].Text, "10000");
  EXPECT_EQ(s.Labels[1].y, 200);
}

TEST(ContPrintPageTest, MergingPensOfOneBand) {
  ContPrintPen a = Pen(0, 10, 21, 0, 10, 5);
  ContPrintPen sameScale = Pen(0, 10, 21, 0, 10, 5);
  ContPrintPen otherEnds = Pen(0, 20, 21, 0, 10, 5);
  ContPrintPen otherOffset = Pen(0, 10, 21, 3, 10, 5);
  ContPrintPen compatible = Pen(0, 10, 11, 0, 5, 5);  // 10 divisions against 20
  ContPrintPen incompatible = Pen(0, 10, 8, 0, 5, 5);  // 7 divisions against 20
  static ContBandScale s;
  struct { const ContPrintPen* other; int allMinor, noNumbers, endsOnly; } cases[] = {
      {&sameScale, 0, 0, 0}, {&otherEnds, 0, 1, 0}, {&otherOffset, 1, 0, 0},
      {&compatible, 0, 1, 0}, {&incompatible, 0, 1, 1},
  };
  for (auto c : cases) {
    const ContPrintPen* pens[] = {&a, c.other};
    BuildBandScale(pens, 2, 100, 300, &s, Ms);
    EXPECT_EQ(s.AllMinor, c.allMinor);
    EXPECT_EQ(s.NoNumbers, c.noNumbers);
    EXPECT_EQ(s.EndsOnly, c.endsOnly);
    EXPECT_EQ(s.LabelCount, c.noNumbers ? 0 : 3);
    if (c.endsOnly) {
      EXPECT_EQ(s.TickCount, 2);
    }
    for (int i = 0; c.allMinor && i < s.TickCount; ++i) EXPECT_EQ(s.Ticks[i].Class, kContTickMinor);
  }
  // No ticks: division lines at the edges only.
  ContPrintPen none = Pen(0, 10, 0, 0, 0, 0);
  const ContPrintPen* pens[] = {&none};
  BuildBandScale(pens, 1, 100, 300, &s, Ms);
  EXPECT_EQ(s.TickCount, 0);
  ASSERT_EQ(s.DivisionCount, 2);
  EXPECT_EQ(s.Divisions[0], 100);
  EXPECT_EQ(s.Divisions[1], 300);
}

TEST(ContPrintPageTest, LabelRoundingAndMinorLimit) {
  // -1 .. 2 V in 101 ticks: no minor ticks above 61; labels rounded to 100 mV.
  ContPrintPen a = Pen(-1.0, 2.001, 101, 0, 50, 10);
  const ContPrintPen* pens[] = {&a};
  static ContBandScale s;
  BuildBandScale(pens, 1, 0, 1000, &s, Ms);
  for (int i = 0; i < s.TickCount; ++i) EXPECT_NE(s.Ticks[i].Class, kContTickMinor);
  ASSERT_EQ(s.LabelCount, 3);
  EXPECT_STREQ(s.Labels[0].Text, "-1000");
  EXPECT_STREQ(s.Labels[1].Text, "500");
  EXPECT_STREQ(s.Labels[2].Text, "2000");
}

TEST(ContPrintPageTest, LabelsInTheUnitOfTheScaleTexts) {
  // A -3 .. 3 V scale of a quantity counted in millivolts: the ends are
  // -3000 .. 3000 in the channel's value unit, one text unit is 1000 of them,
  // and the labels are thousandths of a volt.
  ContPrintPen a = Pen(-3000, 3000, 31, 0, 5, 5);
  a.TextUnit = 1000;
  const ContPrintPen* pens[] = {&a};
  static ContBandScale s;
  BuildBandScale(pens, 1, 0, 600, &s, Ms);
  ASSERT_EQ(s.LabelCount, 7);
  const char* expected[] = {"-3000", "-2000", "-1000", "0", "1000", "2000", "3000"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(s.Labels[i].Text, expected[i]) << i;
  EXPECT_EQ(s.Labels[1].y, 500);
}

TEST(ContPrintPageTest, CommonZero) {
  ContPrintPen a = Pen(-5, 5, 0, 0, 0, 0), b = Pen(-10, 10, 0, 0, 0, 0), c = Pen(0, 10, 0, 0, 0, 0);
  const ContPrintPen* same[] = {&a, &b};
  EXPECT_EQ(CommonZeroY(same, 2, 100, 300), 200);
  const ContPrintPen* differ[] = {&a, &c};
  EXPECT_EQ(CommonZeroY(differ, 2, 100, 300), -1);
  ContPrintPen d = Pen(1, 10, 0, 0, 0, 0);
  const ContPrintPen* outside[] = {&d};
  EXPECT_EQ(CommonZeroY(outside, 1, 100, 300), -1);
}

TEST(ContPrintPageTest, LabelsSkipWhatOverlaps) {
  // five labels 20 px apart with a text height of 30; a pen text at the top
  ContLabel labels[5] = {{"-2", 300}, {"-1", 280}, {"0", 260}, {"1", 240}, {"2", 220}};
  ContSpan taken[] = {{200, 230}};
  int drawn[5];
  EXPECT_EQ(PlaceValueLabels(labels, 5, 30, taken, 1, drawn), 2);
  EXPECT_EQ(drawn[2], 1);  // "0" first
  EXPECT_EQ(drawn[0], 1);  // the bottom end
  EXPECT_EQ(drawn[1], 0);
  EXPECT_EQ(drawn[3], 0);
  EXPECT_EQ(drawn[4], 0);  // under the pen text
  EXPECT_EQ(PlaceValueLabels(labels, 5, 10, nullptr, 0, drawn), 5);
}
