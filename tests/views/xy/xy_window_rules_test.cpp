// The X-Y window's rules: layout of the square plot, scrolling, re-centring
// on the shared cursor, crosshair snap and pick, and the side panel's hit
// test, keys and axis values.
#include <cstring>

#include "core/formula/calc_channels.h"
#include "tests/views/xy/xy_fake_host.h"
#include "views/common/channel_scales.h"
#include "views/xy/xy_window_rules.h"

namespace xy_test {
namespace {

// Lays out a 300 by 250 client area before each test, giving a plot of columns 85 to 285 and rows
// 15 to 215. The pixel numbers in the tests below depend on it.
class XyWindowTest : public XyTest {
 protected:
  void SetUp() override {
    XyTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test works with a plot that
    // was not laid out.
    ASSERT_EQ(LayoutXyPlot({0, 0, 300, 250}, 30, 4), 1);
  }
};

TEST_F(XyWindowTest, LayoutMakesThePlotSquare) {
  // Held by reference, so the checks after the second layout read the new numbers.
  const XyRecState& s = XyState();
  // Left 46, right 285, top 15, bottom 215: wider than high by 39.
  EXPECT_EQ(s.PlotLeft, 85);
  EXPECT_EQ(s.PlotRight, 285);
  EXPECT_EQ(s.PlotTop, 15);
  EXPECT_EQ(s.PlotBottom, 215);
  EXPECT_EQ(s.HalfWidth, 100);
  EXPECT_EQ(s.HalfHeight, 100);
  EXPECT_EQ(s.MidX, 185);
  EXPECT_EQ(s.MidY, 115);
  const XyClientRect r = XyRepaintRect({0, 0, 300, 250});
  // The repaint area reaches 10 pixels beyond the plot: 85 - 10 on the left, 215 + 10 at the
  // bottom.
  EXPECT_EQ(r.left, 75);
  EXPECT_EQ(r.bottom, 225);
  // Higher than wide: the bottom moves up; odd sizes are evened.
  ASSERT_EQ(LayoutXyPlot({0, 0, 200, 400}, 30, 4), 1);
  EXPECT_EQ(s.PlotRight - s.PlotLeft, s.PlotBottom - s.PlotTop);
  EXPECT_EQ(s.PlotBottom, 154);
  EXPECT_EQ(s.PlotTop, 16);  // 139 high: evened to 138 from the bottom
  // The width has to be exactly twice the half width, or the middle plus and minus the half would
  // miss the edges by a pixel.
  EXPECT_EQ(s.PlotRight - s.PlotLeft, 2 * s.HalfWidth);
}

TEST_F(XyWindowTest, AWindowSmallerThanItsMarginsHasNoPlot) {
  EXPECT_EQ(LayoutXyPlot({0, 0, 1, 1}, 30, 4), 0);
  EXPECT_FALSE(XyPlotUsable());
  int32_t x, y;
  EXPECT_EQ(XyPlotPoint(0, 0, &x, &y), 0);
  char text[40];
  // Gives the channel a scale, so the empty text below can only come from the unusable plot.
  ChannelScales().Channels[0].FullScale = 3;
  XyAxisValueText(0, text, sizeof text);
  EXPECT_STREQ(text, "");
  // A refused layout is not final: the next one with enough room succeeds.
  EXPECT_EQ(LayoutXyPlot({0, 0, 300, 250}, 30, 4), 1);
}

// With 1000 of 5000 records shown, the last full window starts at 4000. Line steps move by 250 and
// stop at 0 and 4000. Page steps move by 1000 and are not cut short: 500 gives -500 and 3500 gives
// 4500, while a start already at the end stays. The thumb scales its position, 500 / 1000 x 4000 =
// 2000, and a zero maximum gives 0 instead of a division. End ignores the sign of the record
// count, and an unknown request keeps the start.
TEST_F(XyWindowTest, ScrollRequests) {
  struct Case {
    XyScrollRequest request;
    int32_t p, records, n, thumb, max, expected;
  } cases[] = {
      {kXyLineUp, 500, 5000, 1000, 0, 0, 250},     {kXyLineUp, 100, 5000, 1000, 0, 0, 0},
      {kXyLineUp, 0, 5000, 1000, 0, 0, 0},         {kXyLineDown, 500, 5000, 1000, 0, 0, 750},
      {kXyLineDown, 3900, 5000, 1000, 0, 0, 4000}, {kXyLineDown, 4000, 5000, 1000, 0, 0, 4000},
      {kXyPageUp, 500, 5000, 1000, 0, 0, -500},    {kXyPageUp, 0, 5000, 1000, 0, 0, 0},
      {kXyPageDown, 3500, 5000, 1000, 0, 0, 4500}, {kXyPageDown, 4000, 5000, 1000, 0, 0, 4000},
      {kXyThumb, 0, 5000, 1000, 500, 1000, 2000},  {kXyThumb, 7, 500, 1000, 3, 0, 0},
      {kXyHome, 900, 5000, 1000, 0, 0, 0},         {kXyEnd, 0, 40000, 1000, 0, 0, 39001},
      {kXyEnd, 0, -40000, 1000, 0, 0, 39001},      {kXyEnd, 0, 50, 100, 0, 0, 0},
      {kXyOther, 77, 5000, 1000, 0, 0, 77},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XyScrollStart(c.request, c.p, c.records, c.n, c.thumb, c.max), c.expected)
        << c.request << " from " << c.p;
}

TEST_F(XyWindowTest, ScrollBar) {
  // Fewer records than the window holds leave nothing to scroll, so the maximum is 0.
  EXPECT_EQ(XyScrollBarFor(50, 100, 0).Max, 0);
  XyScrollBar b = XyScrollBarFor(20000, 1000, 4500);
  // The maximum is the number of possible starts, here 19000, but at most 1000; a long recording
  // is scaled down to that.
  EXPECT_EQ(b.Max, 1000);
  EXPECT_EQ(b.Pos, 237);  // 4500 / 19000 x 1000 + 0.5
  b = XyScrollBarFor(1500, 1000, 501);
  EXPECT_EQ(b.Max, 500);
  // A start of 501 lies past the last one, 1500 - 1000 = 500, and is held there.
  EXPECT_EQ(b.Pos, 500);
}

TEST_F(XyWindowTest, SwitchingFromTheYtRecorderCentresOnItsCursor) {
  host.Fill(
      20000, [](int k) { return Reading(k % 300, 3); }, [](int k) { return Reading((k * 3) % 290, 3); });
  // The cursor stands on record 4800 + 200 = 5000. Centring moves the start to 4500 and the offset
  // to 500, so their sum, the record itself, does not change.
  host.viewPosition = 4800;
  RowCursor().RecordOffset = 200;
  RowCursor().OwnerView = kOwnerYtRecorder;
  RecentreXyWindow();
  EXPECT_EQ(host.viewPosition, 4500);
  EXPECT_EQ(RowCursor().RecordOffset, 500);
  EXPECT_EQ(XyState().CrosshairPlaced, 0);
  // The cursor's ring entry is found while the points are built, so the build must come after the
  // re-centring.
  BuildXyRecPoints();
  // A negative index means the cursor has no point; the fatal check stops the test before it would
  // index the ring with it.
  ASSERT_GE(XyState().CursorPoint, 0);
  EXPECT_EQ(XyRings().Rings[0][XyState().CursorPoint].RecordOffset, 500);
  // Laid out by the X-Y window itself: the start stays.
  RowCursor().OwnerView = kOwnerXyRecorder;
  host.viewPosition = 1234;
  RecentreXyWindow();
  EXPECT_EQ(host.viewPosition, 1234);
  EXPECT_EQ(XyState().CrosshairPlaced, 1);
}

TEST_F(XyWindowTest, PlotPointClampsWithinTwoPixels) {
  int32_t x = 0, y = 0;
  // Column 83 and row 217 each lie two pixels outside and are pulled to the edges 85 and 215.
  // Column 82 and row 12 are three outside and are refused, leaving no point.
  EXPECT_EQ(XyPlotPoint(83, 217, &x, &y), 1);
  EXPECT_EQ(x, 85);
  EXPECT_EQ(y, 215);
  EXPECT_EQ(XyPlotPoint(82, 100, &x, &y), 0);
  EXPECT_EQ(XyPlotPoint(100, 12, &x, &y), 0);
  // With the last argument true, even a point well inside the plot is refused.
  EXPECT_EQ(XyPlotPoint(100, 100, &x, &y, true), 0);
}

// Writes the ring and the screen points directly, without a build, so each distance is known.
// Entries run from Tail up to but not including Head. Both Y slots have entry 1 on the same pixel
// to force a tie, and their values differ in sign to show which slot a readout came from.
class XyCrosshairTest : public XyWindowTest {
 protected:
  void SetUp() override {
    XyWindowTest::SetUp();
    ShowSlots({0, 1, 2});
    XyRecState& s = XyState();
    s.Tail = 0;
    s.Head = 3;
    XyScreenPoints& p = XyScreen();
    p.Parts[1][0] = {100, 100};
    p.Parts[1][1] = {150, 50};
    p.Parts[1][2] = {400, 50};  // far outside the plot
    p.Parts[2][0] = {120, 120};
    p.Parts[2][1] = {150, 50};
    p.Parts[2][2] = {90, 100};
    for (int e = 0; e < 3; ++e) {
      XyRings().Rings[0][e].Time = 10 + e;
      XyRings().Rings[1][e].Value = Reading(100 * e, 3);
      XyRings().Rings[2][e].Value = Reading(-100 * e, 3);
      XyRings().Rings[1][e].Time = XyRings().Rings[2][e].Time = 10 + e;
    }
  }
};

TEST_F(XyCrosshairTest, SnapTakesTheNearestDrawnPointFirstFoundOnATie) {
  int32_t x = 0, y = 0;
  // Slot 1 is searched before slot 2, and an equal distance does not replace the point already
  // found.
  ASSERT_TRUE(XySnapTarget(95, 100, &x, &y));  // Y1 e0 and Y2 e2 both 5 away
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  // The point at (400, 50) is nearer, about 100 pixels against 150, but lies right of the plot
  // edge at 285 and is skipped.
  ASSERT_TRUE(XySnapTarget(300, 40, &x, &y));  // the far point is not taken
  EXPECT_EQ(x, 150);
  // Equal Head and Tail mean an empty ring, so there is nothing to snap to and the result is
  // false.
  XyState().Head = XyState().Tail;
  EXPECT_FALSE(XySnapTarget(95, 100, &x, &y));
}

// Picking needs the exact pixel of a point, unlike snapping, and on a shared pixel the last slot
// wins instead of the first. The entry found then fills the readouts of all slots, so Y1 shows 100
// although channel 2 is the one selected.
TEST_F(XyCrosshairTest, PickFillsTheReadoutsAndTheLaterSlotWins) {
  XyState().CrosshairX = 150;
  XyState().CrosshairY = 50;
  PickXyCrosshairPoint();
  EXPECT_EQ(XyState().SelectedEntry, 1);
  EXPECT_EQ(XyState().CursorChannel, 2);
  ASSERT_TRUE(XyReadout()[0].Valid);
  EXPECT_EQ(XyReadout()[0].Time, 11);
  EXPECT_EQ(XyReadout()[1].Value.Value, 100);
  EXPECT_EQ(XyReadout()[2].Value.Value, -100);
  // One column beside the point is already a miss. It also clears the earlier readouts, so no old
  // values stay on view.
  XyState().CrosshairX = 151;
  PickXyCrosshairPoint();
  EXPECT_EQ(XyState().SelectedEntry, -1);
  EXPECT_FALSE(XyReadout()[0].Valid);
  EXPECT_FALSE(XyReadout()[1].Valid);
}

TEST_F(XyWindowTest, PanelBlocksAndChannelKeys) {
  ShowSlots({0, 1, 2});
  // With a text height of 16 the first block starts at 56 and each is 104 high. Block 2 therefore
  // begins at 264, and 263 still belongs to block 1.
  const int h = 16;
  EXPECT_EQ(XyPanelBlockAt(7 * h / 2 - 1, h), -1);
  EXPECT_EQ(XyPanelBlockAt(7 * h / 2, h), 0);
  EXPECT_EQ(XyPanelBlockAt(7 * h / 2 + 13 * h, h), 2);
  EXPECT_EQ(XyPanelBlockAt(7 * h / 2 + 13 * h - 1, h), 1);
  EXPECT_EQ(XyPanelBlockAt(7 * h / 2 + 13 * h * 3 / 2, h), -1);  // no fourth slot
  EXPECT_EQ(XyChannelOfKey('b'), 11);
  EXPECT_EQ(XyChannelOfKey('B'), 11);
  // The digits follow the keyboard: 1 to 9 give channels 0 to 8 and 0 gives channel 9. Letters go
  // on from A as channel 10, in either case.
  EXPECT_EQ(XyChannelOfKey('0'), 9);
  EXPECT_EQ(XyChannelOfKey('1'), 0);
  EXPECT_EQ(XyChannelOfKey('K'), -1);
  EXPECT_EQ(XyKeyOfChannel(11), 'B');
  EXPECT_EQ(XyKeyOfChannel(9), '0');
  EXPECT_EQ(XyKeyOfChannel(2), '3');
}

TEST_F(XyWindowTest, AxisValueAtTheCrosshair) {
  ShowSlots({0, 1, 2});
  ChannelScaleState& y1 = ChannelScales().Channels[1];
  y1.FullScale = 3;
  y1.AxisRange = 2;  // volts AC: unsigned
  y1.AxisStyle = kAxisUnipolar;
  std::strcpy(y1.AxisLowText, "0");
  std::strcpy(y1.AxisHighText, "3");
  std::strcpy(y1.UnitText, " V");
  // The shared style, not the channel's own, decides which span the crosshair is read over. Y1
  // stays unipolar throughout this test.
  ChannelScales().SharedAxisStyle = kAxisBipolar;
  XyRecState& s = XyState();
  // Row 65 is 150 of 200 pixels above the bottom. Over -3 to 3 that is -3 + 0.75 x 6 = 1.5, over 0
  // to 3 it is 2.25.
  s.CrosshairY = s.MidY - s.HalfHeight / 2;  // three quarters up
  char text[40];
  XyAxisValueText(1, text, sizeof text);
  EXPECT_STREQ(text, "1.500  V  ");  // over -3 .. 3
  ChannelScales().SharedAxisStyle = kAxisUnipolar;
  XyAxisValueText(1, text, sizeof text);
  EXPECT_STREQ(text, "2.250  V  ");
  s.CrosshairY = s.PlotBottom;
  ChannelScales().SharedAxisStyle = kAxisBipolar;
  XyAxisValueText(1, text, sizeof text);
  // The blank has the same ten characters as a value. A channel without a scale gives an empty
  // text instead.
  EXPECT_STREQ(text, "          ");  // negative on an unsigned function
  ChannelScales().Channels[2].FullScale = 0;
  XyAxisValueText(2, text, sizeof text);
  EXPECT_STREQ(text, "");
}

// A calculated channel's axis value reads as its readouts do: seven digits,
// the exponent as a prefix letter while the prefixes are on.
TEST_F(XyWindowTest, CalculatedAxisValueAtTheCrosshairReadsLikeItsReadout) {
  ShowSlots({0, kInputChannels + 1});
  ChannelScaleState& y1 = ChannelScales().Channels[kInputChannels + 1];
  // Any full scale other than 0 will do here; the value is worked out from the two axis texts,
  // half way between 0 and 2469.
  y1.FullScale = 3;
  std::strcpy(y1.AxisLowText, "0");
  std::strcpy(y1.AxisHighText, "2469");
  XyState().CrosshairY = XyState().MidY;  // half way up: 1234.5
  // The prefix setting is global, so it is put back at the end to keep other tests independent of
  // this one.
  const int saved = CalcSiPrefixes();
  struct Case {
    int prefixes;
    const char* text;
  } cases[] = {{1, "1.234500 k"}, {0, "1.234500E3"}};
  for (const Case& c : cases) {
    SetCalcSiPrefixes(c.prefixes);
    char text[40];
    XyAxisValueText(1, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  SetCalcSiPrefixes(saved);
}

// The shared user-scale Y axis: whose grid, and when the marks are set.
TEST_F(XyWindowTest, SharedUserYGridComesFromTheFirstChannelWithAScale) {
  struct Grid {
    int style, lines, first;
  };
  struct Case {
    const char* what;
    Grid a, b;
    int base;
    int lines;
    bool mixed, clash;
  } cases[] = {
      {"11 and 21 lines share the first's", {7, 11, 0}, {7, 21, 0}, 1, 11, false, false},
      {"11 and 13 lines clash", {7, 11, 0}, {7, 13, 0}, 1, 11, false, true},
      {"another first line is mixed", {7, 11, 0}, {7, 11, 3}, 1, 11, true, false},
      {"an automatic axis of base 3 has 61 lines", {0, 0, 0}, {7, 31, 0}, 3, 61, false, false},
      {"an automatic axis of base 6 has 21 lines", {1, 0, 0}, {1, 0, 0}, 6, 21, false, false},
      {"an automatic axis of base 1 has 21 lines", {0, 0, 0}, {7, 13, 0}, 1, 21, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left and gives channel 0 a full scale of 0, so the choice has
    // to pass over it.
    ChannelScales() = ChannelScaleStateTable();
    const Grid g[2] = {c.a, c.b};
    for (int k = 0; k < 2; ++k) {
      ChannelScaleState& cs = ChannelScales().Channels[k + 1];
      cs.FullScale = 3;
      cs.AxisStyle = g[k].style;
      cs.GridLines = g[k].lines;
      cs.GridFirst = g[k].first;
      cs.GridMajor = 5;
      cs.GridMinor = 1;
    }
    const int channels[3] = {0, 1, 2};  // channel 0 has no scale yet
    const XyYGrid grid = ChooseXyYGrid(channels, 3, c.base);
    EXPECT_TRUE(grid.Any);
    EXPECT_EQ(grid.Lines, c.lines);
    EXPECT_EQ(grid.Mixed, c.mixed);
    EXPECT_EQ(grid.Clash, c.clash);
  }
  // After this reset no channel has a scale, so there is no grid to choose.
  ChannelScales() = ChannelScaleStateTable();
  const int none[2] = {1, 2};
  EXPECT_FALSE(ChooseXyYGrid(none, 2, 1).Any);
}

TEST_F(XyWindowTest, UserYAxesShareAZeroOnlyWhenTheirsMeet) {
  ChannelScaleState& a = ChannelScales().Channels[1];
  ChannelScaleState& b = ChannelScales().Channels[2];
  // Marks both axes as user scaled; their ends are then read in thousandths.
  a.FullScale = b.FullScale = -1;
  a.AxisStyle = b.AxisStyle = kAxisUser;
  a.UserMinMilli = -1000, a.UserMaxMilli = 9000;
  b.UserMinMilli = -2000, b.UserMaxMilli = 18000;
  const int channels[2] = {1, 2};
  // For the first axis 1000 / 10000 x 200 = 20, for the second 2000 / 20000 x 200 = 20. The result
  // is the height above the bottom edge, so 0 is a real position and -1 stands for no common zero.
  EXPECT_EQ(XyCommonZero(channels, 2, 100), 20);  // one tenth of 200 up
  b.UserMinMilli = 2000;
  EXPECT_EQ(XyCommonZero(channels, 2, 100), -1);  // outside the second axis
  // Here the second zero is at 4000 / 20000 x 200 = 40, away from the first at 20.
  b.UserMinMilli = -4000, b.UserMaxMilli = 16000;
  EXPECT_EQ(XyCommonZero(channels, 2, 100), -1);  // two different zeros
  b.UserMinMilli = b.UserMaxMilli;
  EXPECT_EQ(XyCommonZero(channels, 2, 100), -1);  // equal ends: no zero
  // An automatic unipolar axis has its zero at the bottom; with a user axis
  // from 0 up they meet there.
  b.AxisStyle = kAxisUnipolar;
  b.FullScale = 3;
  a.UserMinMilli = 0;
  EXPECT_EQ(XyCommonZero(channels, 2, 100), 0);
}

}  // namespace
}  // namespace xy_test

namespace xy_test {
namespace {

TEST(XySlotChoice, TakesAvailableDistinctChannelsAndFillsUpToTwo) {
  // One mask for each calculated channel from 10 on, telling which inputs it needs: channel 10
  // needs input 0, 11 needs input 3 and 12 needs input 1.
  const int32_t masks[3] = {0x1, 0x8, 0x2};
  ViewChannelSlot out[kXySlots];
  uint32_t refused = 0;
  {
    // A last field of 0 leaves a slot unused, so channel 2 is not taken although it is available.
    const ViewChannelSlot set[kXySlots] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 0}, {11, 1, 1}};
    EXPECT_EQ(ChooseXySlots(set, 0x7, 3, masks, out, &refused), 2);  // #B needs channel 3
    EXPECT_EQ(refused, 8u);
    EXPECT_EQ(out[1].Channel, 1);
  }
  {
    // The repeated channel 10 is dropped and the later ones move up, without counting as refused.
    const ViewChannelSlot set[kXySlots] = {{10, 1, 1}, {10, 1, 1}, {12, 1, 1}, {1, 1, 1}};
    ASSERT_EQ(ChooseXySlots(set, 0x3, 3, masks, out, &refused), 3);
    EXPECT_EQ(out[0].Channel, 10);
    EXPECT_EQ(out[1].Channel, 12);
    EXPECT_EQ(out[2].Channel, 1);
    EXPECT_EQ(refused, 0u);
  }
  {
    // Only channel 5 is left after the repeat. Mask 0x24 also offers input 2, which is added
    // because a plot needs one channel for X and one for Y.
    const ViewChannelSlot set[kXySlots] = {{5, 1, 1}, {5, 1, 1}, {0, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(ChooseXySlots(set, 0x24, 3, masks, out, &refused), 2);  // 2 added
    EXPECT_EQ(out[1].Channel, 2);
    // Mask 0x20 holds input 5 alone, so two distinct channels cannot be reached and the choice
    // fails with 0.
    EXPECT_EQ(ChooseXySlots(set, 0x20, 3, masks, out, &refused), 0);  // no second channel
  }
}

}  // namespace
}  // namespace xy_test
