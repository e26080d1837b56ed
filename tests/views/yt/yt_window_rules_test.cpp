#include "views/yt/yt_window_rules.h"

#include <gtest/gtest.h>

#include "tests/views/yt/yt_fake_host.h"
#include "views/common/channel_scales.h"
#include "views/common/view_windows.h"
#include "views/yt/yt_panel.h"

namespace {

using yt_test::RecorderTest;
using yt_test::Valid;

class YtWindowRulesTest : public RecorderTest {
 protected:
  YtLayoutInput Size(int width, int height) { return {{0, 0, width, height}, 16, 4, 60, 50}; }
};

TEST_F(YtWindowRulesTest, LayoutOfAFileWindow) {
  host.Fill(2000, 1.0, [](int k) { return Valid(k % 50); });
  InitRecorderTimeAxis(1);
  ASSERT_EQ(LayoutRecorder(Size(600, 300)), kLayoutOk);
  const YtRecorderState& s = YtState();
  EXPECT_EQ(s.PlotHalfHeight, (300 - 16 - 35) / 2);
  EXPECT_EQ(s.PlotRight, 590);
  EXPECT_EQ(s.WindowRecordCount, 100);
  EXPECT_EQ(s.PointCount, 100);
  EXPECT_EQ(RowCursor().OwnerView, kOwnerYtRecorder);
  EXPECT_EQ(RecorderScrollBar().max, 10000);
  EXPECT_EQ(RecorderScrollBar().pos, 0);
}

// Resized to one pixel (and to nothing): two points, no division by zero.
TEST_F(YtWindowRulesTest, TinyWindows) {
  host.Fill(50, 1.0, [](int k) { return Valid(k); });
  InitRecorderTimeAxis(1);
  for (int w : {1, 0}) {
    ASSERT_EQ(LayoutRecorder(Size(w, w)), kLayoutOk);
    BuildYtPlot();
    EXPECT_GE(YtState().PointCount, 2);
  }
  host.fileMode = 0;  // a live window is laid out over its plot width
  ASSERT_EQ(LayoutRecorder(Size(1, 1)), kLayoutOk);
  EXPECT_EQ(YtState().PointCount, 2);
  EXPECT_GT(YtState().PlotHalfHeight, 0);
}

// In a low main window the recorder keeps a plot two lines high and the
// readout panel below it shows the trace rows that stand whole in what is
// left; where there is room the panel holds all six rows (7 h + 24). The
// metrics are Wine's: line height 13, status line room 38, status bar 19,
// the recorder's scroll bar 16 over stored data; the recorder and the panel
// share H - 38 - 19 - 4, and the recorder needs 2 h + 1 + h + 35 + 4 and its
// scroll bar for the plot.
TEST_F(YtWindowRulesTest, LowMainWindowKeepsAPlotAndWholePanelRows) {
  struct Case {
    const char* what;
    int viewHeight, scrollBar, rows;
  } cases[] = {
      {"the smallest main window (232 x 310)", 222, 16, 2},
      {"the same over live data, without a scroll bar", 222, 0, 3},
      {"420 x 330", 260, 16, 5},
      {"420 x 330 over live data", 260, 0, 6},
      {"room for the whole panel, just", 61 + 95 + 115, 16, 6},
      {"one pixel less", 61 + 95 + 114, 16, 5},
      {"900 x 640", 570, 16, 6},
      {"lower than the smallest: the panel keeps its head and one row", 150, 16, 1},
  };
  const int h = 13;
  YtPanelMetrics m = {};
  m.h = h;
  YtPanelColumns columns;
  LayoutPanel(m, &columns);
  host.Fill(200, 1.0, [](int k) { return Valid(k % 50); });
  InitRecorderTimeAxis(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewGeometry g = {0, 0, c.viewHeight, 224, c.viewHeight, 38, 19, h, 8, 0, c.scrollBar};
    ViewRect recorder, panel;
    ASSERT_TRUE(ViewWindowRect(2, kSlotYtRecorder, g, &recorder));
    ASSERT_TRUE(ViewWindowRect(2, kSlotYtPanel, g, &panel));
    EXPECT_EQ(panel.y, recorder.y + recorder.height + 2);
    EXPECT_EQ(panel.y + panel.height, c.viewHeight - 19 - 2);
    EXPECT_EQ(PanelRowsShown(columns, h, panel.height - 4, 6), c.rows);
    if (c.rows == 6) {
      EXPECT_EQ(panel.height, 7 * h + 24);
    }
    // The recorder's client area lies inside its edges and scroll bar.
    YtLayoutInput in = {{0, 0, recorder.width - 4, recorder.height - 4 - c.scrollBar}, h, 4, 60, 50};
    ASSERT_EQ(LayoutRecorder(in), kLayoutOk);
    if (c.viewHeight >= 222) {
      EXPECT_GE(2 * YtState().PlotHalfHeight, 2 * h);
    }
  }
}

TEST_F(YtWindowRulesTest, ScrollAtTheEnds) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k % 50); });
  InitRecorderTimeAxis(1);
  ASSERT_EQ(LayoutRecorder(Size(600, 300)), kLayoutOk);
  EXPECT_EQ(ScrollRecorder(kScrollLineBack, 0), kScrollNone);  // at the start
  ASSERT_EQ(ScrollRecorder(kScrollPageForward, 0), kScrollMoved);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, 99);
  ASSERT_EQ(ScrollRecorder(kScrollThumbPosition, 10000), kScrollMoved);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, YtState().LastTime);
  EXPECT_EQ(ScrollRecorder(kScrollPageForward, 0), kScrollNone);  // nothing after the end
  ASSERT_EQ(ScrollRecorder(kScrollTop, 0), kScrollMoved);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, 0);

  // The whole recording shown: no scroll bar, no scrolling.
  ZoomCommand(kZoomWhole);
  ASSERT_EQ(LayoutRecorder(Size(600, 300)), kLayoutOk);
  EXPECT_EQ(RecorderScrollBar().max, 0);
  EXPECT_EQ(ScrollRecorder(kScrollPageForward, 0), kScrollNone);
}

