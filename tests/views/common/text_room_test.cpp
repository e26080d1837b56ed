#include "views/common/text_room.h"

#include <gtest/gtest.h>

#include "views/common/channel_scales.h"

namespace {

// A text 40 x 10 pixels with its bottom middle at (100, 50), turned as the
// arc labels' fonts turn it. Worked by hand: upright it spans x 80..120 and
// y 40..50; turned by 90 degrees its top points left (x 90..100, y 30..70);
// by 45 degrees the corners come to (85.9, 64.1), (114.1, 35.9),
// (107.1, 28.8) and (78.8, 57.1).
TEST(TurnedTextBox, CoversTheTurnedText) {
  struct Case {
    double degrees;
    int left, top, right, bottom;
  } cases[] = {
      {0, 80, 40, 120, 50},  {90, 90, 30, 100, 70},  {-90, 100, 30, 110, 70},
      {45, 78, 28, 115, 65}, {-45, 85, 28, 122, 65},
  };
  for (const Case& c : cases) {
    const TextBox b = TurnedTextBox(100, 50, 40, 10, c.degrees);
    EXPECT_EQ(b.Left, c.left) << c.degrees;
    EXPECT_EQ(b.Top, c.top) << c.degrees;
    EXPECT_EQ(b.Right, c.right) << c.degrees;
    EXPECT_EQ(b.Bottom, c.bottom) << c.degrees;
  }
}

// A line from x 10 between y 20 and 33 ends at the first box in its way.
TEST(RoomBeforeBoxes, EndsAtTheFirstBoxInTheRow) {
  const TextBox boxes[] = {
      {60, 30, 80, 40},  // reaches into the row from below: ends the room at 60
      {40, 0, 50, 20},   // ends where the row starts: no obstacle
      {30, 33, 35, 50},  // starts where the row ends: no obstacle
      {0, 25, 10, 28},   // wholly left of the line's start
  };
  EXPECT_EQ(RoomBeforeBoxes(10, 20, 33, 200, boxes, 4), 60);
  EXPECT_EQ(RoomBeforeBoxes(10, 20, 33, 50, boxes, 4), 50);  // the window's edge first
  EXPECT_EQ(RoomBeforeBoxes(10, 20, 33, 200, boxes, 0), 200);
  const TextBox under[] = {{5, 10, 15, 22}};  // covers the start: no room at all
  EXPECT_EQ(RoomBeforeBoxes(10, 20, 33, 200, under, 1), 10);
}

// Texts tried in order: each whole within the row's ends and a gap apart
// from those shown before it.
TEST(PlaceRowTexts, WholeAndApartInTheirOrder) {
  struct Case {
    const char* what;
    RowText texts[3];
    bool shown[3];
  } cases[] = {
      {"three apart", {{0, 30}, {70, 30}, {35, 20}}, {true, true, true}},
      {"the ends overlap: the second goes", {{0, 40}, {30, 40}, {0, 0}}, {true, false, false}},
      {"the middle one is crowded by the gap", {{0, 30}, {70, 30}, {33, 20}}, {true, true, false}},
      {"the second ends past the row", {{0, 30}, {75, 30}, {40, 10}}, {true, false, true}},
      {"starts before the row", {{-1, 30}, {70, 30}, {0, 0}}, {false, true, false}},
      {"a left-out text crowds no other", {{0, 101}, {50, 20}, {0, 0}}, {false, true, false}},
  };
  for (Case& c : cases) {
    PlaceRowTexts(c.texts, 3, 0, 100, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.texts[i].Shown, c.shown[i]) << c.what << ", text " << i;
  }
}

// The value-scale rows of a recorder's plot, 14 pixels each: the upper rows
// of axis k at top + 14 k - 6, the lower ones from bottom - 2 (14 (n - 1) / 2)
// - 6. Lower rows come only together, below every upper row; every row
// ends above the texts under the plot (limit).
TEST(ScaleRows, RowsStandWholeAndApart) {
  EXPECT_EQ(ScaleRowY(0, 1, 2, 20, 220, 14), 28);
  EXPECT_EQ(ScaleRowY(1, 0, 2, 20, 220, 14), 220 - 14 - 6);
  EXPECT_EQ(ScaleRowY(1, 1, 2, 20, 220, 14), 220 - 6);
  struct Case {
    const char* what;
    int axes, rows, top, bottom, limit;
    int upper;
    bool lower;
  } cases[] = {
      {"the default size", 2, 2, 20, 220, 240, 2, true},
      {"the lower rows start where the upper ones end (42)", 2, 2, 20, 62, 240, 2, true},
      {"one pixel less: they would cover the second upper row", 2, 2, 20, 61, 240, 2, false},
      {"the smallest window's plot", 2, 2, 20, 40, 240, 2, false},
      {"one axis: its lower row at 34, its upper ends at 28", 1, 1, 20, 40, 240, 1, true},
      {"one axis in a plot of 13", 1, 1, 20, 33, 240, 1, false},
      {"no axis, nothing to show", 0, 2, 20, 21, 240, 0, false},
      {"the last lower row ends at the limit (228)", 2, 2, 20, 220, 228, 2, true},
      {"a pixel lower it would reach the texts under the plot", 2, 2, 20, 220, 227, 2, false},
      // The smallest Y-t window: a plot of 2 pixels from 12 and the time
      // axis at 40; four axes' upper rows would end at 20, 34, 48 and 62.
      {"a 2-pixel plot: the upper rows down to the time axis", 4, 4, 12, 14, 40, 2, false},
      {"not even the first row above the limit", 4, 4, 12, 14, 19, 0, false},
      {"the second upper row ends at the limit (34)", 4, 4, 12, 14, 34, 2, false},
      {"a pixel lower it would reach the time axis", 4, 4, 12, 14, 33, 1, false},
  };
  for (const Case& c : cases) {
    const ScaleRowsShown shown = ShownScaleRows(c.axes, c.rows, c.top, c.bottom, 14, c.limit);
    EXPECT_EQ(shown.upper, c.upper) << c.what;
    EXPECT_EQ(shown.lower, c.lower) << c.what;
  }
}

// The zero's "0" beside the plot keeps clear of the rows shown: below the
// last upper row and above the first lower one.
TEST(ScaleRows, ZeroTextClearOfTheRows) {
  // Two axes, plot 20..220: upper rows end at 42, lower rows start at 200.
  const ScaleRowsShown both{2, true}, upperOnly{2, false}, none{0, false};
  struct Case {
    const char* what;
    ScaleRowsShown shown;
    int y;
    bool clear;
  } cases[] = {
      {"in the middle", both, 113, true},
      {"just below the upper rows", both, 42, true},
      {"a pixel into the second upper row", both, 41, false},
      {"ends where the lower rows start", both, 186, true},
      {"a pixel into the first lower row", both, 187, false},
      {"no lower rows shown", upperOnly, 195, true},
      {"no rows at all", none, 0, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ClearOfScaleRows(c.shown, 2, 2, 20, 220, 14, c.y), c.clear) << c.what;
}

}  // namespace
