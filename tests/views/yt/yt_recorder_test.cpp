#include "views/yt/yt_recorder.h"

#include <gtest/gtest.h>

#include "tests/views/yt/yt_fake_host.h"
#include "views/common/view_state.h"
#include "views/yt/yt_plot.h"

namespace {

using yt_test::FakeHost;
using yt_test::FakeRecord;
using yt_test::RecorderTest;
using yt_test::Valid;

class YtTimeAxisTest : public RecorderTest {};

TEST_F(YtTimeAxisTest, DefaultSpanOfShortAndLongFiles) {
  host.Fill(3, 1.0, [](int k) { return Valid(k); });
  InitRecorderTimeAxis(1);
  EXPECT_DOUBLE_EQ(YtState().DefaultSpan, 2.0);
  EXPECT_DOUBLE_EQ(YtState().WindowEnd, 2.0);

  host.Fill(5, 1.0, [](int k) { return Valid(k); });
  InitRecorderTimeAxis(1);
  EXPECT_DOUBLE_EQ(YtState().DefaultSpan, 99.0);
  EXPECT_DOUBLE_EQ(YtState().LastTime, 99.0);  // raised to the window end
  EXPECT_DOUBLE_EQ(YtState().FullSpan, 99.0);
}

TEST_F(YtTimeAxisTest, SampleIntervalNotBelowTypeResolution) {
  host.Fill(10, 0.05, [](int k) { return Valid(k); });
  host.interval = 0.001;
  InitRecorderTimeAxis(1);
  EXPECT_DOUBLE_EQ(YtState().SampleInterval, 0.05);
  host.interval = 0;
  InitRecorderTimeAxis(1);
  EXPECT_DOUBLE_EQ(YtState().SampleInterval, 1.0);
}

TEST_F(YtTimeAxisTest, RecordWithoutTimeFollowsItsPredecessor) {
  host.Fill(4, 2.0, [](int k) { return Valid(k); });
  host.records[2].time = 0;  // an old record without time
  YtState().SampleInterval = 2.0;
  EXPECT_DOUBLE_EQ(TimeOfRecord(2), 4.0);
  host.records[1].time = 0;
  EXPECT_DOUBLE_EQ(TimeOfRecord(2), 4.0);  // predecessor without time too: n x interval
  host.failing = {3};
  EXPECT_DOUBLE_EQ(TimeOfRecord(3), -1.0);
  EXPECT_DOUBLE_EQ(TimeOfRecord(99), -1.0);
}

TEST_F(YtTimeAxisTest, ZoomCommands) {
  host.Fill(2000, 1.0, [](int k) { return Valid(k); });
  InitRecorderTimeAxis(1);
  YtRecorderState& s = YtState();
  ASSERT_DOUBLE_EQ(s.WindowEnd - s.WindowStart, 99.0);
  EXPECT_EQ(ZoomCommand(kZoomUndo), 0);     // no previous window
  EXPECT_EQ(ZoomCommand(kZoomDefault), 0);  // already the default span
  EXPECT_EQ(ZoomCommand(kZoomIn100), 0);    // 99 < 100 intervals
  EXPECT_EQ(ZoomCommand(kZoomIn10), 1);
  EXPECT_NEAR(s.WindowEnd - s.WindowStart, 9.9, 1e-9);
  EXPECT_NEAR(s.WindowStart, 49.5 - 4.95, 1e-9);

  // Undo twice returns to the window before the first undo.
  const double a = s.WindowStart, b = s.WindowEnd;
  EXPECT_EQ(ZoomCommand(kZoomUndo), 1);
  EXPECT_DOUBLE_EQ(s.WindowEnd - s.WindowStart, 99.0);
  EXPECT_EQ(ZoomCommand(kZoomUndo), 1);
  EXPECT_DOUBLE_EQ(s.WindowStart, a);
  EXPECT_DOUBLE_EQ(s.WindowEnd, b);

  // Whole file, then zoom out is refused; zoom in near the end keeps the span.
  EXPECT_EQ(ZoomCommand(kZoomWhole), 1);
  EXPECT_DOUBLE_EQ(s.WindowStart, 0);
  EXPECT_DOUBLE_EQ(s.WindowEnd, 1999);
  EXPECT_TRUE(ZoomWholePressed());
  EXPECT_EQ(ZoomCommand(kZoomWhole), 0);
  EXPECT_EQ(ZoomCommand(kZoomOut2), 0);
  SetTimeWindow(1900, 1990);
  EXPECT_EQ(ZoomCommand(kZoomOut10), 1);  // 900 s centred on 1945 passes the end
  EXPECT_DOUBLE_EQ(s.WindowEnd, 1999);
  EXPECT_DOUBLE_EQ(s.WindowEnd - s.WindowStart, 900);
}

// The steps that end a conversion (as for an opened file): reset, new window,
// the window kept within the data for 11 to 99 records, then the whole-file
// zoom. Hourly and daily data span their own time; a 2-record file shows
// both records at once. The axis of data shown before (ten records at 1 s)
// leaves nothing behind.
TEST_F(YtTimeAxisTest, ConvertedDataSpanTheirTime) {
  struct Case {
    const char* name;
    int records;
    double interval;
    double start, end;  // the window after the whole-file zoom
    double fullSpan;
  } cases[] = {
      {"hourly", 24, 3600, 0, 23 * 3600.0, 23 * 3600.0},
      {"daily", 31, 86400, 0, 30 * 86400.0, 30 * 86400.0},
      {"daily, a long one", 400, 86400, 0, 399 * 86400.0, 399 * 86400.0},
      {"hourly, a short one", 6, 3600, 0, 99 * 3600.0, 99 * 3600.0},  // 99 intervals
      {"two records", 2, 1, 0, 1, 1},
  };
  YtRecorderState& s = YtState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Fill(10, 1.0, [](int k) { return Valid(k); });
    host.interval = 1.0;
    InitRecorderTimeAxis(1);

    host.Fill(c.records, c.interval, [](int k) { return Valid(k); });
    host.interval = c.interval;
    InitRecorderTimeAxis(0);
    InitRecorderTimeAxis(1);
    if (c.records > 10 && c.records < 100) InitRecorderTimeAxis(2);
    EXPECT_DOUBLE_EQ(s.SampleInterval, c.interval);
    ZoomCommand(kZoomWhole);
    EXPECT_DOUBLE_EQ(s.WindowStart, c.start);
    EXPECT_DOUBLE_EQ(s.WindowEnd, c.end);
    EXPECT_DOUBLE_EQ(s.FullSpan, c.fullSpan);
    EXPECT_EQ(ZoomCommandAllowed(kZoomWhole), false);
  }
}