TEST_F(YtWindowRulesTest, ScrollKeepsTheCursorRecord) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k % 50); });
  InitRecorderTimeAxis(1);
  ASSERT_EQ(LayoutRecorder(Size(600, 300)), kLayoutOk);
  ApplyCursorMove(60, 60, -1);
  ASSERT_EQ(ScrollRecorder(kScrollLineForward, 0), kScrollMoved);
  EXPECT_EQ(host.viewPosition + RowCursor().RecordOffset, 60);
}

// Another view put the cursor on the last record (Ctrl+End in the logger):
// the re-centred window keeps its span and ends at the last record instead
// of reaching half a span past it.
TEST_F(YtWindowRulesTest, RecentringAtTheEndStopsAtTheLastRecord) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k % 50); });
  for (double span : {99.0, 400.0}) {
    InitRecorderTimeAxis(1);
    YtState().WindowStart = 0;
    YtState().WindowEnd = span;
    host.viewPosition = 990;
    RowCursor().RecordOffset = 9;
    RowCursor().OwnerView = kOwnerLogger;
    ASSERT_EQ(LayoutRecorder(Size(600, 300)), kLayoutOk);
    EXPECT_DOUBLE_EQ(YtState().WindowEnd, 999) << span;
    EXPECT_DOUBLE_EQ(YtState().WindowStart, 999 - span) << span;
    EXPECT_EQ(host.viewPosition + RowCursor().RecordOffset, 999) << span;
  }
}

TEST_F(YtWindowRulesTest, ScrollFailsOnUnreadableTimes) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k % 50); });
  InitRecorderTimeAxis(1);
  ASSERT_EQ(LayoutRecorder(Size(600, 300)), kLayoutOk);
  host.failing = {};
  for (int k = 100; k < 1000; ++k) host.failing.insert(k);  // the file was cut while open
  ClearRecordTimeCache();
  EXPECT_EQ(ScrollRecorder(kScrollPageForward, 0), kScrollFailed);
}

TEST_F(YtWindowRulesTest, WheelZoomLimits) {
  host.Fill(1000, 1.0, [](int k) { return Valid(k); });
  InitRecorderTimeAxis(1);
  SetTimeWindow(0, 1.5);
  EXPECT_FALSE(WheelZoom(1));  // below two intervals
  ZoomCommand(kZoomWhole);
  EXPECT_FALSE(WheelZoom(-1));  // the whole recording shown
  EXPECT_TRUE(WheelZoom(2));
  EXPECT_NEAR(YtState().WindowEnd - YtState().WindowStart, 999 * 0.75, 1e-9);
}

TEST_F(YtWindowRulesTest, CursorStepsScrollAtEdgePoints) {
  YtState().PointCount = 5;
  ClearPointTimes();
  YtBuffers().YtPointTime[0] = kYtEdgeTime;
  RowCursor().Index = 1;
  EXPECT_EQ(CursorStep(-1), -1);  // point 0 is an edge point: scroll instead
  EXPECT_EQ(CursorStep(1), 2);
  RowCursor().Index = 4;
  EXPECT_EQ(CursorStep(1), -1);
  YtBuffers().YtPointTime[0] = 0;
  RowCursor().Index = 1;
  EXPECT_EQ(CursorStep(-1), 0);
}

}  // namespace

namespace {

TEST(YtGridRules, CompareGridSteps) {
  EXPECT_EQ(CompareGridSteps(20, 10), 0);
  EXPECT_EQ(CompareGridSteps(25, 10), 0);
  EXPECT_EQ(CompareGridSteps(10, 20), 1);
  EXPECT_EQ(CompareGridSteps(10, 12), -1);  // 11 and 13 lines: only the end ticks
  EXPECT_EQ(CompareGridSteps(9, 3), 0);     // 3 times, b divisible by 3
  EXPECT_EQ(CompareGridSteps(10, 5), 0);
  EXPECT_EQ(CompareGridSteps(60, 20), -1);  // 3 times, but 20 is not divisible by 3
}

TEST(YtGridRules, GridLevel) {
  // Base 10, unipolar: majors 0 and 10, a medium at 5, eight minors.
  EXPECT_EQ(GridLevel(2, 1, 11), 0);
  // Base 3, bipolar, every division twice: 8 majors.
  EXPECT_EQ(GridLevel(8, 6, 62), 2);
  EXPECT_EQ(GridLevel(4, 4, 31), 1);
}

}  // namespace
