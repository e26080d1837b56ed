/*
 * Keeps the state of the Y-t recorder in one module object and does the arithmetic between
 * records, times, plot points and pixels. InitRecorderTimeAxis derives the time limits from the
 * recording, and SetTimeWindow and the zoom commands then move the shown window within them. From
 * the resulting counts and geometry, LayoutPointColumns gives the points their columns and
 * BuildPointRecordMap their records. PlaceCursorAtRecord reads that map, so it has to run after
 * it. The accessors hand out references to the shared state, which the layout, scrolling and scale
 * code change directly.
 */
#include "views/yt/yt_recorder.h"

#include "views/common/channel_scales.h"

#include <cmath>
#include <new>

#include "views/yt/yt_plot.h"

namespace {

// The single instance lives as long as the program. Only the buffers are on the heap, so freeing
// them leaves the window, options and traces as they were.
struct YtModule {
  RecorderBuffers* buffers = nullptr;
  YtRecorderState state;
  YtViewOptions options;
  YtTraceList traces;
};
YtModule g_yt;

bool Same(double a, double b) { return std::fabs(a - b) < kYtTimeEps; }

double Span() { return g_yt.state.WindowEnd - g_yt.state.WindowStart; }

}  // namespace

int AllocRecorderBuffers() {
  if (g_yt.buffers) return 1;
  // The parentheses zero the buffers. Zero is a valid time, so new buffers do not yet count as
  // empty: ClearPointTimes has to write kYtNoTime for that.
  g_yt.buffers = new (std::nothrow) RecorderBuffers();
  return g_yt.buffers ? 1 : 0;
}

void FreeRecorderBuffers() {
  delete g_yt.buffers;
  g_yt.buffers = nullptr;
}

// Allocates on first use, so ClearPointTimes works during the start-up reset. A reference obtained
// here dangles once FreeRecorderBuffers has run.
RecorderBuffers& YtBuffers() {
  if (!g_yt.buffers) AllocRecorderBuffers();
  return *g_yt.buffers;
}

YtViewOptions& YtOptions() { return g_yt.options; }
YtRecorderState& YtState() { return g_yt.state; }
YtTraceList& YtTraces() { return g_yt.traces; }

void ClearPointTimes() {
  RecorderBuffers& b = YtBuffers();
  for (double& t : b.YtPointTime) t = kYtNoTime;
}

void ResetRecorder() {
  ChannelScaleStateTable& scales = ChannelScales();
  for (int c = 0; c < kInputChannels; ++c) {
    scales.Channels[c].UserScaleOn = 0;
    scales.Channels[c].UserScaleRange = 0;
  }
  InitRecorderTimeAxis(0);
}

// The source holds one current record, so RecordTime refers to the latest ReadRecord. Time 0 is
// genuine for record 0 and means no stored time for later ones. With an interval of 2, record 5
// without a time gets 10, either as 8 + 2 from record 4 or, when that has none either, as 5 * 2.
// After this fallback the source stands on record n - 1.
double TimeOfRecord(int32_t n) {
  YtRecorderHost* host = YtHost();
  YtRecordSource* src = host ? host->Records() : nullptr;
  if (!src || n < 0) return -1.0;
  if (src->ReadRecord(n) <= 0) return -1.0;
  const double t = src->RecordTime();
  if (t != 0 || n <= 0) return t;
  // A record without a time of its own (older recordings) follows its
  // predecessor by one sample interval.
  if (src->ReadRecord(n - 1) <= 0) return -1.0;
  const double prev = src->RecordTime();
  if (prev == 0) return n * g_yt.state.SampleInterval;
  return prev + g_yt.state.SampleInterval;
}

