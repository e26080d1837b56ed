/*
 * Covers the small calculations behind the user interface: times as text, elapsed ticks, and the
 * placing and sizing of the view, fonts and start panel. Nearly all are pure functions fed with
 * numbers, so no window is needed. Two pieces of global state are involved, the decimal separator
 * and the tick hook, and the tests that change them put the old value back.
 */
#include "core/shell/ui_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "common/platform.h"
#include "common/settings_helpers.h"
#include "core/shell/start_panel_layout.h"
#include "core/shell/toolbar_table.h"

namespace {

struct SeparatorGuard {
  // Saves the separator before replacing it; the destructor restores that first value even if the
  // test sets another one in between.
  explicit SeparatorGuard(char c) : old(DecimalSeparator()) { DecimalSeparator() = c; }
  ~SeparatorGuard() { DecimalSeparator() = old; }
  char old;
};

TEST(MsToTextTest, Values) {
  SeparatorGuard dot('.');
  struct Case {
    long ms;
    const char* text;
  } cases[] = {{1500, "1.5"},  {1234, "1.234"}, {10, "0.01"}, {-500, "-0.5"}, {2000, "2"},
               {999, "0.999"}, {-1, "-0.001"},  {0, "0"},     {-2500, "-2.5"}};
  for (const Case& c : cases) {
    char out[32];
    MsToText(out, c.ms);
    EXPECT_STREQ(out, c.text) << c.ms;
  }
  DecimalSeparator() = ',';
  char out[32];
  MsToText(out, 1500);
  EXPECT_STREQ(out, "1,5");
}

TEST(FormatSecondsTest, Columns) {
  SeparatorGuard dot('.');
  struct Case {
    long ms, largest;
    int digits, width;
    const char* text;
  } cases[] = {
      {1234, 5000, 4, 8, "   1.234"}, {1234, 5000, 7, 8, "  1.2340"}, {1234, 5000, 5, 0, " 1.2340"},
      {1234, 5000, 3, 0, " 1.234"},   {-1234, 50000, 4, 0, "-01.23"}, {12345678, 20000000, 4, 0, " 12345"},
      {1234, 50000, 4, 0, " 01.23"},
  };
  // `largest` fixes the integer digits: 5000 ms needs one and 50000 two, so 1234 with four digits
  // reads 1.234 or 01.23. Further decimals are cut, not rounded, as 12345678 giving 12345 shows.
  // With 5000, asking for 3 digits still yields four, and 7 yields only five.
  for (const Case& c : cases) {
    char out[40];
    FormatSeconds(out, c.ms, c.largest, c.digits, c.width);
    EXPECT_STREQ(out, c.text) << c.ms << " " << c.digits;
  }
}

uint32_t g_tick = 0;
uint32_t FakeTick() { return g_tick; }

TEST(TicksSinceTest, WrapGivesLargeValue) {
  TickCountHook old = SetTickCountHook(FakeTick);
  g_tick = 5000;
  EXPECT_EQ(TicksSince(4000), 1000u);
  g_tick = 10;
  // Plain unsigned subtraction would give 26 here; after a wrap the function reports 100000
  // instead.
  EXPECT_EQ(TicksSince(0xFFFFFFF0u), 100000u);
  SetTickCountHook(old);
}

TEST(ViewRectTest, CentredLayoutBelowToolbar) {
  UiRect client = {0, 0, 1000, 800};
  UiRect r = ComputeViewRect(client, 0, 640, 460, 30, 0, 0);
  EXPECT_EQ(r.left, 180);
  EXPECT_EQ(r.right, 820);
  // The toolbar's 30 pixels move only the top: the centred view runs from (800 - 460) / 2 = 170 to
  // 630, and the bottom stays there.
  EXPECT_EQ(r.top, 170 + 30);
  EXPECT_EQ(r.bottom, 630);
  // With 1 as second argument nothing is centred, and the last two arguments are subtracted: 0 - 5
  // = -5 and 30 - 7 = 23.
  r = ComputeViewRect(client, 1, 640, 460, 30, 5, 7);
  EXPECT_EQ(r.left, -5);
  EXPECT_EQ(r.top, 23);
  UiRect small = {0, 0, 300, 200};
  r = ComputeViewRect(small, 0, 640, 460, 30, 0, 0);
  // A client area smaller than the view does not give negative centring; the view keeps its full
  // 640 by 460.
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 460);
}

