#include "views/common/analog_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/settings_helpers.h"
#include "core/model/channel_model.h"

namespace {

// Family I: range base digit 3, so 30 divisions of 7 units with 5 over-range.
constexpr int kVoltsAc = 2;  // " V", unsigned, factor 1000
constexpr int kVoltsDc = 4;  // " V", signed
constexpr int kPowerFactor = 94;

class AnalogScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFamily(kFamilyI);
    DecimalSeparator() = '.';
  }
  static void UseFamily(int family) {
    ChannelModelState& m = ChannelModel();
    m.Family = family;
    m.Digits = family == kFamilyI || family == kFamilyR ? 6 : 5;
    SelectFunctionTables();
  }
  static SampleValue Value(int range, int decPos, double value, int state = kStateValid) {
    SampleValue s{};
    s.Range = range;
    s.DecPos = decPos;
    s.Value = value;
    s.State = state;
    return s;
  }
};

TEST_F(AnalogScaleTest, UnsignedRangeOfFamilyI) {
  AnalogScale scale{};
  BuildAutoScale(0, Value(kVoltsAc, 2, 12000), &scale, 0, 0);
  ASSERT_EQ(scale.Built, 1);
  EXPECT_EQ(scale.TickCount, 36);
  EXPECT_STREQ(scale.UnitText, " V");
  ASSERT_EQ(scale.LabelCount, 4);
  const char* texts[] = {"0", "10", "20", "30 V"};
  const int pos[] = {55, 125, 195, 265};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(scale.Labels[i].Text, texts[i]) << i;
    EXPECT_EQ(scale.Labels[i].Pos, pos[i]) << i;
  }
  EXPECT_DOUBLE_EQ(scale.Labels[3].Value, 30000.0);
  EXPECT_EQ(scale.Labels[3].CarriesUnit, 1);
  EXPECT_EQ(scale.ScaleHighMilli, 30000);
  EXPECT_EQ(scale.Ticks[30].Pos, 265);
  EXPECT_EQ(scale.Ticks[30].Kind, 3);
  EXPECT_EQ(scale.Ticks[10].Kind, 2);
  EXPECT_EQ(scale.Ticks[15].Kind, 1);
  EXPECT_EQ(scale.Ticks[31].OutsideLimits, 1);
  EXPECT_EQ(scale.Ticks[30].OutsideLimits, 0);
  // Full scale at 265; the over-range reaches five divisions further.
  struct Case {
    double value;
    int pos, alarm;
  } cases[] = {{0, 55, 0},      {15000, 160, 0},         {30000, 265, 0},
               {35000, 300, 1}, {35100, kPointerAbove, 1}, {1.1e37, kPointerAbove, 1}};
  for (const Case& c : cases) {
    const PointerPlace p = UpdatePointerPos(Value(kVoltsAc, 2, c.value), scale, 0);
    EXPECT_EQ(p.Pos, c.pos) << c.value;
    EXPECT_EQ(p.Alarm, c.alarm) << c.value;
  }
}

TEST_F(AnalogScaleTest, SignedRangeTurnsToTheNegativeSideAndBack) {
  AnalogScale scale{};
  struct Step {
    double value;
    int reversed;
  } steps[] = {{1000, 0}, {-4000, 0}, {-6000, 1}, {4000, 1}, {5000, 1}, {5100, 0}, {-5000, 0}};
  for (const Step& s : steps) {
    BuildAutoScale(0, Value(kVoltsDc, 2, s.value), &scale, 1, 0);
    EXPECT_EQ(scale.Reversed, s.reversed) << s.value;
  }
  // Bipolar: ticks start five divisions left of the scale.
  EXPECT_EQ(scale.TickCount, 41);
  EXPECT_EQ(scale.Ticks[0].Pos, 20);
  BuildAutoScale(0, Value(kVoltsDc, 2, -20000), &scale, 1, 0);
  ASSERT_EQ(scale.Reversed, 1);
  EXPECT_STREQ(scale.Labels[0].Text, "0");
  EXPECT_STREQ(scale.Labels[scale.LabelCount - 1].Text, "-30 V");
  EXPECT_STREQ(scale.Labels[1].Text, "-10");
  EXPECT_EQ(scale.ScaleLowMilli, -30000);
  EXPECT_EQ(scale.ScaleHighMilli, 0);
  const PointerPlace p = UpdatePointerPos(Value(kVoltsDc, 2, -15000), scale, 1);
  EXPECT_EQ(p.Pos, 160);
  EXPECT_EQ(p.Alarm, 0);
  // A reversed scale's over-range lies to the right; beyond it, above.
  EXPECT_EQ(UpdatePointerPos(Value(kVoltsDc, 2, -36000), scale, 1).Pos, kPointerAbove);
  // Left of the scale by more than the over-range: below.
  EXPECT_EQ(UpdatePointerPos(Value(kVoltsDc, 2, 6000), scale, 1).Pos, kPointerBelow);
}

