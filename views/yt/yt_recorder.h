// The Y-t recorder's data: its point buffers, its module state, the time
// axis (sample interval, the shown time window, zoom and its undo), the map
// from plot points to records, the two cursors and the level line of the
// one-trace mode. The window, the plot build and the paint all work on this
// state; everything here runs on the GUI thread and knows nothing of
// Windows. The data comes through YtRecorderHost, which the program binds to
// the open recording and the live history, and a test to its own records.
#pragma once

#include <cstdint>

#include "core/datafile/sample_codec.h"
#include "core/model/channel_model.h"
#include "views/common/view_data.h"
#include "views/common/view_state.h"

enum : int {
  kYtMaxPoints = 400,
  kYtPointSlots = 401,
  kYtMaxTraces = 6,
  kYtSubValues = 3,
  kYtNoRow = 32767,     // no point
  kYtRowAbove = 32766,  // clipped to the upper border
  kYtRowBelow = 32765,  // clipped to the lower border
  kYtScaleColumns = 11,
  kYtLevelTextSize = 56,
};

constexpr double kYtTimeEps = 1e-7;
constexpr double kYtNoTime = -1.0;    // point without data
constexpr double kYtEdgeTime = -2.0;  // point interpolated onto a window border

// ---------------------------------------------------------------------------
// Buffers and state

struct YtPoint {
  int32_t x, y;
};

struct RecorderBuffers {
  double YtValues[kYtPointSlots][kYtMaxTraces][kYtSubValues];
  uint8_t YtDigits[kYtPointSlots][kYtMaxTraces][kYtSubValues];
  YtPoint YtPoints[kYtMaxTraces][kYtSubValues][kYtPointSlots];
  double YtPointTime[kYtPointSlots];
  int32_t YtPointRecord[kYtPointSlots];
  int32_t YtOverload[kYtPointSlots][kYtMaxTraces][kYtSubValues];
  int32_t YtGap[kYtPointSlots][kYtMaxTraces][kYtSubValues];
  int32_t YtRanges[kYtPointSlots][kYtMaxTraces][kYtSubValues];
};

// 1 when the buffers exist; 0 when they cannot be allocated.
int AllocRecorderBuffers();
void FreeRecorderBuffers();
RecorderBuffers& YtBuffers();  // AllocRecorderBuffers must have succeeded

struct YtRect {
  int32_t left, top, right, bottom;
};

// The display options that dialog 5202 edits for the recorder.
struct YtViewOptions {
  int32_t SubTraceMask = 2;    // bits 0..2 minimum, mean, maximum; never 0
  int32_t OneTraceIndex = -1;  // -1 all traces, else the one shown
  int32_t GridStyle = 1;       // 0 none, 1 dots, 2 dotted lines
};
YtViewOptions& YtOptions();

struct YtRecorderState {
  // Time axis.
  double WindowStart = 0, WindowEnd = 99;
  double FirstTime = 0, LastTime = 99;
  double DefaultSpan = 99, FullSpan = 99, ShiftLimit = 99;
  double PrevWindowStart = -1, PrevWindowEnd = 0;
  double SampleInterval = 1.0;
  // Geometry.
  YtRect ClientRect = {0, 0, 0, 0};
  int32_t PlotLeft = 0, PlotRight = 0, PlotMidY = 0, PlotHalfHeight = 0, TimeAxisY = 0;
  int32_t ScaleColumns[kYtScaleColumns] = {};
  // Counts.
  int32_t PointCount = 100;
  int32_t WindowRecordCount = 100;
  int32_t TraceCount = 0;
  // Cursors (the first cursor is RowCursor()).
  int32_t SecondCursor = 0;
  int32_t CursorGap = 0;
  int32_t LevelPos = 5000;
  // One-trace mode.
  ViewChannelSlot SavedTraces[kYtMaxTraces] = {};
  int32_t SavedTraceCount = 0;
  char LevelText[kYtLevelTextSize] = {};
  // Measuring band.
  int32_t BandStart = -1, BandEnd = 0, BandMode = 0, BandDrawnMode = -1;
  int32_t BandAnchorY = 0;  // y of the press that started the band
  // Paint exchange.
  int32_t NameRowY[kYtMaxTraces][2] = {};  // upper and lower scale rows, -1 none
  int32_t NameRowHeight = 0;
  YtRect ChannelArea = {0, 0, 0, 0};
  int32_t TriggerPoint = -1;
  // Time shift.
  int32_t ShiftPreselect = -1;
  int32_t LabelDragging = 0;
};
YtRecorderState& YtState();

// The traces shown (ActiveViewSet of the recorder).
struct YtTraceList {
  ViewChannelSlot Slots[kYtMaxTraces] = {};
};
YtTraceList& YtTraces();

// ---------------------------------------------------------------------------
// Operations

// Start-up reset: the time axis without data.
void ResetRecorder();
// 0 no data, 1 a recording was opened, cleared or started, 2 it grew or was
// re-read. The caller re-lays the window out afterwards.
void InitRecorderTimeAxis(int mode);
// Time of record n of the open recording; -1.0 when it cannot be read.
double TimeOfRecord(int32_t n);

void SavePrevWindow();
// a >= 0: the window [a, b]. a < 0: a centred window of span DefaultSpan
// (b = -1), FullSpan (b = -2) or the current span times b.
void SetTimeWindow(double a, double b);

enum : int {
  kZoomUndo = 1204,
  kZoomDefault = 1205,
  kZoomWhole = 1207,
  kZoomIn2 = 1208,
  kZoomIn10 = 1209,
  kZoomIn100 = 1210,
  kZoomOut2 = 1211,
  kZoomOut10 = 1212,
  kZoomOut100 = 1213,
};
// 1 when the window changed, 0 when the command does not apply.
int ZoomCommand(int command);
// Whether a zoom command applies now (its menu item is enabled).
bool ZoomCommandAllowed(int command);
// 1 when the recorder shows menu and button states for zoom (file mode and
// more than 4 records).
bool ZoomMenuApplies();
// Toolbar buttons 1205 and 1207 shown pressed.
bool ZoomDefaultPressed();
bool ZoomWholePressed();

// Points laid out over the plot: never fewer than 2.
int32_t LimitPointCount(int32_t count);
// The column of point i between PlotLeft + 1 and PlotRight.
int32_t PointColumn(int32_t i);
void LayoutPointColumns();
void BuildPointRecordMap();
void SkipEdgePoint(int32_t* point);
void ClampCursors();
void PlaceCursorAtRecord();
// The cursor values after a move (first, second, level): returns false when
// nothing changes; the window draws the lines.
bool ApplyCursorMove(int32_t first, int32_t second, int32_t y);

int32_t LevelToY();
int32_t YToLevel(int32_t y);

enum : int { kPointNearest = 0, kPointPixelX = 1, kPointPixelY = 2 };
// -1: outside the window vertically (or minimised); -2: left of the plot.
int32_t PointFromMouse(int32_t x, int32_t y, int kind, bool minimised = false);

void ClearPointTimes();
int TimeShiftAllowed(int flag);
// One slot per sub-trace of every shown trace; returns the count.
int GetYtColumns(ViewChannelSlot* out, int capacity);
// The records the recorder shows: from the first shown record (the views'
// shared position) through the records of its time window, at most up to
// lastRecord.
void YtShownRecords(int32_t lastRecord, int32_t* first, int32_t* last);

// The value-scale columns from the widths of " ", "-0.000E-00" and
// "Off/On" + "M"; returns sp.
int LayoutScaleColumns(int sp, int a, int b, bool extraColumn);
