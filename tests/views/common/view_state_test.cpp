// The shared record cursor of the recording views after records were cut off
// the front of the data.
#include "views/common/view_state.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewState, FrontCutKeepsTheViewOnTheCursorRecord) {
  struct Case {
    int32_t first, offset, dropped;
    int32_t wantFirst, wantOffset;
  } cases[] = {
      {0, 10, 10, 0, 0},   // cut at the cursor: its record is now the first
      {40, 5, 20, 25, 0},  // records before the view dropped: it moves back with them
      {0, 3, 10, 0, 3},    // the cursor's record was dropped too: nothing moves
      {7, 2, 0, 7, 2},     // nothing dropped
  };
  for (const Case& c : cases) {
    ViewPosition() = c.first;
    RowCursor().Index = RowCursor().RecordOffset = c.offset;  // as the logger keeps them
    FollowFrontCut(c.dropped);
    EXPECT_EQ(ViewPosition(), c.wantFirst) << c.first << " " << c.offset << " " << c.dropped;
    EXPECT_EQ(RowCursor().RecordOffset, c.wantOffset) << c.first << " " << c.offset << " " << c.dropped;
    EXPECT_EQ(RowCursor().Index, c.wantOffset) << c.first << " " << c.offset << " " << c.dropped;
  }
  ViewPosition() = 12;
  RowCursor().Index = RowCursor().RecordOffset = 3;
  ResetViewOffset();
  EXPECT_EQ(ViewCursorRecord(), 0);
  EXPECT_EQ(RowCursor().Index, 0);
}

}  // namespace