// Mode 0 resets the counts, cursor and caches and returns before asking the host. Mode 2 keeps the
// user's window and trims it to the recording, while the remaining modes start a new window at the
// first record. The caches of record times are cleared on these paths because the records behind
// them may have changed.
void InitRecorderTimeAxis(int mode) {
  YtRecorderState& s = g_yt.state;
  RowCursorState& cursor = RowCursor();
  if (mode == 0) {
    s.PrevWindowStart = -1;
    s.BandStart = -1;
    s.PointCount = s.WindowRecordCount = 100;
    s.NameRowHeight = 0;
    s.ChannelArea = {0, 0, 0, 0};
    cursor.Index = 0;
    cursor.RecordOffset = 0;
    cursor.Placed = 0;
    cursor.LastIndex = -1;
    s.CursorGap = 0;
    ClearScaleSnapshot();
    ClearPointTimes();
    cursor.OwnerView = kOwnerNone;
    ClearRecordTimeCache();
    return;
  }
  YtRecorderHost* host = YtHost();
  if (!host) return;
  const double interval = host->RecordingInterval();
  if (std::fabs(interval) >= kYtTimeEps) {
    // The interval is raised to the type's time resolution, and an interval of practically zero
    // becomes 1.0, so the spans computed from it do not collapse.
    const double resolution = host->TypeTimeResolution();
    s.SampleInterval = interval >= resolution ? interval : resolution;
  } else {
    s.SampleInterval = 1.0;
  }
  const int32_t count = host->RecordCount();
  // The host may report a negative count; the time axis needs just its magnitude, whereas
  // TimeShiftAllowed also looks at the sign.
  const int32_t n = count < 0 ? -count : count;
  s.FirstTime = TimeOfRecord(0);
  if (s.FirstTime < 0) s.FirstTime = 0;
  s.LastTime = n > 0 ? TimeOfRecord(n - 1) : s.SampleInterval;
  // An unreadable last record leaves the axis one interval long.
  if (s.LastTime < s.FirstTime) s.LastTime = s.FirstTime + s.SampleInterval;
  // 99 intervals join 100 points. A file of at most four records is shown over its real length
  // instead, and ZoomMenuApplies uses the same limit of four.
  if (host->FileMode() && n <= 4 && s.LastTime > s.FirstTime)
    s.DefaultSpan = s.LastTime - s.FirstTime;
  else
    s.DefaultSpan = 99 * s.SampleInterval;
  if (mode == 2) {
    if (s.WindowStart < s.FirstTime) s.WindowStart = s.FirstTime;
    if (s.LastTime + s.SampleInterval < s.WindowEnd) s.WindowEnd = s.LastTime + s.SampleInterval;
    s.FullSpan = s.LastTime - s.FirstTime;
    ClearRecordTimeCache();
    return;
  }
  s.WindowStart = s.FirstTime;
  s.WindowEnd = s.FirstTime + s.DefaultSpan;
  double last = s.LastTime;
  if (last < s.FirstTime + s.SampleInterval) last = s.FirstTime + s.SampleInterval;
  // A short recording is stretched to the default window: with first time 0, interval 1 and last
  // record at 40, LastTime and FullSpan become 99. Mode 2 has returned before this and keeps the
  // real last time.
  if (last < s.WindowEnd) last = s.WindowEnd;
  s.LastTime = last;
  s.FullSpan = s.ShiftLimit = s.LastTime - s.FirstTime;
  ClearRecordTimeCache();
  cursor.OwnerView = kOwnerNone;
}

void SavePrevWindow() {
  g_yt.state.PrevWindowStart = g_yt.state.WindowStart;
  g_yt.state.PrevWindowEnd = g_yt.state.WindowEnd;
}

// The old ends are copied first because the new window is computed from them. Saving the previous
// window here makes each call undoable. Zooming 100..200 by 0.5 gives span 50 around 150, hence
// 125..175.
void SetTimeWindow(double a, double b) {
  YtRecorderState& s = g_yt.state;
  const double oldStart = s.WindowStart, oldEnd = s.WindowEnd;
  SavePrevWindow();
  if (a >= 0) {
    s.WindowStart = a;
    s.WindowEnd = b;
    return;
  }
  double span;
  if (Same(b, -1))
    span = s.DefaultSpan;
  else if (Same(b, -2))
    span = s.FullSpan;
  else
    span = (oldEnd - oldStart) * b;
  double start = (oldStart + oldEnd) / 2 - span / 2;
  if (start < s.FirstTime) start = s.FirstTime;
  if (start > oldEnd) start = oldEnd;
  s.WindowEnd = start + span;
  // A window running past the end is shifted back rather than cut, as long as there is room before
  // it. Zooming 100..200 by 2 gives 50..250; with a last time of 220 it becomes 20..220. It loses
  // length only if that start falls before FirstTime.
  if (s.WindowEnd > s.LastTime) {
    s.WindowEnd = s.LastTime;
    start = s.LastTime - span;
    if (start < s.FirstTime) start = s.FirstTime;
  }
  s.WindowStart = start;
}