TEST(UiMetrics, StatusLineAndFontTargets) {
  EXPECT_EQ(StatusLineHeightFor(13), 34);
  EXPECT_EQ(StatusLineHeightFor(20), 44);
  int w, h;
  UiFontTargets(8, 16, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 12);
  UiFontTargets(9, 17, &w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 18);
  // A font that came out too big shrinks; each step loses at least one unit.
  w = 8;
  h = 12;
  // Both sides fit one ratio, the tighter of the two, with rounding: 8/10 turns 8 by 12 into 6.4
  // by 9.6, so 6 by 10. In the next step 12/14 gives 6.86 by 10.29, so 7 by 10.
  EXPECT_TRUE(FitFontStep(8, 12, 10, 13, &w, &h));
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 10);
  w = 8;
  h = 12;
  EXPECT_TRUE(FitFontStep(8, 12, 8, 14, &w, &h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 10);
  // One unit too large in each direction is accepted, so no further step is asked for.
  EXPECT_FALSE(FitFontStep(8, 12, 9, 13, &w, &h));
}

TEST(StartPanelPlaceTest, CentredOrNotShown) {
  PanelPlace p;
  ASSERT_TRUE(StartPanelPlace(0, 30, 1000, 700, 34, 20, &p));
  EXPECT_EQ(p.width, 700);
  EXPECT_EQ(p.height, 450);
  EXPECT_EQ(p.x, (996 - 700) / 2 + 2);
  EXPECT_EQ(p.y, 30 + 38 + (700 - 38 - 20 - 2 - 450) / 2);
  ASSERT_TRUE(StartPanelPlace(0, 0, 660, 480, 34, 20, &p));
  // The panel shrinks to the room left: 660 - 4 = 656 wide and 480 - 38 - 20 - 2 = 420 high. The
  // two refusals below leave only 636 in width or 400 in height.
  EXPECT_EQ(p.width, 656);
  EXPECT_EQ(p.height, 420);
  EXPECT_FALSE(StartPanelPlace(0, 0, 640, 700, 34, 20, &p));
  EXPECT_FALSE(StartPanelPlace(0, 0, 1000, 460, 34, 20, &p));
}

// The family's name takes the largest font that stands whole in its box:
// a font's cell taller than the box would lose its descenders, a name wider
// than the box its end; when no font fits, the name is left out.
TEST(StartPanelPlaceTest, FamilyNameFontFitsTheBox) {
  struct Case {
    const char* what;
    int charWidthPerPixel10;  // tenths of the font height per character
    int cellExtra;            // the cell's height beyond the font height
    int chars;
    int want;
  } cases[] = {
      {"a short name: the largest font whose cell fits 22 pixels", 6, 0, 15, 22},
      {"a cell two pixels taller than asked for", 6, 2, 15, 20},
      {"a long name narrows the font", 6, 0, 55, 18},
      {"no font of 12 pixels or more fits: left out", 6, 0, 90, 0},
      {"a cell too tall at every height: left out", 6, 12, 5, 0},
  };
  for (const Case& c : cases) {
    // The callback stands in for measuring a real font. At height 18, 55 characters take 55 * 18 *
    // 6 / 10 = 594 pixels and fit; 90 characters at height 12 take 648 and do not.
    const int got =
        FamilyNameFontHeight(kFamilyNameWidth, kFamilyNameHeight, [&](int h, int* width, int* cell) {
          *width = c.chars * h * c.charWidthPerPixel10 / 10;
          *cell = h + c.cellExtra;
        });
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(ToolbarTable, TipsByImageIndex) {
  EXPECT_EQ(ToolTipTextId(1005), 6701);
  EXPECT_EQ(ToolTipTextId(1011), 6716);
  EXPECT_EQ(ToolTipTextId(1016), 6726);
  EXPECT_EQ(ToolTipTextId(1009), 0);
  const ToolButtonDef* t;
  int n = ToolButtonTable(&t);
  EXPECT_EQ(n, 34);
  int buttons = 0;
  // Entries with command 0 are not counted, which leaves 26 of the 34.
  for (int i = 0; i < n; ++i) buttons += t[i].command != 0;
  EXPECT_EQ(buttons, 26);
}

}  // namespace
