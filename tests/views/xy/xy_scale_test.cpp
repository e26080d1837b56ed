// The X-Y axes: automatic decade ranging, prefix choice, user scales, the
// shared Y style and the axis texts.
#include <cstring>

#include "tests/views/xy/xy_fake_host.h"
#include "views/common/display_record.h"
#include "views/common/scale_copies.h"

namespace xy_test {
namespace {

class XyScaleTest : public XyTest {
 protected:
  // Records with X on channel 0 and Y1 on channel 1.
  void Build(std::vector<std::pair<SampleValue, SampleValue>> points) {
    host.records.clear();
    int k = 0;
    for (auto& p : points) {
      XyRecord r{};
      r.time = k++;
      for (SampleValue& v : r.values) v = NoReading();
      r.values[0] = p.first;
      r.values[1] = p.second;
      host.records.push_back(r);
    }
    BuildXyRecPoints();
  }
  const ChannelScaleState& Scale(int c) { return ChannelScales().Channels[c]; }
};

TEST_F(XyScaleTest, VoltRangeGrowsOneDecadeAndDividesEarlierOffsets) {
  Build({{Reading(1000, 3), Reading(2500, 4)}});
  EXPECT_NEAR(XyState().Slots[1].SlotTop, 3000.01, 1e-9);
  EXPECT_EQ(Scale(1).FullScale, 3);
  EXPECT_STREQ(Scale(1).UnitText, " V");
  EXPECT_EQ(Offset(1, 0), 166);  // 2500 / 3000.01 x 200
  // A later 7 V: one decade more, the 2.5 V point divided by 10.
  Build({{Reading(1000, 3), Reading(2500, 4)}, {Reading(1100, 3), Reading(7000, 4)}});
  EXPECT_EQ(Scale(1).FullScale, 30);
  EXPECT_EQ(XyState().Slots[1].SlotDecade, 1);
  EXPECT_EQ(Offset(1, 0), 16);
  EXPECT_EQ(Offset(1, 1), 46);  // 7000 / 30000.1 x 200
  EXPECT_STREQ(Scale(1).AxisHighText, "30");
  EXPECT_STREQ(Scale(1).AxisLowText, "-30");  // signed DC volts: bipolar
  EXPECT_EQ(XyState().Slots[1].AxisDivisor, 2);
  EXPECT_EQ(XyState().Slots[1].AxisOrigin, 110);
}

TEST_F(XyScaleTest, MilliAndVoltReadingsTakeTheSmallerPrefixThenStepTheUnitUp) {
  Build({{Reading(1000, 3), Reading(150, 3)}, {Reading(1100, 3), Reading(2500, 4)}});
  EXPECT_EQ(Scale(1).AxisRange, 3);
  EXPECT_EQ(Scale(1).FullScale, 3);
  EXPECT_STREQ(Scale(1).UnitText, " V");
  // mV alone stays in mV once the axes start afresh (they only grow).
  XyState().RescaleMask = kXyRescaleAll;
  Build({{Reading(1000, 3), Reading(150, 3)}});
  EXPECT_EQ(Scale(1).FullScale, 300);
  EXPECT_STREQ(Scale(1).UnitText, "mV");
}

TEST_F(XyScaleTest, ValuesBeyondTheDecadeLimitAndOverloadsLieAtTheAxisEnds) {
  Build({{Reading(1000, 3), Reading(100, 4)},
         {Reading(1100, 3), Reading(5e9, 4)},
         {Reading(1200, 3), Reading(-1, 4, kStateOverload)},
         {Reading(1300, 3), Reading(1, 2, kStateOverload, 'A')}});
  EXPECT_EQ(Offset(1, 1), kXyAbove);
  EXPECT_EQ(Offset(1, 2), kXyBelow);
  EXPECT_EQ(Offset(1, 3), kXyAbove);
}

TEST_F(XyScaleTest, UserScaleOnTheXAxis) {
  ChannelScaleState& x = ChannelScales().Channels[0];
  x.UserScaleOn = 1;
  x.UserScaleRange = 3;
  x.UserMin = 0;
  x.UserMax = 10;
  x.UserMinMilli = 0;
  x.UserMaxMilli = 10000;
  Build({{Reading(5, 3), Reading(100, 3)},
         {Reading(-1, 3), Reading(110, 3)},
         {Reading(10.5, 3), Reading(120, 3)}});
  EXPECT_EQ(Offset(0, 0), 0);
  EXPECT_EQ(Offset(0, 1), kXyBelow);
  EXPECT_EQ(Offset(0, 2), kXyAbove);
  EXPECT_EQ(Scale(0).FullScale, -1);
  EXPECT_EQ(Scale(0).AxisStyle, kAxisUser);
  EXPECT_STREQ(Scale(0).AxisLowText, "0");
  EXPECT_STREQ(Scale(0).AxisHighText, "10");
  EXPECT_EQ(XyState().Slots[0].AxisOrigin, 150);
  EXPECT_EQ(XyState().Slots[0].AxisDivisor, 1);
}

TEST_F(XyScaleTest, UserScaleWithEqualEndsCountsAsOff) {
  ChannelScaleState& x = ChannelScales().Channels[0];
  x.UserScaleOn = 1;
  x.UserScaleRange = 3;
  x.UserMin = x.UserMax = 4;
  Build({{Reading(150, 3), Reading(100, 3)}});
  EXPECT_EQ(Scale(0).FullScale, 300);
  EXPECT_EQ(Offset(0, 0), 99);  // 150 / 300.001 x 200
}

TEST_F(XyScaleTest, AChangeOfQuantityDropsTheUserScale) {
  ChannelScaleState& y = ChannelScales().Channels[1];
  y.UserScaleOn = 1;
  y.UserScaleRange = 7;  // microamperes
  y.UserMin = 0;
  y.UserMax = 10;
  Build({{Reading(150, 3), Reading(100, 3)}});
  EXPECT_EQ(Scale(1).UserScaleOn, 0);
  EXPECT_EQ(Scale(1).UserScaleRange, 3);
  EXPECT_EQ(Scale(1).FullScale, 300);
}

TEST_F(XyScaleTest, UnsignedY1WithSignedY2GivesBipolarAxes) {
  ShowSlots({0, 1, 2});
  host.records.clear();
  XyRecord r{};
  for (SampleValue& v : r.values) v = NoReading();
  r.values[0] = Reading(100, 3);
  r.values[1] = Reading(200, 1, kStateValid, 'A');  // mV AC: unsigned
  r.values[2] = Reading(-200, 3);
  host.records.push_back(r);
  BuildXyRecPoints();
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisBipolar);
  EXPECT_STREQ(Scale(1).AxisLowText, "0");
  EXPECT_STREQ(Scale(2).AxisLowText, "-300");
  EXPECT_EQ(XyState().Slots[1].AxisDivisor, 2);
  EXPECT_EQ(XyState().Slots[1].AxisOrigin, 110);
  // Y1 alone: unipolar, origin at the bottom edge.
  ShowSlots({0, 1});
  BuildXyRecPoints();
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisUnipolar);
  EXPECT_EQ(XyState().Slots[1].AxisOrigin, 210);
  EXPECT_EQ(XyState().Slots[1].AxisDivisor, 1);
}