// Zooming in needs a span of at least the factor times the sample interval, so the result still
// covers one interval. Zooming out needs the enlarged span to fit in FullSpan. With interval 1 and
// span 99, a factor of 100 is refused and 10 gives 9.9.
bool ZoomCommandAllowed(int command) {
  const YtRecorderState& s = g_yt.state;
  const double span = Span();
  switch (command) {
    case kZoomUndo: return s.PrevWindowStart >= 0;
    case kZoomDefault: return !Same(span, s.DefaultSpan);
    case kZoomWhole: return !Same(span, s.FullSpan);
    case kZoomIn2: return !(span < 2 * s.SampleInterval);
    case kZoomIn10: return !(span < 10 * s.SampleInterval);
    case kZoomIn100: return !(span < 100 * s.SampleInterval);
    case kZoomOut2: return !(span > s.FullSpan * 0.5);
    case kZoomOut10: return !(span > s.FullSpan * 0.1);
    case kZoomOut100: return !(span > s.FullSpan * 0.01);
    default: return false;
  }
}

int ZoomCommand(int command) {
  if (!ZoomCommandAllowed(command)) return 0;
  YtRecorderState& s = g_yt.state;
  // The saved ends are passed by value, so they survive SavePrevWindow overwriting the fields
  // inside SetTimeWindow.
  if (command == kZoomUndo) {
    // The current window becomes the previous one, so a second undo toggles back.
    SetTimeWindow(s.PrevWindowStart, s.PrevWindowEnd);
    return 1;
  }
  double code = 0;
  switch (command) {
    case kZoomDefault: code = -1; break;
    case kZoomWhole: code = -2; break;
    case kZoomIn2: code = 0.5; break;
    case kZoomIn10: code = 0.1; break;
    case kZoomIn100: code = 0.01; break;
    case kZoomOut2: code = 2; break;
    case kZoomOut10: code = 10; break;
    case kZoomOut100: code = 100; break;
    default: return 0;
  }
  SavePrevWindow();
  SetTimeWindow(-1, code);
  return 1;
}

bool ZoomMenuApplies() {
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode()) return false;
  int32_t n = host->RecordCount();
  if (n < 0) n = -n;
  return n > 4;
}

bool ZoomDefaultPressed() { return Same(Span(), g_yt.state.DefaultSpan); }
// When both spans are equal, the default button alone is shown pressed.
bool ZoomWholePressed() {
  return Same(Span(), g_yt.state.FullSpan) && !Same(g_yt.state.FullSpan, g_yt.state.DefaultSpan);
}

int32_t LimitPointCount(int32_t count) {
  if (count > kYtMaxPoints) count = kYtMaxPoints;
  // The layout and the record map divide by PointCount - 1: a plot narrower
  // than two pixels still gets two points.
  if (count < 2) count = 2;
  return count;
}

// Spreads the points so that point 0 lies at PlotLeft + 1 and the last one exactly at PlotRight.
// With a plot of 50..151 and 101 points, point i is at 51 + i. The product is formed in 64 bits
// before the division.
int32_t PointColumn(int32_t i) {
  const YtRecorderState& s = g_yt.state;
  const int32_t n = s.PointCount < 2 ? 2 : s.PointCount;
  return s.PlotLeft + 1 + static_cast<int32_t>(static_cast<int64_t>(s.PlotRight - s.PlotLeft - 1) * i / (n - 1));
}

// Discards the rows as well as setting the columns: after this the points count as empty until the
// plot build fills them.
void LayoutPointColumns() {
  RecorderBuffers& b = YtBuffers();
  const YtRecorderState& s = g_yt.state;
  for (int32_t i = 0; i < s.PointCount && i < kYtPointSlots; ++i) {
    const int32_t x = PointColumn(i);
    for (int t = 0; t < kYtMaxTraces; ++t)
      for (int v = 0; v < kYtSubValues; ++v) b.YtPoints[t][v][i] = {x, kYtNoRow};
  }
}

namespace {

// Last point whose record is <= r, and first point whose record is >= r;
// both -1 when r lies outside the points' records.
void Bracket(int32_t r, int32_t* lo, int32_t* hi) {
  const RecorderBuffers& b = YtBuffers();
  const int32_t n = g_yt.state.PointCount;
  *lo = *hi = -1;
  if (n <= 0 || r < b.YtPointRecord[0] || r > b.YtPointRecord[n - 1]) return;
  for (int32_t i = 0; i < n; ++i) {
    if (b.YtPointRecord[i] <= r) *lo = i;
    if (*hi < 0 && b.YtPointRecord[i] >= r) *hi = i;
  }
}

}  // namespace