// A recording cut before its tenth second: 91 records at 10 to 100 s. Shown
// whole, the recorder shows every record, the first and the last included,
// and the listing of what it shows takes them all.
TEST_F(YtTimeAxisTest, WholeFileOfACutRecordingShowsEveryRecord) {
  host.Fill(91, 1.0, [](int k) { return Valid(k); });
  for (FakeRecord& r : host.records) r.time += 10;
  InitRecorderTimeAxis(0);
  InitRecorderTimeAxis(1);
  InitRecorderTimeAxis(2);
  EXPECT_EQ(ZoomCommand(kZoomWhole), 1);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, 10);
  EXPECT_DOUBLE_EQ(YtState().WindowEnd, 100);
  ASSERT_EQ(FindWindowRecords(), 1);
  int32_t first = -1, last = -1;
  YtShownRecords(90, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 90);
}

TEST_F(YtTimeAxisTest, ZoomPastBothEndsStaysInsideTheRecording) {
  host.Fill(100, 1.0, [](int k) { return Valid(k); });
  InitRecorderTimeAxis(1);
  YtRecorderState& s = YtState();
  SetTimeWindow(0, 10);
  for (int i = 0; i < 5; ++i) ZoomCommand(kZoomOut2);
  EXPECT_GE(s.WindowStart, s.FirstTime);
  EXPECT_LE(s.WindowEnd, s.LastTime + 1e-9);
  for (int i = 0; i < 40; ++i) ZoomCommand(kZoomIn2);
  EXPECT_GE(s.WindowEnd - s.WindowStart, s.SampleInterval);  // refused below two intervals
}

