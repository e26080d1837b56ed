#include "views/common/view_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const ViewGeometry kGeo = {10, 20, 420, 600, 400, 40, 20, 12, 8};

TEST(ViewLayout, ChannelWindowGrid) {
  struct Case {
    int k, count, single;
    ViewRect rect;
  } cases[] = {
      // one window: two thirds, centred; A = 400 - 40 - 20 = 340
      {0, 1, 0, {10 + 100, 20 + 57 + 40, 400, 226}},
      {0, 1, 1, {10, 20 + 40, 600, 340}},
      {0, 3, 0, {10, 60, 300, 170}},
      {1, 3, 0, {310, 60, 300, 170}},
      {2, 3, 0, {10, 230, 300, 170}},
      {3, 4, 1, {10, 60, 600, 340}},
  };
  for (const Case& c : cases) {
    ViewRect r = ChannelWindowRect(c.k, c.count, c.single, kGeo);
    EXPECT_EQ(r.x, c.rect.x) << c.k << "/" << c.count;
    EXPECT_EQ(r.y, c.rect.y) << c.k << "/" << c.count;
    EXPECT_EQ(r.width, c.rect.width) << c.k << "/" << c.count;
    EXPECT_EQ(r.height, c.rect.height) << c.k << "/" << c.count;
  }
}

TEST(ViewLayout, PanelsOfViews) {
  ViewRect r;
  ASSERT_TRUE(ViewWindowRect(2, kSlotYtPanel, kGeo, &r));
  EXPECT_EQ(r.y, 420 - (7 * 12 + 24) - 20 - 2);
  ASSERT_TRUE(ViewWindowRect(4, kSlotXyPanel, kGeo, &r));
  EXPECT_EQ(r.x, 10 + 600 - (24 * 8 + 4) - 2);
  EXPECT_EQ(r.width, 24 * 8 + 4);
  ASSERT_TRUE(ViewWindowRect(3, kSlotLogger, kGeo, &r));
  EXPECT_EQ(r.y, 20 + 40 + 4 * 12 + 24 + 2);
  EXPECT_FALSE(ViewWindowRect(5, kSlotYtRecorder, kGeo, &r));
  EXPECT_FALSE(ViewWindowRect(1, kSlotBar, kGeo, &r));
}

// In the smallest main window the X-Y plot keeps the width: the panel is
// left out where the plot window beside it could not hold the scale columns,
// the margins and a plot of 5 digit widths (25 x 8 + 23 = 223 pixels).
TEST(ViewLayout, NarrowMainWindowLeavesTheXyPanelOut) {
  ViewGeometry g = kGeo;
  g.maxCharWidth = 19;  // Wine's interface font: the panel is 17 x 19 + 9 = 332 wide
  ViewRect r;
  g.width = 332 + 6 + 223;  // room for both, just
  ASSERT_TRUE(ViewWindowRect(4, kSlotXyPanel, g, &r));
  ASSERT_TRUE(ViewWindowRect(4, kSlotXyRecorder, g, &r));
  EXPECT_EQ(r.width, 223);
  g.width -= 1;
  EXPECT_FALSE(ViewWindowRect(4, kSlotXyPanel, g, &r));
  g.width = 337;  // the main window of 345 pixels
  EXPECT_FALSE(ViewWindowRect(4, kSlotXyPanel, g, &r));
  ASSERT_TRUE(ViewWindowRect(4, kSlotXyRecorder, g, &r));
  EXPECT_EQ(r.x, g.left + 2);
  EXPECT_EQ(r.width, 337 - 4);
}