// Spreads the window's records evenly over the points, rounding halves up: 5 points over 11
// records get 0, 3, 5, 8 and 10. In file mode the cursor and trigger records are then written into
// neighbouring points, since rounding could have left them without one.
void BuildPointRecordMap() {
  YtRecorderState& s = g_yt.state;
  RecorderBuffers& b = YtBuffers();
  s.PointCount = LimitPointCount(s.PointCount);
  const int32_t n = s.PointCount;
  const int32_t records = s.WindowRecordCount < 1 ? 1 : s.WindowRecordCount;
  for (int32_t i = 0; i < n; ++i)
    b.YtPointRecord[i] = static_cast<int32_t>(std::floor(static_cast<double>(i) * (records - 1) / (n - 1) + 0.5));
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode() || s.PointCount == s.WindowRecordCount) return;
  const int32_t c = RowCursor().RecordOffset;
  int32_t cLo, cHi, tLo = -1, tHi = -1;
  Bracket(c, &cLo, &cHi);
  const int32_t trigger = host->TriggerFired() ? host->TriggerRecord() : -1;
  int32_t trel = -1;
  if (trigger >= 0) {
    trel = trigger - host->ViewPosition();
    Bracket(trel, &tLo, &tHi);
  }
  // Without a trigger the cursor counts as lying after it.
  int32_t cursorPoint, triggerPoint;
  // The earlier of the two records takes the point at or before it and the later one the point at
  // or after it, so they get different points and the map stays ascending. With points on 0, 3, 5,
  // 8 and 10, cursor 6 and trigger 7 turn the map into 0, 3, 6, 7, 10.
  if (c == trel) {
    cursorPoint = triggerPoint = tHi;
  } else if (c < trel) {
    triggerPoint = tHi;
    cursorPoint = cLo;
  } else {
    triggerPoint = tLo;
    cursorPoint = cHi;
  }
  if (trigger >= 0 && triggerPoint >= 0) b.YtPointRecord[triggerPoint] = trel;
  if (cursorPoint >= 0) b.YtPointRecord[cursorPoint] = c;
}

// An edge point is interpolated and stands for no record of its own, so a cursor on it moves to
// the neighbour inside the plot.
void SkipEdgePoint(int32_t* point) {
  const RecorderBuffers& b = YtBuffers();
  const int32_t n = g_yt.state.PointCount;
  const int32_t i = *point;
  if (i < 0 || i >= kYtPointSlots || b.YtPointTime[i] != kYtEdgeTime) return;
  if (n > 1 && i == n - 1)
    *point = i - 1;
  else if (n > 1 && i == 0)
    *point = 1;
  else
    *point = 0;
}

void ClampCursors() {
  YtRecorderState& s = g_yt.state;
  RowCursorState& c = RowCursor();
  if (c.LastIndex < 0) {
    c.Index = s.SecondCursor = 0;
  } else {
    if (c.Index > c.LastIndex) c.Index = c.LastIndex;
    if (s.SecondCursor > c.LastIndex) s.SecondCursor = c.LastIndex;
  }
  const int32_t last = s.PointCount - 1 < 0 ? 0 : s.PointCount - 1;
  if (c.Index < 0) c.Index = 0;
  if (c.Index > last) c.Index = last;
  if (s.SecondCursor < 0) s.SecondCursor = 0;
  if (s.SecondCursor > last) s.SecondCursor = last;
  s.CursorGap = s.SecondCursor - c.Index;
}

// Takes the last point whose record is not beyond the cursor's, then writes that point's record
// back so that index and offset agree. The second cursor keeps its distance; if that would put it
// outside the points, it joins the first and the gap becomes 0.
void PlaceCursorAtRecord() {
  YtRecorderState& s = g_yt.state;
  RowCursorState& c = RowCursor();
  const RecorderBuffers& b = YtBuffers();
  int32_t index = 0;
  for (int32_t i = 0; i < s.PointCount; ++i)
    if (b.YtPointRecord[i] <= c.RecordOffset) index = i;
  SkipEdgePoint(&index);
  c.Index = index;
  c.RecordOffset = b.YtPointRecord[index];
  s.SecondCursor = index + s.CursorGap;
  if (s.SecondCursor < 0 || s.SecondCursor > s.PointCount - 1) {
    s.SecondCursor = index;
    s.CursorGap = 0;
  }
}