TEST_F(YtTimeAxisTest, PointRecordMapKeepsCursorAndTrigger) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k); });
  YtRecorderState& s = YtState();
  s.PointCount = 400;
  s.WindowRecordCount = 1000;
  host.trigger = 503;
  RowCursor().RecordOffset = 251;
  BuildPointRecordMap();
  const int32_t* r = YtBuffers().YtPointRecord;
  int cursor = 0, trigger = 0;
  for (int i = 0; i < 400; ++i) {
    cursor += r[i] == 251;
    trigger += r[i] == 503;
    if (i) {
      EXPECT_LE(r[i - 1], r[i]) << i;
    }
  }
  EXPECT_EQ(cursor, 1);
  EXPECT_EQ(trigger, 1);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[399], 999);
}

// A plot narrower than two pixels: the layout and the map divide by
// PointCount - 1 and must still see two points.
TEST_F(YtTimeAxisTest, NarrowPlotKeepsTwoPoints) {
  YtRecorderState& s = YtState();
  s.PlotLeft = 40;
  s.PlotRight = 40;
  for (int32_t count : {1, 0, -3}) {
    s.PointCount = count;
    s.WindowRecordCount = 1;
    BuildPointRecordMap();
    EXPECT_EQ(s.PointCount, 2) << count;
    EXPECT_EQ(YtBuffers().YtPointRecord[0], 0);
    EXPECT_EQ(YtBuffers().YtPointRecord[1], 0);
    LayoutPointColumns();
    EXPECT_EQ(YtBuffers().YtPoints[0][0][1].x, 40);
  }
  EXPECT_EQ(LimitPointCount(1), 2);
  EXPECT_EQ(LimitPointCount(900), 400);
}

TEST_F(YtTimeAxisTest, PointFromMouse) {
  YtRecorderState& s = YtState();
  s.PointCount = 3;
  s.PlotLeft = 10;
  s.PlotRight = 31;
  LayoutPointColumns();  // columns 11, 21, 31
  EXPECT_EQ(PointFromMouse(16, 50, kPointNearest), 0);  // halfway: the lower point
  EXPECT_EQ(PointFromMouse(17, 50, kPointNearest), 1);
  EXPECT_EQ(PointFromMouse(500, 50, kPointNearest), 2);
  EXPECT_EQ(PointFromMouse(5, 50, kPointNearest), -2);
  EXPECT_EQ(PointFromMouse(20, 300, kPointNearest), -1);
  EXPECT_EQ(PointFromMouse(20, 50, kPointNearest, true), -1);
  EXPECT_EQ(PointFromMouse(9, 50, kPointPixelX), 0);
  EXPECT_EQ(PointFromMouse(20, 500 - 490, kPointPixelY), 0);
}

TEST_F(YtTimeAxisTest, CursorsStepOffEdgePoints) {
  YtRecorderState& s = YtState();
  s.PointCount = 10;
  ClearPointTimes();
  YtBuffers().YtPointTime[0] = kYtEdgeTime;
  YtBuffers().YtPointTime[9] = kYtEdgeTime;
  for (int i = 0; i < 10; ++i) YtBuffers().YtPointRecord[i] = i * 3;
  EXPECT_TRUE(ApplyCursorMove(0, 9, -1));
  EXPECT_EQ(RowCursor().Index, 1);
  EXPECT_EQ(s.SecondCursor, 8);
  EXPECT_EQ(s.CursorGap, 7);
  EXPECT_EQ(RowCursor().RecordOffset, 3);
  EXPECT_EQ(RowCursor().Placed, 1);
  EXPECT_FALSE(ApplyCursorMove(1, 8, -1));  // no change
}

TEST_F(YtTimeAxisTest, PlaceCursorAtRecordAndClamp) {
  YtRecorderState& s = YtState();
  s.PointCount = 5;
  ClearPointTimes();
  for (int i = 0; i < 5; ++i) YtBuffers().YtPointRecord[i] = i * 10;
  RowCursor().RecordOffset = 27;
  s.CursorGap = 4;
  PlaceCursorAtRecord();
  EXPECT_EQ(RowCursor().Index, 2);
  EXPECT_EQ(RowCursor().RecordOffset, 20);
  EXPECT_EQ(s.SecondCursor, 2);  // 6 is outside: the gap is dropped
  EXPECT_EQ(s.CursorGap, 0);

  RowCursor().LastIndex = 1;
  RowCursor().Index = 4;
  s.SecondCursor = 3;
  ClampCursors();
  EXPECT_EQ(RowCursor().Index, 1);
  EXPECT_EQ(s.SecondCursor, 1);
  RowCursor().LastIndex = -1;
  ClampCursors();
  EXPECT_EQ(RowCursor().Index, 0);
}