TEST_F(AnalogScaleTest, SymmetricScale) {
  AnalogScale scale{};
  BuildAutoScale(0, Value(kPowerFactor, 1, 0.5), &scale, 0, 1);
  EXPECT_EQ(scale.Bipolar, 1);
  EXPECT_DOUBLE_EQ(scale.ScaleLow, -3.0);
  EXPECT_DOUBLE_EQ(scale.ScaleHigh, 3.0);
  ASSERT_EQ(scale.LabelCount, 3);
  EXPECT_STREQ(scale.Labels[0].Text, "-3");
  EXPECT_STREQ(scale.Labels[1].Text, "0");
  EXPECT_EQ(scale.Labels[1].Pos, 160);
  EXPECT_STREQ(scale.Labels[2].Text, "3 W/VA");
  // Major ticks at both ends and in the middle; over-range red on both sides.
  const int over = 5;
  EXPECT_EQ(scale.Ticks[over + 0].Kind, 3);
  EXPECT_EQ(scale.Ticks[over + 15].Kind, 3);
  EXPECT_EQ(scale.Ticks[over + 30].Kind, 3);
  EXPECT_EQ(scale.Ticks[over + 10].Kind, 1);
  EXPECT_EQ(scale.Ticks[over - 1].OutsideLimits, 1);
  EXPECT_EQ(scale.Ticks[over + 31].OutsideLimits, 1);
  EXPECT_EQ(UpdatePointerPos(Value(kPowerFactor, 1, 0), scale, 0).Pos, 160);
}

TEST_F(AnalogScaleTest, TwentyDivisionsForFamiliesWithBaseDigitTen) {
  UseFamily(kFamilyK);
  AnalogScale scale{};
  const SampleValue s = Value(1, 2, 5);
  BuildAutoScale(0, s, &scale, 0, 0);
  EXPECT_EQ(scale.TickCount, 25);
  // The ticks of full scale end at 255 while the end label sits at 265.
  EXPECT_EQ(scale.Ticks[20].Pos, 255);
  EXPECT_EQ(scale.Labels[scale.LabelCount - 1].Pos, 265);
  EXPECT_EQ(scale.Labels[1].Pos, 160);
  EXPECT_EQ(UpdatePointerPos(Value(1, 2, scale.ScaleHigh), scale, 0).Pos, 255);
}

// Family R (range base digit 6): the scale follows the decimal position that
// the meter's range gave the reading, so a reading of its 60 V range reads
// 0 ... 60 V whatever the value, and one of its 600 V range 0 ... 600 V.
TEST_F(AnalogScaleTest, FamilyRScaleFollowsTheRangeOfTheReading) {
  UseFamily(kFamilyR);
  constexpr int kVoltsDcR = 4;  // " V", signed, factor 1000
  struct Case {
    int decPos;
    double value;
    const char *first, *second, *end;
  } cases[] = {{1, 1234, "2", "4", "6 V"}, {2, 1234, "20", "40", "60 V"}, {3, 12340, "200", "400", "600 V"}};
  for (const Case& c : cases) {
    AnalogScale scale{};
    BuildAutoScale(0, Value(kVoltsDcR, c.decPos, c.value), &scale, 1, 0);
    ASSERT_EQ(scale.LabelCount, 4) << c.decPos;
    EXPECT_STREQ(scale.Labels[1].Text, c.first) << c.decPos;
    EXPECT_STREQ(scale.Labels[2].Text, c.second) << c.decPos;
    EXPECT_STREQ(scale.Labels[3].Text, c.end) << c.decPos;
    EXPECT_EQ(scale.TickCount, 41) << c.decPos;  // 30 divisions of 7 and 5 over-range on each side
  }
}

TEST_F(AnalogScaleTest, UserScaleOverflowIsLogarithmic) {
  AnalogScale scale{};
  scale.UserScale = 1;
  scale.LabelCount = 2;
  scale.Labels[0].Value = 0;
  scale.Labels[1].Value = 10;
  scale.LimitLow = 0;
  scale.LimitHigh = 10;
  struct Case {
    double value;
    int pos;
  } cases[] = {{5, 160}, {10, 265}, {100, 300}, {101, kPointerAbove}, {-90, 20}, {-91, kPointerBelow}, {19, 274}};
  for (const Case& c : cases) EXPECT_EQ(UpdatePointerPos(Value(kVoltsAc, 2, c.value), scale, 0).Pos, c.pos) << c.value;
  EXPECT_DOUBLE_EQ(ScaleOverflowPos(0, 0, 10, 10, 5), 55);
  // Reversed: the start holds the larger value.
  EXPECT_NEAR(ScaleOverflowPos(1, 10, 0, -10, -90), 300, 1e-9);
  EXPECT_NEAR(ScaleOverflowPos(1, 10, 0, -10, 100), 20, 1e-9);
  // A scale without a span gives no division by zero.
  scale.Labels[1].Value = 0;
  EXPECT_EQ(UpdatePointerPos(Value(kVoltsAc, 2, 1), scale, 0).Pos, kPointerAbove);
}

TEST_F(AnalogScaleTest, InsertedLabelsStayWithinFifteen) {
  AnalogScale scale{};
  scale.LabelCount = 2;
  scale.Labels[1].Value = 7;
  strcpy(scale.Labels[1].Text, "end");
  for (int t = 0; t <= 40; ++t) scale.Ticks[t].Kind = 3;
  // No span: nothing inserted.
  InsertScaleLabels(&scale, 40, 0);
  EXPECT_EQ(scale.LabelCount, 2);
  scale.ScaleHighMilli = 40000;
  InsertScaleLabels(&scale, 40, 0);
  EXPECT_EQ(scale.LabelCount, 15);
  EXPECT_STREQ(scale.Labels[14].Text, "end");
  EXPECT_STREQ(scale.Labels[1].Text, "1");
  EXPECT_STREQ(scale.Labels[13].Text, "13");
  // An inserted label keeps the moved label's value.
  EXPECT_DOUBLE_EQ(scale.Labels[5].Value, 7);
}

}  // namespace