// The X-Y side panel is 24 digit widths wide unless its columns, laid out
// in the font's widest character, need more: heads 7 w and a value column
// of 10 w from a margin of 5, in sunken edges (4 pixels).
TEST(ViewLayout, XyPanelHoldsItsColumns) {
  struct Case {
    int digit, widest, panel;
  } cases[] = {
      {8, 0, 24 * 8 + 4},    // the font's widest character not known
      {8, 11, 24 * 8 + 4},   // 17 x 11 + 9 = 196: the digits' width holds it
      {8, 12, 17 * 12 + 9},  // one pixel wider and the columns decide
      {8, 19, 17 * 19 + 9},  // Wine's replacement for the interface font
      {10, 13, 24 * 10 + 4},
  };
  for (const Case& c : cases) {
    ViewGeometry g = kGeo;
    g.digitWidth = c.digit;
    g.maxCharWidth = c.widest;
    ViewRect panel, plot;
    ASSERT_TRUE(ViewWindowRect(4, kSlotXyPanel, g, &panel));
    ASSERT_TRUE(ViewWindowRect(4, kSlotXyRecorder, g, &plot));
    EXPECT_EQ(panel.width, c.panel) << c.digit << "/" << c.widest;
    // The panel ends 2 pixels inside the view; the plot fills the rest.
    EXPECT_EQ(panel.x + panel.width, 10 + 600 - 2) << c.digit << "/" << c.widest;
    EXPECT_EQ(plot.x + plot.width + 2, panel.x) << c.digit << "/" << c.widest;
  }
}

std::vector<char> g_missing;
void Missing(char letter) { g_missing.push_back(letter); }

class ChannelSelectTest : public testing::Test {
 protected:
  void SetUp() override {
    g_missing.clear();
    in_.programState = 2;
    in_.activeMask = 0x0B;  // channels 0, 1, 3
    in_.calcCount = 3;
    in_.calcInputMask = calcMasks_;
  }
  void SetInputs(std::vector<ViewChannelSlot> slots) {
    for (int i = 0; i < 4; ++i) input_[i] = slots[i];
  }
  int Select() { return SelectChannelSlots(in_, active_, input_, calc_, Missing); }
  ChannelSelectInput in_;
  unsigned calcMasks_[10] = {0x03, 0x04, 0x00};
  ViewChannelSlot active_[12] = {};
  ViewChannelSlot input_[4] = {};
  ViewChannelSlot calc_[4] = {};
};

TEST_F(ChannelSelectTest, DropsOffUnmeasuredAndDuplicates) {
  SetInputs({{3, 1, 1}, {2, 1, 1}, {3, 0, 1}, {1, 1, 0}});
  EXPECT_EQ(Select(), 1);
  EXPECT_EQ(active_[0].Channel, 3);
  for (int j = 1; j < 4; ++j) EXPECT_EQ(active_[j].Enabled, 0);
}

TEST_F(ChannelSelectTest, FallsBackToLowestMeasuredChannel) {
  SetInputs({{5, 1, 1}, {6, 1, 1}, {0, 1, 0}, {12, 1, 1}});
  EXPECT_EQ(Select(), 1);
  EXPECT_EQ(active_[0].Channel, 0);
  EXPECT_EQ(active_[0].Enabled, 1);
  in_.activeMask = 0;
  EXPECT_EQ(Select(), 0);
}

TEST_F(ChannelSelectTest, NoWindowsForStoredDataOrIdle) {
  SetInputs({{0, 1, 1}, {1, 1, 1}, {3, 1, 1}, {0, 0, 0}});
  in_.storedDataView = 1;
  EXPECT_EQ(Select(), 0);
  in_.storedDataView = 0;
  in_.programState = 0;
  EXPECT_EQ(Select(), 0);
}

TEST_F(ChannelSelectTest, CalculatedChannelWithUnmeasuredInputIsSwitchedOff) {
  in_.calcLiveMode = 1;
  calc_[0] = {10, 1, 1};  // #A uses channels 0 and 1: fine
  calc_[1] = {11, 1, 1};  // #B uses channel 2: not measured
  calc_[2] = {13, 1, 1};  // beyond the calculated count
  calc_[3] = {1, 1, 1};
  EXPECT_EQ(Select(), 2);
  EXPECT_EQ(active_[0].Channel, 10);
  EXPECT_EQ(active_[1].Channel, 1);
  ASSERT_EQ(g_missing.size(), 1u);
  EXPECT_EQ(g_missing[0], 'B');
  EXPECT_EQ(calc_[1].Enabled, 0);
  // The next creation does not report it again.
  g_missing.clear();
  EXPECT_EQ(Select(), 2);
  EXPECT_TRUE(g_missing.empty());
}

}  // namespace
