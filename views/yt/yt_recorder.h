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
// Where the recorder's data comes from

// The minimum and maximum sub-values of input channels over a run of
// records, as the plot build folds the records between two points: each
// field with a value (or, when it has none, the record's mean in its place)
// replaces the minimum when lower and the maximum when higher, the first of
// equal ones staying; a field without a value marks a gap.
struct YtRecordFold {
  uint32_t Channels = 0;  // in: the input channels to fold (bit c)
  bool MeanGaps = false;  // in: mark the records whose mean has no value
  // in/out: state kStateEmpty until a value came.
  SampleNumber Min[kInputChannels], Max[kInputChannels];
  uint8_t Gap[kInputChannels][3] = {};  // out: 1 where a record had no value
  int32_t LastRead = -1;                // out: the record read last
};

// The records of the open recording, one at a time.
class YtRecordSource {
 public:
  virtual ~YtRecordSource() = default;
  // Record n into the source's buffer: 1 read, 0 past the end or missing,
  // negative on a read error.
  virtual int ReadRecord(int32_t n) = 0;
  // Time of the record read last, seconds since the start of the recording.
  virtual double RecordTime() = 0;
  // Sub-value s (0 minimum, 1 mean, 2 maximum) of input channel c of the
  // record read last; an undecodable field gives state 0.
  virtual void RecordValue(int channel, int sub, SampleValue* out) = 0;
  // The sub-values of `subs` (bit s for sub-value s) of input channel c
  // into out[s]; the others are left alone. One call per channel for
  // sources that can do better than three.
  virtual void RecordValues(int channel, int subs, SampleValue* out) {
    for (int s = 0; s < 3; ++s)
      if (subs & (1 << s)) RecordValue(channel, s, &out[s]);
  }
  // Bit c set: the three fields of input channel c in the record read last
  // are the same bytes as in the record the read before it gave (both reads
  // gave a record). 0 when the source cannot tell.
  virtual uint32_t RepeatedChannels() { return 0; }
  // The number and state of the sub-values of `subs` of input channel c, as
  // RecordValues gives them, into out[s]; the others are left alone. The
  // minimum and maximum traces need no more of the many records they read.
  virtual void RecordNumbers(int channel, int subs, SampleNumber* out) {
    SampleValue v[3];
    RecordValues(channel, subs, v);
    for (int s = 0; s < 3; ++s)
      if (subs & (1 << s)) out[s] = {v[s].Value, v[s].Mantissa, v[s].State};
  }
  // Folds records from .. to - 1 into `fold`; records that are missing are
  // passed over. 1, or negative when record fold->LastRead failed to read
  // (the fold then holds the records before it). This one reads record by
  // record through ReadRecord and RecordNumbers; a source that can read a
  // run of records faster gives the same fold.
  virtual int FoldRecords(int32_t from, int32_t to, YtRecordFold* fold);
};

// One record into `fold`: the record `source` read last. previousTaken: the
// record read before it went into this fold too, so that the channels whose
// fields repeat it (RepeatedChannels) change nothing and are passed over.
void FoldRecordNumbers(YtRecordSource* source, YtRecordFold* fold, bool previousTaken);

// The samples of the live history, oldest first.
class YtLiveSource {
 public:
  virtual ~YtLiveSource() = default;
  virtual int SampleCount() = 0;  // entries of the history (160)
  virtual double SampleTime(int i) = 0;  // negative: empty entry
  virtual int SampleTriggerMark(int i) = 0;
  virtual void SampleAt(int i, int channel, int sub, SampleValue* out) = 0;
  // Published value of an input channel (the first sample before any history).
  virtual void PublishedValue(int channel, ::SampleValue* out) = 0;
};

// Calculated channels as the recorder evaluates them.
class YtCalcSource {
 public:
  virtual ~YtCalcSource() = default;
  virtual int Count() = 0;
  virtual int32_t InputMask(int k) = 0;  // bits 0..9 inputs, 10 DT, 11 + k running sums
  // State before record n of the open data and the time the first DT counts
  // from; 1 ok, 0 failed.
  virtual int StateAtRecord(int32_t n) = 0;
  virtual void ClearSlots() = 0;          // all slots to "no value"
  virtual void SetInput(int channel, const SampleValue& v) = 0;
  virtual void SetDt(double dt) = 0;      // 1e100 unset
  // Evaluates channel k on the state: the result with its decimal position
  // and exponent.
  virtual void Evaluate(int k, SampleValue* out) = 0;
  virtual const char* Unit(int k) = 0;
};

class YtRecorderHost {
 public:
  virtual ~YtRecorderHost() = default;
  virtual int FileMode() = 0;  // 1: the views show the data file
  virtual int ProgramState() { return FileMode() ? 1 : 2; }  // 0 idle, 1 file, 2 online
  virtual int32_t RecordCount() = 0;  // negative: a recording not saved yet
  virtual int32_t ViewPosition() = 0;
  virtual void SetViewPosition(int32_t first) = 0;
  virtual YtRecordSource* Records() = 0;
  virtual YtLiveSource* Live() { return nullptr; }
  virtual YtCalcSource* Calc() { return nullptr; }
  virtual double RecordingInterval() = 0;  // 0 none
  virtual double TypeTimeResolution() = 0;
  virtual double FamilyMinInterval() = 0;
  virtual double LiveInterval() { return RecordingInterval(); }  // the "rate" setting
  virtual int TriggerFired() { return 0; }
  virtual int32_t TriggerRecord() { return -1; }  // absolute record number
  virtual int TriggerChannel() { return -1; }
  virtual int RecordingRunning() { return 0; }
  virtual uint32_t ChannelMask() = 0;  // inputs of the shown data
  virtual int TypeIndex() { return 15; }
  virtual int ChannelsPerBlock() { return 2; }
  virtual int BlockCount() { return 1; }
  virtual void PostCloseData() {}  // command 1004 to the main window
  virtual void SetWaitCursor(int) {}
};

// Installs the program's host (nullptr: none). Returns the old one.
YtRecorderHost* SetYtRecorderHost(YtRecorderHost* host);
YtRecorderHost* YtHost();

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

// The value-scale columns from the widths of " ", "-0.000E-00" and
// "Off/On" + "M"; returns sp.
int LayoutScaleColumns(int sp, int a, int b, bool extraColumn);