bool ApplyCursorMove(int32_t first, int32_t second, int32_t y) {
  YtRecorderState& s = g_yt.state;
  RowCursorState& c = RowCursor();
  const int32_t level = YToLevel(y);
  SkipEdgePoint(&first);
  SkipEdgePoint(&second);
  // The level line moves only in one-trace mode and for rows within the plot; YToLevel yields
  // values outside 0..10000 for rows well beyond it.
  const bool levelChanges =
      g_yt.options.OneTraceIndex >= 0 && y >= 0 && level >= 0 && level <= 10000 && level != s.LevelPos;
  if (first == c.Index && second == s.SecondCursor && !levelChanges) return false;
  if (first < 0) first = 0;
  if (second < 0) second = 0;
  c.Index = first;
  c.RecordOffset = YtBuffers().YtPointRecord[first < kYtPointSlots ? first : kYtPointSlots - 1];
  s.SecondCursor = second;
  s.CursorGap = second - first;
  if (levelChanges) s.LevelPos = level;
  c.Placed = 1;
  return true;
}

// Level 0 is the lower border and 10000 the upper. With PlotMidY 100 and PlotHalfHeight 80, level
// 5000 is row 180 - 80 = 100.
int32_t LevelToY() {
  const YtRecorderState& s = g_yt.state;
  return s.PlotMidY + s.PlotHalfHeight - s.LevelPos * 2 * s.PlotHalfHeight / 10000;
}

int32_t YToLevel(int32_t y) {
  const YtRecorderState& s = g_yt.state;
  if (s.PlotHalfHeight <= 0) return -1;
  return (s.PlotMidY + s.PlotHalfHeight - y) * 10000 / (2 * s.PlotHalfHeight);
}

int32_t PointFromMouse(int32_t x, int32_t y, int kind, bool minimised) {
  const YtRecorderState& s = g_yt.state;
  if (x < 0) x = 0;
  if (x > s.PlotRight) x = s.PlotRight;
  if (minimised || y < s.ClientRect.top || y >= s.ClientRect.bottom) return -1;
  if (x < s.PlotLeft - 2) return -2;
  if (kind == kPointPixelX) {
    const int32_t d = x - (s.PlotLeft + 1);
    return d < 0 ? 0 : d;
  }
  if (kind == kPointPixelY) {
    int32_t d = y - (s.PlotMidY - s.PlotHalfHeight);
    if (d < 0) d = 0;
    if (d > 2 * s.PlotHalfHeight) d = 2 * s.PlotHalfHeight;
    return d;
  }
  const RecorderBuffers& b = YtBuffers();
  // Compares neighbouring columns from the right; a tie goes to the left point. Between columns 51
  // and 61, x = 56 picks 51 and x = 57 picks 61. Trace 0 can stand for the others because the
  // layout gives them equal columns.
  for (int32_t i = s.PointCount - 1; i >= 1; --i) {
    const int32_t di = std::abs(b.YtPoints[0][0][i].x - x);
    const int32_t dp = std::abs(b.YtPoints[0][0][i - 1].x - x);
    if (di < dp) return i;
  }
  return 0;
}

int TimeShiftAllowed(int flag) {
  YtRecorderHost* host = YtHost();
  if (!host) return 0;
  if (host->TypeIndex() < 15 || host->ChannelsPerBlock() < 2 || host->BlockCount() > 1) return 0;
  const int state = host->ProgramState();
  const int32_t n = host->RecordCount();
  if (state == 1 && n > 0) return 1;
  if (state == 2) return flag ? (n != 0) : (n < 0);
  return 0;
}

int GetYtColumns(ViewChannelSlot* out, int capacity) {
  int count = 0;
  const int mask = g_yt.options.SubTraceMask;
  for (int t = 0; t < g_yt.state.TraceCount && t < kYtMaxTraces; ++t) {
    const ViewChannelSlot& slot = g_yt.traces.Slots[t];
    for (int k = 0; k < 3; ++k) {
      // The mask applies to input channels; a calculated channel has one column, sub-value 1,
      // whatever the mask says.
      const bool shown = slot.Channel >= kInputChannels ? k == 1 : (mask & (1 << k)) != 0;
      if (!shown || count >= capacity) continue;
      out[count].Channel = slot.Channel;
      out[count].SubValue = k;
      ++count;
    }
  }
  return count;
}

// With ViewPosition 200 and 100 records in the window the range is 200..299, or 200..250 if
// lastRecord is 250. A lastRecord before the view position gives last < first, an empty range.
void YtShownRecords(int32_t lastRecord, int32_t* first, int32_t* last) {
  *first = ViewPosition();
  const int32_t shownLast = *first + g_yt.state.WindowRecordCount - 1;
  *last = shownLast < lastRecord ? shownLast : lastRecord;
}

int LayoutScaleColumns(int sp, int a, int b, bool extraColumn) {
  return LayoutScaleColumnsAt(g_yt.state.ScaleColumns, sp, a, b, extraColumn);
}
