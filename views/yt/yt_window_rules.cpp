/*
 * Applies the window's size and the user's scrolling, wheel and cursor keys to the shared recorder
 * state. Layout and scrolling follow the same path: set the time window, let FindWindowRecords
 * locate its records, re-express the cursor relative to the new view position, then rebuild
 * columns, record map and cursor index. Scrolling also rebuilds the plot itself. The remaining
 * functions answer small questions, such as the scroll bar position or the next cursor point, from
 * the same state.
 */
#include "views/yt/yt_window_rules.h"

#include <cmath>
#include <initializer_list>

#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/yt/yt_plot.h"

int LayoutRecorder(const YtLayoutInput& in) {
  YtRecorderState& s = YtState();
  RowCursorState& cursor = RowCursor();
  YtRecorderHost* host = YtHost();
  s.ClientRect = in.client;
  LayoutScaleColumns(in.sp, in.a, in.b, true);
  const int height = in.client.bottom - in.client.top;
  s.PlotHalfHeight = (height - in.lineHeight - kYtPlotMargins) / 2;
  if (s.PlotHalfHeight < 1) s.PlotHalfHeight = 1;  // a window shorter than its margins
  s.PlotMidY = in.client.top + s.PlotHalfHeight + 12;
  s.TimeAxisY = in.client.bottom - in.lineHeight - 6;
  s.PlotLeft = 2 * in.sp + s.ScaleColumns[6] + 8;
  s.PlotRight = in.client.right - 10;
  if (s.PlotRight < s.PlotLeft + 1) s.PlotRight = s.PlotLeft + 1;
  // This count comes from the plot width and the record count of the previous layout. Live mode
  // keeps it; file mode replaces it below once the window's records are known.
  int32_t points = s.PlotRight - s.PlotLeft;
  if (points > kYtMaxPoints) points = kYtMaxPoints;
  if (YtOptions().OneTraceIndex >= 0 && points > 100) points = 100;
  if (points > s.WindowRecordCount) points = s.WindowRecordCount;
  s.PointCount = LimitPointCount(points);

  const bool file = host && host->FileMode();
  if (file) {
    cursor.Placed = 1;
    // The absolute record must be taken before FindWindowRecords moves the view position. With
    // view 200 and offset 30 it is 230; if the new view starts at 220, the cursor's offset becomes
    // 10.
    const int32_t abs = host->ViewPosition() + cursor.RecordOffset;
    const double span = s.WindowEnd - s.WindowStart;
    // Another view may have moved the shared cursor out of the window, which is then centred on it
    // with the span kept. For window 0..99 and a cursor at time 500 that gives 450.5..549.5, or
    // 421..520 if the last time is 520.
    if (cursor.OwnerView != kOwnerNone && cursor.OwnerView != kOwnerYtRecorder) {
      const double t = TimeOfRecord(abs);
      if (t >= 0 && (t < s.WindowStart || t > s.WindowEnd)) {
        s.WindowStart = t - span / 2 > s.FirstTime ? t - span / 2 : s.FirstTime;
        s.WindowEnd = s.WindowStart + span;
        // As every time window, it ends at the last record: a cursor near the
        // end (Ctrl+End in the logger) shows the last span, not half of it.
        if (s.WindowEnd > s.LastTime) {
          s.WindowEnd = s.LastTime;
          s.WindowStart = s.LastTime - span > s.FirstTime ? s.LastTime - span : s.FirstTime;
        }
      }
    }
    if (!FindWindowRecords()) return kLayoutFailed;
    s.PointCount = LimitPointCount(s.WindowRecordCount < kYtMaxPoints ? s.WindowRecordCount : kYtMaxPoints);
    int32_t offset = abs - host->ViewPosition();
    if (offset > s.WindowRecordCount - 1) offset = s.WindowRecordCount - 1;
    if (offset < 0) offset = 0;
    cursor.RecordOffset = offset;
  } else {
    cursor.Placed = 0;
    s.WindowStart = s.FirstTime = 0;
    double interval = host ? host->LiveInterval() : 0;
    const double minimum = host ? host->FamilyMinInterval() : 0;
    // Live mode has a fixed window from 0 over 99 intervals, using no interval shorter than the
    // family's minimum. Without an interval it is 99 long.
    if (interval < minimum) interval = minimum;
    s.WindowEnd = interval == 0 ? 99 : 99 * interval;
    s.FullSpan = s.LastTime = s.WindowEnd;
  }
  LayoutPointColumns();
  if (YtOptions().SubTraceMask == 0) YtOptions().SubTraceMask = 2;
  s.LabelDragging = 0;
  // The map must exist before the cursor is placed, because PlaceCursorAtRecord looks its record
  // up there.
  BuildPointRecordMap();
  PlaceCursorAtRecord();
  cursor.OwnerView = kOwnerYtRecorder;
  return kLayoutOk;
}

