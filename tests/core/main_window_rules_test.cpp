/*
 * Checks the main window's rules as plain functions fed with literal numbers: scroll positions and
 * ranges, minimum sizes, the pacing of acquisition steps and the raising of warnings. No window is
 * created. Only the warnings test carries state from call to call, in its warning words, box flag
 * and list of raised commands.
 */
#include "core/main_window_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScrollPos, CodesAndClamping) {
  // The low word of wParam is the scroll code, the high word the thumb position. A page moves by
  // 50 here, so 60 goes to 10, while 30 - 50 stops at 0 and a thumb at 170 stops at 100.
  struct Case {
    int max, pos;
    uint32_t wParam;
    int result;
  } cases[] = {
      {100, 10, kSbLineUp, 9},     {100, 0, kSbLineUp, 0},      {100, 10, kSbLineDown, 11},
      {100, 60, kSbPageUp, 10},    {100, 30, kSbPageUp, 0},     {100, 40, kSbPageDown, 90},
      {100, 80, kSbPageDown, 100}, {100, 5, (70u << 16) | kSbThumbTrack, 70},
      {100, 5, (170u << 16) | kSbThumbPosition, 100}, {100, 5, 8 /* SB_ENDSCROLL */, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ScrollPosFromCode(c.max, c.pos, c.wParam), c.result) << c.wParam;
}

TEST(MinSizes, TrackAndGrow) {
  EXPECT_EQ(MinClientSize(0, 3, 1).widthChars, 30);
  EXPECT_EQ(MinClientSize(2, 1, 0).heightLines, 22);
  EXPECT_EQ(MinClientSize(2, 5, 1).widthChars, 38);
  EXPECT_EQ(MinClientSize(2, 5, 0).widthChars, 30);  // the bar display grows less than it tracks
  EXPECT_EQ(MinClientSize(2, 0, 1).heightLines, 12);
}

TEST(ScrollRangesTest, Overflow) {
  ScrollRanges r = ComputeScrollRanges(640, 460, 700, 500, 0, 16, 16);
  EXPECT_EQ(r.maxX, 0);
  EXPECT_EQ(r.maxY, 0);
  r = ComputeScrollRanges(640, 460, 600, 500, 0, 16, 16);  // horizontal bar eats height
  EXPECT_EQ(r.maxX, 40);
  EXPECT_EQ(r.maxY, 0);
  // Both directions overflow, so each bar takes 16 from the other: 640 - (600 - 16) = 56 and 460 -
  // (450 - 16) = 26.
  r = ComputeScrollRanges(640, 460, 600, 450, 0, 16, 16);
  EXPECT_EQ(r.maxX, 56);
  EXPECT_EQ(r.maxY, 26);
  r = ComputeScrollRanges(640, 460, 600, 450, 1, 16, 16);
  EXPECT_EQ(r.maxX, 0);
}

TEST(TimerPacing, FirstStepAtOnceThenEveryFourTenths) {
  EXPECT_TRUE(AcquisitionStepDue(1000.0, 0));
  EXPECT_FALSE(AcquisitionStepDue(1000.1, 1000.0));
  EXPECT_FALSE(AcquisitionStepDue(1000.4, 1000.0));
  EXPECT_TRUE(AcquisitionStepDue(1000.5, 1000.0));
}

void Record(int command, void* ctx) { static_cast<std::vector<int>*>(ctx)->push_back(command); }

TEST(Warnings, OrderAndClearing) {
  WarningWords w;
  // Bit 0x8000 marks a warning as pending; raising it clears that bit and keeps the channel bits,
  // so 0x8003 becomes 0x3.
  w.unitChange = 0x8000 | 0x3;
  w.noData = 0x8000;          // pending but no channel left: cleared
  w.dataLoss = 0x8000 | 0x1;
  std::vector<int> raised;
  int box = 0;
  uint32_t slow = 7;
  EXPECT_EQ(ExamineWarnings(w, 0, &box, Record, &raised, &slow), 2);
  EXPECT_EQ(raised, (std::vector<int>{6501, 6503}));
  EXPECT_EQ(w.unitChange, 0x3u);
  EXPECT_EQ(w.noData, 0u);
  EXPECT_EQ(slow, 0u);
  EXPECT_EQ(box, 1);
  // While a warning box is up nothing else is raised.
  w.recordWrite = 0x8001;
  EXPECT_EQ(ExamineWarnings(w, 0, &box, Record, &raised, &slow), 0);
  EXPECT_EQ(w.recordWrite, 0x8001u);
  // The no-data warning can be suppressed.
  box = 0;
  w.recordWrite = 0;
  w.noData = 0x8004;
  raised.clear();
  EXPECT_EQ(ExamineWarnings(w, 1, &box, Record, &raised, &slow), 0);
  EXPECT_EQ(w.noData, 0x8004u);
}

}  // namespace
