// The X-Y axes: automatic decade ranging, prefix choice, user scales, the
// shared Y style and the axis texts.
#include <cstring>

#include "tests/views/xy/xy_fake_host.h"

namespace xy_test {
namespace {

// Each test feeds readings through the point builder and then checks the stored pixel offsets
// together with the scale state. Channels[] is indexed by channel and Slots[] by plot slot; the
// two numbers agree only while slot k shows channel k.
class XyScaleTest : public XyTest {
 protected:
  // Records with X on channel 0 and Y1 on channel 1.
  void Build(std::vector<std::pair<SampleValue, SampleValue>> points) {
    // Replaces the whole recording with rows at times 0, 1, 2 and so on. Channels other than 0 and
    // 1 get no reading, so an input slot showing one of them finds no value.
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
  // The 2.5 V reading counts as 2500 and needs a full scale of 3000; the top lies slightly above
  // it. Offsets are cut, not rounded: 166.66 becomes 166.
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
  // A bipolar axis halves the offsets and measures them from the middle row, 110; a unipolar one
  // uses them whole from the bottom row, 210.
  EXPECT_EQ(XyState().Slots[1].AxisDivisor, 2);
  EXPECT_EQ(XyState().Slots[1].AxisOrigin, 110);
}

TEST_F(XyScaleTest, MilliAndVoltReadingsTakeTheSmallerPrefixThenStepTheUnitUp) {
  Build({{Reading(1000, 3), Reading(150, 3)}, {Reading(1100, 3), Reading(2500, 4)}});
  // The axis keeps range 3, the smaller prefix, so 2.5 V is 2500 mV and needs 3000 mV. That full
  // scale is then shown as 3 V.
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
  // 5e9 is past the last decade the axis grows to. For an overload the sign of the value picks the
  // end: -1 goes below, 1 above.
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
  // The ends are held a second time in thousandths, so 10 is 10000 here.
  x.UserMinMilli = 0;
  x.UserMaxMilli = 10000;
  Build({{Reading(5, 3), Reading(100, 3)},
         {Reading(-1, 3), Reading(110, 3)},
         {Reading(10.5, 3), Reading(120, 3)}});
  // User-scale offsets count from the middle of the axis: 5 is half way between 0 and 10 and gives
  // 0. That is why the origin is 150 with divisor 1.
  EXPECT_EQ(Offset(0, 0), 0);
  EXPECT_EQ(Offset(0, 1), kXyBelow);
  EXPECT_EQ(Offset(0, 2), kXyAbove);
  // A full scale of -1 marks a user axis; 0 is kept for a channel without any value.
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
  // Equal ends span nothing, so no position could be worked out from them. The automatic range
  // takes over, and 99.9997 is cut to 99.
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
  // The stored range 7 does not fit readings of range 3. The user scale is switched off, its range
  // follows the readings, and automatic ranging gives 300.
  EXPECT_EQ(Scale(1).UserScaleOn, 0);
  EXPECT_EQ(Scale(1).UserScaleRange, 3);
  EXPECT_EQ(Scale(1).FullScale, 300);
}

TEST_F(XyScaleTest, UnsignedY1WithSignedY2GivesBipolarAxes) {
  ShowSlots({0, 1, 2});
  // The record is filled by hand because Build sets only channels 0 and 1, and this case needs a
  // signed value on channel 2.
  host.records.clear();
  XyRecord r{};
  for (SampleValue& v : r.values) v = NoReading();
  r.values[0] = Reading(100, 3);
  r.values[1] = Reading(200, 1, kStateValid, 'A');  // mV AC: unsigned
  r.values[2] = Reading(-200, 3);
  host.records.push_back(r);
  BuildXyRecPoints();
  EXPECT_EQ(ChannelScales().SharedAxisStyle, kAxisBipolar);
  // Sharing affects where points are drawn, not the channel's own texts: Y1 keeps 0 as its low end
  // although its offsets are halved around row 110.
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
  // Channel 10 sits in slot 0, so its scale is read as Scale(10) but its origin as Slots[0]. Y1 is
  // unsigned AC, so the bipolar Y style here comes from X alone.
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

TEST_F(XyScaleTest, NoValueSeenLeavesTheFullScaleZero) {
  ShowSlots({0, 1, 2});
  Build({{Reading(100, 3), Reading(200, 3)}});
  // Channel 2 has a slot but no readings. A full scale of 0 therefore means no scale yet.
  EXPECT_EQ(Scale(2).FullScale, 0);
  EXPECT_EQ(Scale(2).AxisRange, 0);
}

}  // namespace
}  // namespace xy_test