TEST_F(XyScaleTest, ACalculatedXMakesTheYAxesBipolar) {
  ShowSlots({10, 1});
  Build({{Reading(100, 3), Reading(200, 1, kStateValid, 'A')}});
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisBipolar);
  EXPECT_EQ(Scale(10).AxisStyle, kAxisBipolar);
  EXPECT_STREQ(Scale(10).UnitText, "Vx");
  EXPECT_EQ(XyState().Slots[0].AxisOrigin, 150);
  // The calculated channel's UserMin and UserMax hold its automatic range.
  EXPECT_EQ(Scale(10).UserMax, Scale(10).FullScale);
  EXPECT_EQ(Scale(10).UserMin, -Scale(10).FullScale);
}

// Calculated values carry their power of 1000: 0.7345 (734.5E-3) and then
// 1.189 give the axis of the ones, full scale 3 (family I).
TEST_F(XyScaleTest, ACalculatedAxisFollowsThePowerOfAThousand) {
  ShowSlots({0, 10});
  host.scaled = 0.001;
  Build({{Reading(734.5, 3), NoReading()}, {Reading(1189, 3), NoReading()}});
  const SampleValue& first = XyRings().Rings[11][0].Value;
  ASSERT_EQ(first.Exp3, -1);
  EXPECT_EQ(first.DecPos, 2);
  EXPECT_EQ(XyState().Slots[1].SlotDecade, 0);
  EXPECT_EQ(XyState().Slots[1].SlotDigit, 0);
  EXPECT_EQ(Scale(10).FullScale, 3);
  // 1.189 of 3 on the bipolar axis (2 x 100 pixels, drawn halved); the
  // earlier point, 0.7345 of 0.3 (489), was divided by 10 when the axis grew.
  EXPECT_EQ(Offset(1, 1), 79);
  EXPECT_EQ(Offset(1, 0), 48);
}

// The scale dialog of a calculated channel stores a manual scale in the
// channel's own display record; taken as the user scale, the next rebuild
// keeps it and places the points on it. Automatic drops it again.
TEST_F(XyScaleTest, ACalculatedChannelsManualScaleFromTheDialogPlacesItsPoints) {
  ShowSlots({0, 10});
  // Channel 10 doubles channel 0: 2 x 100 = 200 and 2 x -50 = -100.
  Build({{Reading(100, 3), NoReading()}, {Reading(-50, 3), NoReading()}});
  ASSERT_EQ(Scale(10).AxisRange, ChannelModel().FunctionCount);
  ChannelDisplayRecord& own = DisplayRecord(10);
  const ChannelDisplayRecord before = own;
  own.Scale.UserScale = 1;
  own.Scale.ScaleLow = 0;
  own.Scale.ScaleHigh = 400;
  TakeUserScale(10);
  XyState().RescaleMask = kXyRescaleAll;
  BuildXyRecPoints();
  EXPECT_EQ(Scale(10).UserScaleOn, 1);
  EXPECT_EQ(Scale(10).AxisStyle, kAxisUser);
  EXPECT_EQ(Offset(1, 0), 0);                // 200 in the middle of 0 .. 400
  EXPECT_EQ(Offset(1, 1), kXyBelow);         // -100 below it
  own.Scale.UserScale = 0;
  TakeUserScale(10);
  XyState().RescaleMask = kXyRescaleAll;
  BuildXyRecPoints();
  EXPECT_EQ(Scale(10).UserScaleOn, 0);
  EXPECT_GT(Offset(1, 0), 0);  // both on the automatic bipolar axis
  EXPECT_LT(Offset(1, 1), 0);
  own = before;
}

TEST_F(XyScaleTest, NoValueSeenLeavesTheFullScaleZero) {
  ShowSlots({0, 1, 2});
  Build({{Reading(100, 3), Reading(200, 3)}});
  EXPECT_EQ(Scale(2).FullScale, 0);
  EXPECT_EQ(Scale(2).AxisRange, 0);
}

}  // namespace
}  // namespace xy_test