TEST_F(YtTimeAxisTest, LevelLine) {
  YtRecorderState& s = YtState();
  s.LevelPos = 5000;
  EXPECT_EQ(LevelToY(), 112);
  EXPECT_EQ(YToLevel(12), 10000);
  EXPECT_EQ(YToLevel(212), 0);
  YtOptions().OneTraceIndex = 0;
  s.PointCount = 5;
  ClearPointTimes();
  EXPECT_TRUE(ApplyCursorMove(0, 0, 62));
  EXPECT_EQ(s.LevelPos, 7500);
  YtOptions().OneTraceIndex = -1;
  EXPECT_FALSE(ApplyCursorMove(0, 0, 100));  // the level moves only in one-trace mode
}

TEST_F(YtTimeAxisTest, TimeShiftAllowed) {
  struct Case {
    int state;
    int32_t count;
    int type;
    int flag0, flag1;
  } cases[] = {
      {1, 10, 15, 1, 1},  {1, 0, 15, 0, 0},  {2, -10, 15, 1, 1},  // unsaved recording
      {2, 10, 15, 0, 1},  {2, 0, 15, 0, 0},  {1, 10, 14, 0, 0},   // old file type
      {0, 10, 15, 0, 0},
  };
  host.Fill(1, 1.0, [](int) { return Valid(1); });
  for (const Case& c : cases) {
    host.programState = c.state;
    host.countOverride = c.count;
    host.useCount = true;
    host.typeIndex = c.type;
    EXPECT_EQ(TimeShiftAllowed(0), c.flag0) << c.state << " " << c.count;
    EXPECT_EQ(TimeShiftAllowed(1), c.flag1) << c.state << " " << c.count;
  }
}

TEST_F(YtTimeAxisTest, ColumnsOfTheDataListing) {
  YtState().TraceCount = 2;
  YtTraces().Slots[0] = {2, 0, 1};
  YtTraces().Slots[1] = {11, 0, 1};
  YtOptions().SubTraceMask = 5;
  ViewChannelSlot out[18];
  ASSERT_EQ(GetYtColumns(out, 18), 3);
  EXPECT_EQ(out[0].SubValue, 0);
  EXPECT_EQ(out[1].SubValue, 2);
  EXPECT_EQ(out[2].Channel, 11);
  EXPECT_EQ(out[2].SubValue, 1);
}

TEST(ViewState, RepaintHoldNests) {
  static int repaints = 0;
  SetViewRepaintAll([] { ++repaints; });
  HoldViewRepaints(0);  // release without a hold
  EXPECT_EQ(ViewRepaintHoldDepth(), 0);
  EXPECT_EQ(repaints, 0);
  EXPECT_FALSE(ViewRepaintHeld());
  HoldViewRepaints(1);
  HoldViewRepaints(1);
  EXPECT_TRUE(ViewRepaintHeld());
  EXPECT_EQ(ViewRepaintHold(), 2);
  HoldViewRepaints(0);
  EXPECT_EQ(repaints, 0);
  HoldViewRepaints(0);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(ViewRepaintHold(), 0);
  SetViewRepaintAll(nullptr);
}

TEST(ViewState, ResetRowCursor) {
  RowCursor() = {5, 7, 9, 1, kOwnerYtRecorder};
  ResetRowCursor();
  EXPECT_EQ(RowCursor().Index, 0);
  EXPECT_EQ(RowCursor().RecordOffset, 0);
  EXPECT_EQ(RowCursor().LastIndex, -1);
  EXPECT_EQ(RowCursor().Placed, 0);
  EXPECT_EQ(RowCursor().OwnerView, kOwnerYtRecorder);
}

}  // namespace