YtScrollBar RecorderScrollBar() {
  const YtRecorderState& s = YtState();
  const double span = s.WindowEnd - s.WindowStart;
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode() || !(s.FullSpan - span > kYtTimeEps) || s.FullSpan <= 0) return {0, 0};
  // The position is in ten-thousandths of FullSpan: a window starting 250 into a span of 1000
  // gives 2500. ScrollRecorder converts the thumb back with the same factor.
  double pos = std::floor((s.WindowStart - s.FirstTime) / s.FullSpan * 10000 + 0.5);
  if (pos < 0) pos = 0;
  if (pos > 10000) pos = 10000;
  return {10000, static_cast<int32_t>(pos)};
}

int ScrollRecorder(int code, int thumb) {
  YtRecorderState& s = YtState();
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode() || RecorderScrollBar().max == 0) return kScrollNone;
  const double span = s.WindowEnd - s.WindowStart;
  double start = s.WindowStart;
  switch (code) {
    case kScrollLineBack:
      if (s.WindowStart > 0) start -= span / 4;
      break;
    case kScrollLineForward:
      if (s.LastTime - s.WindowEnd > kYtTimeEps) start += span / 4;
      break;
    case kScrollPageBack:
      if (s.WindowStart > 0) start -= span;
      break;
    case kScrollPageForward:
      if (s.LastTime - s.WindowEnd > kYtTimeEps) start += span;
      break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: start = thumb * s.FullSpan / 10000 + s.FirstTime; break;
    case kScrollTop: start = s.FirstTime; break;
    case kScrollBottom: start = 10000 * s.FullSpan / 10000 + s.FirstTime; break;
    default: break;
  }
  if (start < s.FirstTime) start = s.FirstTime;
  if (start > s.LastTime) start = s.LastTime;
  if (!(std::fabs(start - s.WindowStart) >= kYtTimeEps)) return kScrollNone;
  RowCursorState& cursor = RowCursor();
  const int32_t abs = host->ViewPosition() + cursor.RecordOffset;
  // The end is shifted before the start is overwritten, since the distance is taken from the old
  // start; this keeps the span.
  s.WindowEnd += start - s.WindowStart;
  s.WindowStart = start;
  if (!FindWindowRecords()) return kScrollFailed;
  int32_t offset = abs - host->ViewPosition();
  if (offset > s.WindowRecordCount - 1) offset = s.WindowRecordCount - 1;
  if (offset < 0) offset = 0;
  cursor.RecordOffset = offset;
  s.PointCount = LimitPointCount(s.PointCount);
  LayoutPointColumns();
  BuildPointRecordMap();
  // The plot is built before the cursor is placed, because SkipEdgePoint reads the point times.
  BuildYtPlot();
  PlaceCursorAtRecord();
  return kScrollMoved;
}

// Only the sign of the notches counts, so a fast turn is still one step. Out does not exactly undo
// in: 100 becomes 75 and then 112.5. SetTimeWindow saves the old window, so zoom undo works here
// too.
bool WheelZoom(int notches) {
  YtRecorderState& s = YtState();
  const double span = s.WindowEnd - s.WindowStart;
  if (notches >= 1) {
    if (span < 2 * s.SampleInterval) return false;
    SetTimeWindow(-1, 0.75);
    return true;
  }
  if (notches < 0 && span < s.FullSpan) {
    SetTimeWindow(-1, 1.5);
    return true;
  }
  return false;
}

// Returns the neighbouring point, or -1 when there is none or it is an interpolated edge point.
int32_t CursorStep(int direction) {
  const YtRecorderState& s = YtState();
  const RecorderBuffers& b = YtBuffers();
  const int32_t index = RowCursor().Index;
  const int32_t last = s.PointCount - 1;
  if (direction < 0) {
    if (index <= 0 || (index == 1 && b.YtPointTime[0] == kYtEdgeTime)) return -1;
    return index - 1;
  }
  if (index >= last || (index == last - 1 && b.YtPointTime[last] == kYtEdgeTime)) return -1;
  return index + 1;
}

// Tests the larger result first. With 2 majors, 6 mediums make 8 and give 1, while 14 mediums make
// 16 and give 2; too few marks in all three counts give 0.
int GridLevel(int majors, int mediums, int all) {
  if (majors >= 7 || majors + mediums >= 16) return 2;
  if (majors + mediums >= 7 || all >= 16) return 1;
  return 0;
}
