// The ticks of the X-Y axes and the columns of the grid dots they give.
#include "views/xy/xy_ticks.h"

#include <gtest/gtest.h>

#include "core/model/channel_model.h"

namespace {

class XyTicksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ChannelModel().Display.RangeBaseDigit;
    ChannelModel().Display.RangeBaseDigit = 3;
  }
  void TearDown() override { ChannelModel().Display.RangeBaseDigit = saved_; }
  int saved_ = 0;
};

// The grid dots stand on the ticks of at least the grid level, and on no
// more than 20 columns: a user grid with a major tick on each of its 41
// lines keeps the first 20.
TEST_F(XyTicksTest, GridColumnsFollowTheGridLevelUpToTwenty) {
  struct Case {
    const char* what;
    int mode, lines, major, minor;
    int level, columns;
  } cases[] = {
      {"unipolar, 30 divisions: majors and mediums", kAxisUnipolar, 0, 0, 0, 1, 7},
      {"bipolar, 30 divisions each way: majors", kAxisBipolar, 0, 0, 0, 2, 8},
      {"user grid of 11 lines, ends only: every line", kAxisUser, 11, 0, 0, 0, 11},
      {"user grid of 41 majors", kAxisUser, 41, 1, 0, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelScaleState grid = ChannelScaleState();
    grid.GridLines = c.lines;
    grid.GridMajor = c.major;
    grid.GridMinor = c.minor;
    XyTicks ticks;
    XyAxisTicks(ticks, c.mode, 100, 200, 1, grid);
    EXPECT_EQ(ticks.GridLevel(), c.level);
    int32_t columns[XyTicks::kMax];
    const int n = XyGridColumns(ticks, columns);
    ASSERT_EQ(n, c.columns);
    // In tick order: the first column is the first tick of the level.
    int first = 0;
    while (ticks.Kind[first] < c.level) ++first;
    EXPECT_EQ(columns[0], ticks.Pos[first]);
  }
}

}  // namespace
